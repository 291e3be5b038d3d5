/*
 * Converts twip lengths to whole pixels through the logical dpi, taking 96 when there is no
 * screen.
 */
#include "frame/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace Twips {

// At 96 dpi, 1000 twips come to 66.67, so 67 pixels.
int toPixelsAt(double twips, double dpi) { return int(std::lround(twips * dpi / 1440.0)); }

int toPixels(double twips, const QWidget *onScreenOf)
{
    QScreen *screen = onScreenOf ? onScreenOf->screen() : QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return toPixelsAt(twips, dpi);
}

} // namespace Twips
