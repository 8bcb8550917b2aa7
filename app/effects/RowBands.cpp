/*
 * Both functions walk the area downwards in bands, the last one shorter if need be: 40 rows at 16
 * give 16, 16 and 8. The callback of paint runs once per band and has to draw the same picture
 * each time.
 */
#include "app/effects/RowBands.h"

#include <QPainter>

#include <algorithm>

namespace RowBands {

void paint(QImage& image, const QRect& area, const std::function<void(QPainter&)>& draw, int rows)
{
    const QRect covered = area.intersected(image.rect());
    if (covered.isEmpty() || image.depth() != 32)
        return;
    // With zero rows the loop would never advance.
    rows = std::max(1, rows);
    for (int top = covered.top(); top <= covered.bottom(); top += rows) {
        const int height = std::min(rows, covered.bottom() - top + 1);
        // The band spans the image's full width, so drawing is not confined to the area's columns.
        QImage band(image.scanLine(top), image.width(), height, image.bytesPerLine(), image.format());
        band.setDevicePixelRatio(image.devicePixelRatio());
        QPainter p(&band);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, -top / image.devicePixelRatio());
        draw(p);
    }
}

void copy(QPainter& painter, const QImage& picture, const QRect& area, int rows)
{
    if (area.isEmpty())
        return;
    rows = std::max(1, rows);
    const double ratio = picture.devicePixelRatio();
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        const int height = std::min(rows, area.bottom() - top + 1);
        // The source rectangle is in picture pixels: at ratio 2, logical row 16 reads from pixel
        // row 32.
        painter.drawImage(QRectF(area.left(), top, area.width(), height), picture,
                          QRectF(area.left() * ratio, top * ratio, area.width() * ratio, height * ratio));
    }
    painter.restore();
}

} // namespace RowBands
