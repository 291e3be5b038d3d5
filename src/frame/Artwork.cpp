/*
 * Paints a banner pixmap at the size asked for: a vertical gradient, then a cheque book, then the
 * product name, each drawn over the last.
 */
#include "frame/Artwork.h"

#include <QLinearGradient>
#include <QPainter>

QPixmap pelquinBanner(int width, int height)
{
    QPixmap pm(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, QColor(0x1f, 0x3a, 0x68));
    g.setColorAt(1, QColor(0x3f, 0x78, 0xb5));
    p.fillRect(pm.rect(), g);

    // A small cheque book: three offset leaves.
    const int bw = width * 6 / 10, bh = bw * 45 / 100;
    const int bx = (width - bw) / 2, by = height / 5;
    // Counts down so the cream top leaf is painted last, over the two darker ones shifted 8 and 4
    // pixels right and down.
    for (int i = 2; i >= 0; --i) {
        const QRectF leaf(bx + i * 4, by + i * 4, bw, bh);
        p.setPen(QPen(QColor(0x1f, 0x3a, 0x68), 1));
        p.setBrush(i == 0 ? QColor(0xf4, 0xf1, 0xe4) : QColor(0xd9, 0xd3, 0xbd));
        p.drawRoundedRect(leaf, 3, 3);
    }
    p.setPen(QPen(QColor(0x7a, 0x8c, 0xa8), 1));
    for (int line = 1; line <= 3; ++line)
        p.drawLine(QPointF(bx + 6, by + line * bh / 4.0), QPointF(bx + bw - 6, by + line * bh / 4.0));

    QFont f = p.font();
    f.setBold(true);
    // A width of 90 gives letters 15 pixels high; below 60 the floor of 10 holds.
    f.setPixelSize(qMax(10, width / 6));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, by + bh + 12, width, height - by - bh - 12), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Pelquin"));
    return pm;
}
