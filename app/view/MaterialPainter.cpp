/*
 * Fills a path in translucent layers: a flat base, for glass a tint, then a white radial highlight
 * kept inside the shape. Empty shapes draw nothing, and save/restore leaves the caller's render
 * hints unchanged.
 */
#include "app/view/MaterialPainter.h"

#include <QRadialGradient>

#include <algorithm>

namespace {

void paintHighlight(QPainter& painter, const QPainterPath& shape, double strength)
{
    const QRectF box = shape.boundingRect();
    const double radius = std::max(box.width(), box.height()) * 0.75;
    // The light sits up and left of the centre. In a 100 × 40 box at the origin it is centred at
    // (30, 8.8), falls to a quarter of its strength at 41.25 and fades out at 75.
    QRadialGradient light(box.x() + box.width() * 0.3, box.y() + box.height() * 0.22, radius);
    light.setColorAt(0, QColor::fromRgbF(1, 1, 1, static_cast<float>(strength)));
    light.setColorAt(0.55, QColor::fromRgbF(1, 1, 1, static_cast<float>(strength * 0.25)));
    light.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
    painter.fillPath(shape, light);
}

} // namespace

namespace MaterialPainter {

void paintGlass(QPainter& painter, const QPainterPath& shape, const QColor& tint)
{
    if (shape.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A faint milky base so the body reads over any wallpaper, then the tint and a highlight.
    painter.fillPath(shape, QColor::fromRgbF(0.96f, 0.98f, 1.0f, 0.30f));
    painter.fillPath(shape, tint);
    paintHighlight(painter, shape, 0.32);
    painter.restore();
}

void paintRegular(QPainter& painter, const QPainterPath& shape)
{
    if (shape.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, QColor::fromRgbF(0.965f, 0.965f, 0.97f, 0.78f));
    paintHighlight(painter, shape, 0.22);
    painter.restore();
}

} // namespace MaterialPainter
