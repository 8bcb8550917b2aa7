#pragma once

#include "core/cards/BubbleSpec.h"

#include <array>
#include <optional>
#include <utility>

class QPainter;

// The water of a card drawn in a 100 by 100 unit space, y down: the glass, the two
// waves with their sinking specks, the assistant's ring of dots, the highlight, the
// rim shade, rim line and glints. The caller scales the painter by diameter / 100.
// `phase` (seconds since 2001) moves the waves and the specks; 0 draws them at rest.
// Stateless; any QPainter on the main thread.
namespace WaterCanvas {

// The unclipped glass disc under everything.
void paintGlass(QPainter& painter);

// The waves and specks, unclipped (the caller masks them to the circle). Nothing
// without a level; a level that is not a number or negative puts the surface at the
// bottom edge, one of 1 or more at the top.
void paintWater(QPainter& painter, const BubbleSpec& spec, double phase);

// Everything above the water: ring, highlight, rim shade, rim line and glints.
void paintOverlay(QPainter& painter, const BubbleSpec& spec);

// Where the moving parts of the water stand at `phase`, rounded to steps of `quantum`
// pixels for a canvas drawn `pixelsPerUnit` pixels per unit: two phases with the same key
// draw the same picture to the eye, so a view need not repaint between them. Empty
// without a level.
[[nodiscard]] std::array<long, 8> motionKey(const BubbleSpec& spec, double phase, double pixelsPerUnit,
                                           double quantum);

// For how many seconds of phase from `phase` motionKey keeps the key it gives at `phase`: a
// little less than up to its next change (so a view that looks again at the first tick after
// that time misses none), infinity when it never changes (no level).
[[nodiscard]] double motionHolds(const BubbleSpec& spec, double phase, double pixelsPerUnit, double quantum);

// The rows, top and bottom in units, that the moving parts of the water cover at `phase`, in
// the order of motionKey's entries: first the band within which the waves' swell changes
// anything (the same at every phase), then each speck's circle; none for a speck below the
// bottom edge, and none at all without a level. Outside these rows the water at two phases
// with the same level is the same picture.
using Rows = std::optional<std::pair<double, double>>;
[[nodiscard]] std::array<Rows, 8> motionRows(const BubbleSpec& spec, double phase);

// The circle everything after the glass is clipped to.
inline constexpr double kClipInset = 0.5;

} // namespace WaterCanvas
