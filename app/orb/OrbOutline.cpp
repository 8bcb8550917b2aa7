/*
 * Turns the orb's geometry into window shapes and two premultiplied pictures. One disc path feeds
 * the disc region, the fallback mask and the glass, so they agree on where the body ends. Nothing
 * is kept between calls: the mask is built anew from the badges at the given time, and each
 * picture starts from a transparent square.
 */
#include "app/orb/OrbOutline.h"

#include "app/orb/OrbLayers.h"
#include "app/panels/Compositor.h"
#include "app/panels/HudWindow.h"
#include "app/panels/OpaqueBackdrop.h"
#include "app/panels/WindowShape.h"
#include "app/view/MaterialPainter.h"
#include "app/view/SystemColors.h"
#include "core/orb/OrbGeometry.h"

#include <QPainter>

#include <cmath>

namespace OrbOutline {

namespace {

// A badge's body: its 1-point border is white at 90 %, so only inside it is every pixel
// opaque.
constexpr double kBadgeBodyInset = 1;

QImage squareImage(double scale)
{
    // Rounds up, so a fractional pixel size still has room for the square's last column and row.
    const int side = static_cast<int>(std::ceil(OrbGeometry::kSize * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set before a painter opens, callers draw in points. The fill is needed
    // because a new QImage's pixels are uninitialised.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QPainterPath glassDisc()
{
    QPainterPath glass;
    glass.addEllipse(QRectF(kInset, kInset, OrbGeometry::kSize - 2 * kInset, OrbGeometry::kSize - 2 * kInset));
    return glass;
}

QRegion discRegion(QPointF origin)
{
    return WindowShape::regionFromPath(glassDisc().translated(origin));
}

QTransform shrinking(double scale)
{
    const double c = OrbGeometry::kCentre;
    // QTransform products apply from left to right: centre to origin, scale, then back. At scale
    // 0.5 a point 10 right of the centre lands 5 right of it, and the centre stays put.
    return QTransform::fromTranslate(-c, -c) * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(c, c);
}

QRegion fallbackMask(const QTransform& squareToView, const OrbLayers& layers, double now)
{
    QRegion region = WindowShape::regionFromPath(squareToView.map(glassDisc()));
    for (const QPainterPath& badge : layers.badgeOutlines(now, kBadgeBodyInset))
        region += WindowShape::regionFromPath(squareToView.map(badge));
    return region;
}

void followFallbackMask(QWidget& view, const QTransform& squareToView, const OrbLayers& layers, double now)
{
    auto* panel = dynamic_cast<HudWindow*>(view.window());
    if (!panel || Compositor::isActiveAsSeen())
        return;
    const QPoint at = view.mapTo(panel, QPoint(0, 0));
    // The offset stands on the right so that it applies last: square to view, then view to panel,
    // whose coordinates the mask uses.
    panel->setFallbackMask(fallbackMask(squareToView * QTransform::fromTranslate(at.x(), at.y()), layers, now));
}

QImage glassImage(double scale, bool overBackdrop)
{
    QImage image = squareImage(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (overBackdrop)
        OpaqueBackdrop::paintEllipse(p, glassDisc().boundingRect());
    MaterialPainter::paintGlass(p, glassDisc(), SystemColors::cyan(0.22));
    return image;
}

QImage rimImage(double scale)
{
    QImage image = squareImage(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-point line inside the circle's bounds.
    p.setPen(QPen(SystemColors::white(0.45), 1));
    p.setBrush(Qt::NoBrush);
    // The pen straddles its path by half a point each way: with an inset of 1.7 the path lies at
    // 2.2 and the line covers 1.7 to 2.7.
    p.drawEllipse(QRectF(kInset + 0.5, kInset + 0.5, OrbGeometry::kSize - 2 * kInset - 1,
                         OrbGeometry::kSize - 2 * kInset - 1));
    return image;
}

} // namespace OrbOutline
