#include "app/effects/RowBands.h"

#include <QPainter>

#include <algorithm>

namespace RowBands {

void paint(QImage& image, const QRect& area, const std::function<void(QPainter&)>& draw, int rows)
{
    const QRect covered = area.intersected(image.rect());
    if (covered.isEmpty() || image.depth() != 32)
        return;
    rows = std::max(1, rows);
    for (int top = covered.top(); top <= covered.bottom(); top += rows) {
        const int height = std::min(rows, covered.bottom() - top + 1);
        QImage band(image.scanLine(top), image.width(), height, image.bytesPerLine(), image.format());
        band.setDevicePixelRatio(image.devicePixelRatio());
        QPainter p(&band);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, -top / image.devicePixelRatio());
        draw(p);
    }
}

} // namespace RowBands
