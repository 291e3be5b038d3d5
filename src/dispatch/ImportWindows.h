#pragma once
// The file choice that both text-order import windows offer, with their own
// error trap ("Loading Error").
#include <QString>

class QComboBox;
class QLineEdit;

namespace ImportWindows {

// "Pipe", "Space" and "Tab" put their character into the delimiter box and lock
// it; "Custom" opens it for typing; any other text changes nothing.
void delimiterChosen(const QComboBox *choice, QLineEdit *delimiter);

// The Open dialog "Select the file to load"; its name goes into file, and a
// cancelled dialog keeps the name chosen before (lastChosen).
void browse(QLineEdit *file, QString &lastChosen);

} // namespace ImportWindows
