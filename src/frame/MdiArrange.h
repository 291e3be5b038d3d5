#pragma once
// Arrangements of the main window's child windows that QMdiArea lacks (it has
// its own grid tiling and cascade).
class QMdiArea;

namespace MdiArrange {

// The open, not minimised windows side by side, each as high as the area.
void tileVertical(QMdiArea *area);
// The same one above the other, each as wide as the area.
void tileHorizontal(QMdiArea *area);
// The minimised windows in a row along the bottom, left to right, in the order
// they were opened, starting a row above when one is full.
void arrangeIcons(QMdiArea *area);

} // namespace MdiArrange
