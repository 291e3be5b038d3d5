#pragma once
class QWidget;

namespace OrderWindows {
// Closes a window together with the frame the main window put it in; closing
// only the inner widget would leave an empty frame behind.
void closeChildWindow(QWidget *window);
} // namespace OrderWindows
