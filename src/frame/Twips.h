#pragma once
// Window positions and sizes in the settings are in twips: 1440 to the inch, so
// 15 to the pixel on a 96 dpi screen.
class QWidget;

namespace Twips {

// Pixels for a length in twips on the widget's screen (the primary screen when
// there is no widget), rounded to the nearest pixel.
int toPixels(double twips, const QWidget *onScreenOf = nullptr);
// The same at a given logical dpi.
int toPixelsAt(double twips, double dpi);

} // namespace Twips
