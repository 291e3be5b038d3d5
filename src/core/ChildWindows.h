#pragma once
// Most windows live inside the main window. Each exists once per run: opening it
// again shows the same window as it is.
#include <QSize>
#include <QString>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace ChildWindows {

// The main window hands over its area when it opens (nullptr when it goes).
void setMdiArea(QMdiArea *area);
QMdiArea *mdiArea();

// The open window of that objectName, or nullptr.
QWidget *find(const QString &objectName);

template <class W> W *findWindow(const QString &objectName)
{
    return dynamic_cast<W *>(find(objectName));
}

// Puts the window into the main window (or shows it by itself while there is
// none), shows it and brings it forward.
void show(QWidget *window);

// The least size at which the window's fields keep apart: its layout's least
// size, no less than its own minimum, high enough for wrapped labels at that width.
QSize leastSize(QWidget *window);

// Maximised, tiled or dragged smaller, the frame of a window in the main window
// keeps its fields apart: it is held at no less than the window's least size.
void keepLeastSize(QMdiSubWindow *sub);

// Keeps a window that stands by itself wholly on the screen of the main window:
// no larger than that screen's free area, no smaller than its least size, over
// the main window when it has not been placed yet, and moved in from any edge it
// would cross.
void placeOnScreen(QWidget *window);

} // namespace ChildWindows
