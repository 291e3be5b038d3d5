#pragma once
// Enter and Escape for windows that are not dialogs: Enter presses the window's
// main action and Escape its Cancel or Close, as a dialog's default and cancel
// buttons would. Keys that a field uses itself (a new line in a text box) stay
// with the field.
#include <QStringList>

class QWidget;

namespace WindowKeys {

// Buttons are named by objectName and looked up when the key is pressed, so that
// a wizard can name the button of each step: the first one that is visible and
// enabled is pressed.
void bind(QWidget *window, const QStringList &enter, const QStringList &escape = {});

} // namespace WindowKeys
