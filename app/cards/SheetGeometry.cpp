#include "app/cards/SheetGeometry.h"

#include "app/panels/WindowShape.h"

#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace SheetGeometry {

namespace {

constexpr double kPanel = MessageSheet::kPanel;
constexpr double kDisc = MessageSheet::kDisc;
constexpr double kRadius = kDisc / 2;
// Rows lean back with the perspective of a view 216 points wide at factor 0.5.
constexpr double kEyeDistance = MessageSheet::kRowWidth / 0.5;

} // namespace

QTransform opening(double progress, QPointF anchor)
{
    const double scale = kClosedScale + (1 - kClosedScale) * progress;
    const double ax = anchor.x() * kPanel;
    const double ay = anchor.y() * kPanel;
    return QTransform::fromTranslate(-ax, -ay) * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(ax, ay);
}

QTransform row(const MessageSheet::PlacedRow& placed, double height)
{
    const double angle = placed.row.tilt * std::numbers::pi / 180;
    // A turn about the row's horizontal axis seen from kEyeDistance: the edge that moves
    // away from the eye draws narrower. Rows below the centre lean their lower edge away.
    const QTransform tilt(1, 0, 0, 0, std::cos(angle), std::sin(angle) / kEyeDistance, 0, 0, 1);
    return QTransform::fromTranslate(-MessageSheet::kRowWidth / 2, -height / 2)
        * QTransform::fromScale(placed.row.scale, placed.row.scale) * tilt
        * QTransform::fromTranslate(kRadius, placed.row.dy + kRadius);
}

bool isOnDisc(QPointF local)
{
    return std::hypot(local.x() - kRadius, local.y() - kRadius) <= kRadius;
}

QRegion discRegion(const QTransform& opening)
{
    QPainterPath disc;
    disc.addEllipse(QRectF(MessageSheet::kMargin, MessageSheet::kMargin, kDisc, kDisc));
    return WindowShape::regionFromPath(opening.map(disc));
}

} // namespace SheetGeometry
