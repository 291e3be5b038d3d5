/*
 * Lets Enter and Escape press a window's buttons. An event filter on the window picks the list of
 * button names for the key and clicks the first one that can be used.
 */
#include "core/WindowKeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace WindowKeys {

namespace {

class KeyFilter : public QObject {
public:
    // The window is the filter's parent and deletes it, so window_ needs no check later.
    KeyFilter(QWidget *window, QStringList enter, QStringList escape)
        : QObject(window), window_(window), enter_(std::move(enter)), escape_(std::move(escape))
    {
        window->installEventFilter(this);
    }

    // Sees the keys that the field with the focus left unhandled, on their way up
    // to the window.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_ || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the numeric keypad carries the keypad modifier; without masking it out, that
        // key would be turned away as a combination.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier)
            return false;
        const QStringList *names = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            names = &enter_;
        else if (key->key() == Qt::Key_Escape)
            names = &escape_;
        if (!names)
            return false;
        for (const QString &name : *names) {
            // Buttons are looked up at each key press, so their present state decides; a hidden or
            // disabled one passes the key to the next name.
            auto *button = window_->findChild<QAbstractButton *>(name);
            if (button && button->isVisible() && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        return false;
    }

private:
    QWidget *window_;
    QStringList enter_, escape_;
};

} // namespace

void bind(QWidget *window, const QStringList &enter, const QStringList &escape)
{
    if (window)
        new KeyFilter(window, enter, escape);
}

} // namespace WindowKeys
