#pragma once

#include "core/cards/MessageSheet.h"

#include <QPointF>
#include <QRegion>
#include <QTransform>

// Where the message sheet's parts lie in its 336-point panel: the disc grown from its anchor
// as it opens, the rows on the drum curve leaning back in perspective, and the disc's whole
// pixels for the window's shape where no compositor runs. Pure geometry, no state.
namespace SheetGeometry {

// The disc's scale when closed: it opens from there to 1.
inline constexpr double kClosedScale = 0.13;

// The opening at `progress` (0 closed, 1 open) about `anchor` (a fraction of the panel).
[[nodiscard]] QTransform opening(double progress, QPointF anchor);
// A placed row `height` points tall, from its own space into the disc's (top-left origin).
[[nodiscard]] QTransform row(const MessageSheet::PlacedRow& placed, double height);
// Whether a point of the disc's space lies on the disc.
[[nodiscard]] bool isOnDisc(QPointF local);
// The disc's whole pixels in the panel under `opening`.
[[nodiscard]] QRegion discRegion(const QTransform& opening);

} // namespace SheetGeometry
