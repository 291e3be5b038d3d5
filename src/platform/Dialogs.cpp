#include "platform/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>

namespace Platform {

namespace {
QtDialogService &realService()
{
    static QtDialogService service;
    return service;
}
DialogService *current = nullptr;
} // namespace

QString appTitle() { return QStringLiteral("Pelquin"); }

DialogService &dialogs() { return current ? *current : realService(); }
void setDialogService(DialogService *service) { current = service; }

int MsgBox(const QString &text, int style, const QString &title)
{
    return dialogs().msgBox(text, style, title.isEmpty() ? appTitle() : title);
}

QString InputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    return dialogs().inputBox(prompt, title.isEmpty() ? appTitle() : title, defaultText);
}

void EndProgram() { dialogs().endProgram(); }

int QtDialogService::msgBox(const QString &text, int style, const QString &title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (style & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Button { QMessageBox::StandardButton button; int result; };
    std::vector<Button> buttons;
    switch (style & 0x7) {
    case vbOKCancel: buttons = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbYesNo: buttons = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case vbRetryCancel: buttons = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: buttons = {{QMessageBox::Ok, vbOK}}; break;
    }
    for (const auto &b : buttons)
        box.addButton(b.button);
    const size_t defaultIndex = (style & vbDefaultButton2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[defaultIndex].button);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    for (const auto &b : buttons)
        if (b.button == pressed)
            return b.result;
    // Closed by Escape or the close box: the cancelling answer.
    return buttons.size() > 1 ? buttons.back().result : vbOK;
}

QString QtDialogService::inputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    return ok ? text : QString();
}

QString QtDialogService::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, dir, filter);
}

QString QtDialogService::saveFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, dir, filter);
}

std::optional<QColor> QtDialogService::chooseColor(const QColor &initial, const QString &title)
{
    const QColor c = QColorDialog::getColor(initial, QApplication::activeWindow(), title);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QFont> QtDialogService::chooseFont(const QFont &initial, const QString &title)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, QApplication::activeWindow(), title);
    if (!ok)
        return std::nullopt;
    return f;
}

void QtDialogService::endProgram()
{
    // "At once": no window gets a chance to ask or save anything.
    std::_Exit(0);
}

} // namespace Platform
