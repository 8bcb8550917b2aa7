#pragma once

#include "core/effects/AbsorbMotion.h"

#include <QLineF>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <vector>

// The geometry of the absorb's water outline that its frames are drawn along: the outline as
// a path or as separate segments, what a stroke along it may reach, and the bands of rows
// of the blob it covers whole. It keeps QPainter's work to what shows: strokes are drawn
// only near the outline, and in pieces short enough to stay under the span count that
// QPainter hands to its thread pool. Points are in pixels of the picture drawn (the outline
// scaled by `scale` or `s` where one is taken). No state, reentrant; nothing fails.
namespace AbsorbOutline {

// Rows of the pieces the full-size outline is cut into.
inline constexpr double kPieceRows = 24;

[[nodiscard]] QPainterPath polyline(const std::vector<OrbPoint>& points, bool closed, double scale);

// The outline as separate segments: QPainter strokes a long thin path over its whole height
// (and hands it to its threads), several times slower, and at these widths the joins cannot
// be told apart.
[[nodiscard]] std::vector<QLineF> segments(const std::vector<OrbPoint>& points, double scale);

// The outline at full size, cut to what may show in `bounds` and into pieces at most
// kPieceRows tall: QPainter rasterises each line of a drawLines call alone, so short pieces
// stay under the count it hands to its threads, where the outline's long sides would not.
[[nodiscard]] std::vector<QLineF> pieces(const std::vector<OrbPoint>& points, const QRectF& bounds);

// What a stroke of `width` along the outline, blurred by `box`, may touch in `bounds` (all
// in the soft picture's pixels, the outline scaled by `s` into them): the segments that pass
// through, each with the stroke's and the blur's margin. Once the water covers the window
// most of its outline lies outside.
[[nodiscard]] QRect reachOf(const std::vector<OrbPoint>& points, double s, double width, int box, const QRect& bounds);

// The rectangles of `bounds` within `pad` of the outline: each band of `rows` rows split into
// the runs of columns the outline's segments come near. A wide stroke round a large blob
// lies in a thin ring, where its bounding box would be most of the picture.
[[nodiscard]] std::vector<QRect> nearOutline(const std::vector<QLineF>& outline, double pad, const QRect& bounds,
                                             int rows = 32);

// The segments of `outline` that a stroke of `width` along them may draw into `rect`.
[[nodiscard]] std::vector<QLineF> linesNear(const std::vector<QLineF>& outline, double width, const QRect& rect);

// The widest run of whole pixels of the band `rows` that lies inside the blob, found where
// the outline crosses the band (the blob is round about `centre`: its left side bounds the
// run on the left, its right side on the right) and checked against the outline itself,
// with half a pixel to spare. Empty when the band is not crossed on both sides.
[[nodiscard]] QRect coveredRun(const QPainterPath& blob, const std::vector<QLineF>& outline, QPointF centre,
                               const QRect& rows);

// A band of rows of the blob's bounds and the run of its pixels the blob covers whole.
struct Band {
    QRect rows;
    QRect run; // empty when no whole pixel of the band is covered
};

// The bands of RowBands::kRows rows over `area`, each with its covered run.
[[nodiscard]] std::vector<Band> bandsOf(const QPainterPath& blob, const std::vector<QLineF>& outline, QPointF centre,
                                        const QRect& area);

} // namespace AbsorbOutline
