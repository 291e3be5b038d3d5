#pragma once
// A screen reader names a field by the label tied to it. Most windows lay a label
// beside or above its field without tying them; each window is tied up here when
// it is first shown, so that a field is named by its own label (not by the title
// of the group box around it).
#include <QString>

class QAbstractItemView;
class QLabel;
class QWidget;

namespace Accessibility {

// Ties each untied label of the window's layouts to the field right of it (or
// below it), and gives every field whose label is tied that label's text as its
// accessible name, the text box of an editable combo included.
void nameFields(QWidget *window);

// The label's text as a screen reader should say it: no access-key marks, no markup.
QString spokenText(const QLabel *label);

// A list whose rows carry check boxes, read as a table whose cells a screen
// reader can tick: a checkable cell's toggle action ticks or unticks it (Qt's
// own cells only select it). Called before the list is first shown.
void makeTicksOperable(QAbstractItemView *view);

} // namespace Accessibility
