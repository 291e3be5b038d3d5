/*
 * Shows message boxes, input boxes and the file, colour and font dialogs through Qt. MsgBox and
 * InputBox fill in a missing title, look at the calling thread and pass the request to whatever
 * service dialogs() returns. From another thread, a box with just an OK button goes into a
 * mutex-guarded queue that showQueuedMessages empties on the window's thread, while a question
 * blocks its caller until that thread has the answer. The QtDialogService methods do no such
 * switching and must run on the window's thread.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QThread>
#include <cstdlib>
#include <deque>

namespace Platform {

namespace {
QtDialogService &realService()
{
    static QtDialogService service;
    return service;
}
// Null makes dialogs() fall back to realService().
DialogService *current = nullptr;

// Without an application object there is no event loop to hand a box to, so the calling thread
// counts as the window's own.
bool onWindowThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Boxes of work running off the window's thread that need no answer: shown on the
// window's thread, in order, while the work goes on without waiting for them.
struct QueuedBox {
    QString text;
    int style;
    QString title;
};
// Guards queuedBoxes(). It is held just to add or take a box, not while one is shown, or a worker
// adding a box would hang until the user closed the open one.
QMutex queueMutex;
std::deque<QueuedBox> &queuedBoxes()
{
    static std::deque<QueuedBox> boxes;
    return boxes;
}
// Read and written on the window's thread alone, so it needs no lock.
bool showingQueued = false;

// Runs call on the window's thread and waits for it.
template <typename F> auto onWindowThreadWaiting(F call)
{
    decltype(call()) result{};
    // A blocking call to the caller's own thread would deadlock, so callers test onWindowThread()
    // first. Capturing by reference works because this frame waits until the lambda has run.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            // Boxes queued earlier come first, so a question does not overtake the messages that
            // led up to it.
            showQueuedMessages();
            result = call();
        },
        Qt::BlockingQueuedConnection);
    return result;
}
} // namespace

void showQueuedMessages()
{
    if (!onWindowThread() || showingQueued)
        return; // a box already shown here takes the rest in turn
    showingQueued = true;
    // Resets the flag on every way out, also when a service throws; a flag left set would keep
    // later queued boxes from showing.
    struct Done {
        ~Done() { showingQueued = false; }
    } done;
    for (;;) {
        QueuedBox box;
        {
            QMutexLocker lock(&queueMutex);
            if (queuedBoxes().empty())
                break;
            box = std::move(queuedBoxes().front());
            queuedBoxes().pop_front();
        }
        // The box runs its own event loop, in which another posted showQueuedMessages may arrive;
        // showingQueued turns that call away, so boxes do not pile up.
        dialogs().msgBox(box.text, box.style, box.title);
    }
}

QString appTitle() { return QStringLiteral("Pelquin"); }

DialogService &dialogs() { return current ? *current : realService(); }
void setDialogService(DialogService *service) { current = service; }

int MsgBox(const QString &text, int style, const QString &title)
{
    const QString shownTitle = title.isEmpty() ? appTitle() : title;
    if (onWindowThread())
        return dialogs().msgBox(text, style, shownTitle);
    // The low three bits hold the button set: vbExclamation (48) gives 0 and is queued, vbQuestion
    // + vbYesNo (36) gives 4 and waits.
    if ((style & 0x7) == vbOKOnly) {
        {
            QMutexLocker lock(&queueMutex);
            queuedBoxes().push_back({text, style, shownTitle});
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), &showQueuedMessages, Qt::QueuedConnection);
        return vbOK;
    }
    // A question: the caller waits for the answer.
    return onWindowThreadWaiting([&] { return dialogs().msgBox(text, style, shownTitle); });
}

QString InputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    const QString shownTitle = title.isEmpty() ? appTitle() : title;
    if (onWindowThread())
        return dialogs().inputBox(prompt, shownTitle, defaultText);
    return onWindowThreadWaiting([&] { return dialogs().inputBox(prompt, shownTitle, defaultText); });
}

// Runs on the calling thread, with no switch to the window's.
void EndProgram() { dialogs().endProgram(); }

int QtDialogService::msgBox(const QString &text, int style, const QString &title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    // The icon is compared as a whole field, since vbExclamation (48) has the bits of both
    // vbCritical (16) and vbQuestion (32).
    switch (style & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // Order matters: the first button is the normal default, the last is the answer when the box
    // is closed without a button.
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
    // A cancel gives a null string, so isEmpty() cannot tell it from an empty entry accepted with
    // OK.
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
    // On cancel Qt hands back the initial font, so ok decides and not the font.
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
