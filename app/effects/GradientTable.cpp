#include "app/effects/GradientTable.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace GradientTable {

Colours of(const QGradientStops& stops)
{
    // A linear gradient across kSize pixels whose centres lie at i / 1023: QPainter takes
    // entry i of its table for pixel i.
    QImage table(kSize, 1, QImage::Format_ARGB32_Premultiplied);
    table.fill(Qt::transparent);
    {
        QLinearGradient line(0.5, 0, kSize - 0.5, 0);
        line.setStops(stops);
        QPainter painter(&table);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(table.rect(), line);
    }
    Colours colours {};
    const auto* line = reinterpret_cast<const std::uint32_t*>(table.constScanLine(0));
    std::copy(line, line + kSize, colours.begin());
    return colours;
}

} // namespace GradientTable
