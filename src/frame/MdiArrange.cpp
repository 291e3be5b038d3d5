/*
 * Lays out a QMdiArea's child windows by computing positions from the viewport's rectangle. One
 * routine serves both tilings, with a flag for the direction, while the icon arrangement walks the
 * minimised windows by itself. Hidden windows are left out, and a null area does nothing.
 */
#include "frame/MdiArrange.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace MdiArrange {

namespace {

QList<QMdiSubWindow *> tiled(QMdiArea *area)
{
    QList<QMdiSubWindow *> out;
    for (QMdiSubWindow *w : area->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && !w->isMinimized())
            out << w;
    return out;
}

void tile(QMdiArea *area, bool sideBySide)
{
    if (!area)
        return;
    const QList<QMdiSubWindow *> windows = tiled(area);
    if (windows.isEmpty())
        return;
    const QRect r = area->viewport()->rect();
    const int n = int(windows.size());
    const int total = sideBySide ? r.width() : r.height();
    int at = 0;
    // A width of 1000 for three windows gives 333, 333 and 334.
    for (int i = 0; i < n; ++i) {
        // The last window takes what the division leaves over.
        const int extent = i == n - 1 ? total - at : total / n;
        QMdiSubWindow *w = windows.at(i);
        // A maximised window must leave that state first, so that the geometry set next applies to
        // a normal window.
        if (w->isMaximized())
            w->showNormal();
        if (sideBySide)
            w->setGeometry(r.left() + at, r.top(), extent, r.height());
        else
            w->setGeometry(r.left(), r.top() + at, r.width(), extent);
        at += extent;
    }
}

} // namespace

void tileVertical(QMdiArea *area) { tile(area, true); }
void tileHorizontal(QMdiArea *area) { tile(area, false); }

void arrangeIcons(QMdiArea *area)
{
    if (!area)
        return;
    const QRect r = area->viewport()->rect();
    int x = r.left();
    // QRect::bottom() is the last row inside the rectangle, so one more gives the edge below it.
    int rowBottom = r.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow *w : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isVisible() || !w->isMinimized())
            continue;
        const QSize s = w->size();
        // The first test keeps a window wider than the area from wrapping out of a row that is
        // still empty.
        if (x > r.left() && x + s.width() > r.right() + 1) {
            x = r.left();
            rowBottom -= rowHeight;
            rowHeight = 0;
        }
        w->move(x, rowBottom - s.height());
        x += s.width();
        rowHeight = qMax(rowHeight, s.height());
    }
}

} // namespace MdiArrange
