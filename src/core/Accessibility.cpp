#include "core/Accessibility.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPair>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace Accessibility {

namespace {

bool isField(const QWidget *w)
{
    if (!w)
        return false;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)) && b->text().isEmpty();
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

bool isCaption(const QWidget *w)
{
    auto *label = qobject_cast<const QLabel *>(w);
    return label && !label->buddy() && !spokenText(label).isEmpty();
}

void name(QWidget *field, const QString &text)
{
    if (field->accessibleName().isEmpty())
        field->setAccessibleName(text);
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit()
                                                       && combo->lineEdit()->accessibleName().isEmpty())
        combo->lineEdit()->setAccessibleName(text);
}

// The field an item holds: the widget itself, or the first field of a row laid
// out beside the label ("Color: [box] [Choose]").
QWidget *fieldOf(QLayoutItem *item)
{
    if (!item)
        return nullptr;
    if (QWidget *w = item->widget())
        return isField(w) ? w : nullptr;
    if (QLayout *inner = item->layout())
        for (int i = 0; i < inner->count(); ++i)
            if (QWidget *w = fieldOf(inner->itemAt(i)))
                return w;
    return nullptr;
}

void tie(QWidget *label, QWidget *field)
{
    if (!isCaption(label) || !isField(field) || !field->accessibleName().isEmpty())
        return;
    static_cast<QLabel *>(label)->setBuddy(field);
}

void tieGrid(QGridLayout *grid)
{
    QHash<QPair<int, int>, QWidget *> at;
    for (int i = 0; i < grid->count(); ++i) {
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        if (QWidget *w = grid->itemAt(i)->widget())
            at.insert({r, c}, w);
    }
    for (int i = 0; i < grid->count(); ++i) {
        QWidget *label = grid->itemAt(i)->widget();
        if (!isCaption(label))
            continue;
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        QWidget *right = at.value({r, c + cs});
        tie(label, isField(right) ? right : at.value({r + rs, c}));
    }
}

void tieBox(QBoxLayout *box)
{
    QWidget *previous = nullptr;
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem *item = box->itemAt(i);
        if (item->spacerItem())
            continue;
        if (previous)
            if (QWidget *field = fieldOf(item))
                tie(previous, field);
        previous = item->widget();
    }
}

void tieForm(QFormLayout *form)
{
    for (int r = 0; r < form->rowCount(); ++r) {
        QLayoutItem *label = form->itemAt(r, QFormLayout::LabelRole);
        QLayoutItem *field = form->itemAt(r, QFormLayout::FieldRole);
        if (label && field)
            tie(label->widget(), fieldOf(field));
    }
}

// Names each window once it shows, wherever it was made.
class ShowWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(o);
            if (w->isWindow() || qobject_cast<QMdiSubWindow *>(w->parentWidget()))
                nameFields(w);
        }
        return false;
    }
};

// Also made in the tests' children, which run a QCoreApplication: qApp would be a
// QApplication there that is none.
void watchWindows()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new ShowWatcher(app));
}

} // namespace

QString spokenText(const QLabel *label)
{
    QString text = label->text();
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    QString spoken;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        spoken += text[i];
    }
    return spoken.simplified();
}

void nameFields(QWidget *window)
{
    if (!window)
        return;
    QList<QLayout *> layouts = window->findChildren<QLayout *>();
    if (window->layout() && !layouts.contains(window->layout()))
        layouts.prepend(window->layout());
    for (QLayout *l : layouts) {
        if (auto *grid = qobject_cast<QGridLayout *>(l))
            tieGrid(grid);
        else if (auto *form = qobject_cast<QFormLayout *>(l))
            tieForm(form);
        else if (auto *box = qobject_cast<QBoxLayout *>(l))
            tieBox(box);
    }
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->buddy() && isField(label->buddy()))
            name(label->buddy(), spokenText(label));
    // A combo named in its window's code: its typing box says the same.
    for (QComboBox *combo : window->findChildren<QComboBox *>())
        if (!combo->accessibleName().isEmpty())
            name(combo, combo->accessibleName());
    // A list with no label of its own is the list of its group box, or of its window.
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
        if (!view->accessibleName().isEmpty() || qobject_cast<QComboBox *>(view->parentWidget())
            || view->window() != window->window())
            continue;
        QString caption;
        for (QWidget *p = view->parentWidget(); p && caption.isEmpty(); p = p->parentWidget()) {
            if (auto *box = qobject_cast<QGroupBox *>(p))
                caption = box->title();
            else if (p == window || p->isWindow())
                caption = p->windowTitle().section(QStringLiteral(" - "), 0, 0);
            if (p == window)
                break;
        }
        caption.remove(QLatin1Char('&'));
        if (!caption.trimmed().isEmpty())
            view->setAccessibleName(caption.trimmed());
    }
}

} // namespace Accessibility

namespace {
void nameFieldsOfEveryWindow() { Accessibility::watchWindows(); }
} // namespace
Q_COREAPP_STARTUP_FUNCTION(nameFieldsOfEveryWindow)
