/*
 * Turns a chain of points into painter geometry and sorts pixels by where they stand to it: near
 * the edge, or wholly inside. The chain becomes a path or a list of lines, and the searches by
 * rectangle work on that list, so lines and rectangles must share one coordinate system. Near the
 * edge, the result is small rectangles and the lines that matter to each; inside, it is one run of
 * columns per band of rows. Nothing is kept between calls.
 */
#include "app/effects/AbsorbOutline.h"

#include "app/effects/RowBands.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace AbsorbOutline {

QPainterPath polyline(const std::vector<OrbPoint>& points, bool closed, double scale)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points[0].x * scale, points[0].y * scale);
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x * scale, points[i].y * scale);
    if (closed)
        path.closeSubpath();
    return path;
}

// Gives one line fewer than there are points, and none for an empty or single-point chain. The
// line from the last point back to the first is not added, so a ring has to repeat its first
// point.
std::vector<QLineF> segments(const std::vector<OrbPoint>& points, double scale)
{
    std::vector<QLineF> lines;
    for (std::size_t i = 1; i < points.size(); ++i)
        lines.emplace_back(points[i - 1].x * scale, points[i - 1].y * scale, points[i].x * scale, points[i].y * scale);
    return lines;
}

std::vector<QLineF> pieces(const std::vector<OrbPoint>& points, const QRectF& bounds)
{
    std::vector<QLineF> lines;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF a(points[i - 1].x, points[i - 1].y), b(points[i].x, points[i].y);
        // The 2 units of room also give level and upright segments an area, without which
        // intersects would reject them.
        if (!QRectF(a, b).normalized().adjusted(-2, -2, 2, 2).intersects(bounds))
            continue;
        // A segment 2.5 times kPieceRows tall is cut into 3 pieces; a level one gives 0 here and
        // is raised to 1.
        const int n = std::max(1, static_cast<int>(std::ceil(std::abs(b.y() - a.y()) / kPieceRows)));
        QPointF last = a;
        for (int k = 1; k <= n; ++k) {
            // The last piece ends on b itself, so rounding leaves no gap before the next segment.
            const QPointF next = k == n ? b : a + (b - a) * (static_cast<double>(k) / n);
            lines.emplace_back(last, next);
            last = next;
        }
    }
    return lines;
}

QRect reachOf(const std::vector<OrbPoint>& points, double s, double width, int box, const QRect& bounds)
{
    const double pad = width / 2 + 3 * box + 2;
    // Growing the bounds by the same pad skips only segments whose padded rectangle could not
    // reach them.
    const QRectF inside = QRectF(bounds).adjusted(-pad, -pad, pad, pad);
    QRect area;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QRectF segment
            = QRectF(QPointF(points[i - 1].x, points[i - 1].y) * s, QPointF(points[i].x, points[i].y) * s).normalized();
        if (segment.intersects(inside) || inside.contains(segment.topLeft()))
            area |= segment.adjusted(-pad, -pad, pad, pad).toAlignedRect();
    }
    return area.intersected(bounds);
}

// Cuts the bounds into bands and, in each, merges the column ranges of the padded lines that touch
// it. The rectangles do not overlap and come top to bottom, then left to right. `rows` must be
// positive or the loop never advances.
std::vector<QRect> nearOutline(const std::vector<QLineF>& outline, double pad, const QRect& bounds, int rows)
{
    std::vector<QRect> near;
    std::vector<std::pair<int, int>> runs;
    for (int top = bounds.top(); top <= bounds.bottom(); top += rows) {
        const int bottom = std::min(top + rows - 1, bounds.bottom());
        runs.clear();
        for (const QLineF& line : outline) {
            const double y0 = std::min(line.y1(), line.y2()) - pad, y1 = std::max(line.y1(), line.y2()) + pad;
            if (y1 < top || y0 > bottom + 1)
                continue;
            const int x0 = std::max(bounds.left(), static_cast<int>(std::floor(std::min(line.x1(), line.x2()) - pad)));
            const int x1 = std::min(bounds.right(), static_cast<int>(std::ceil(std::max(line.x1(), line.x2()) + pad)));
            if (x0 <= x1)
                runs.emplace_back(x0, x1);
        }
        std::sort(runs.begin(), runs.end());
        // Runs a few pixels apart are joined: a rectangle's blur costs a margin round it.
        for (std::size_t i = 0; i < runs.size();) {
            auto [left, right] = runs[i];
            // With 10 to 20 first, a run starting at 28 is joined and one at 29 is not. The max
            // keeps the right end when a run lies inside an earlier one.
            for (++i; i < runs.size() && runs[i].first <= right + 8; ++i)
                right = std::max(right, runs[i].second);
            near.emplace_back(QPoint(left, top), QPoint(right, bottom));
        }
    }
    return near;
}

std::vector<QLineF> linesNear(const std::vector<QLineF>& outline, double width, const QRect& rect)
{
    // Asked for every band of rows of every rectangle near the outline, of every segment:
    // compared in place rather than through rectangles.
    const double pad = width / 2 + 2.5; // and half a pixel round the segment
    const double left = rect.left() - pad, right = rect.left() + rect.width() + pad;
    const double top = rect.top() - pad, bottom = rect.top() + rect.height() + pad;
    std::vector<QLineF> lines;
    for (const QLineF& line : outline) {
        const double x0 = std::min(line.x1(), line.x2()), x1 = std::max(line.x1(), line.x2());
        const double y0 = std::min(line.y1(), line.y2()), y1 = std::max(line.y1(), line.y2());
        if (x0 < right && x1 > left && y0 < bottom && y1 > top)
            lines.push_back(line);
    }
    return lines;
}

// Narrows the columns between the nearest line on each side of the centre, and gives an empty
// rectangle whenever full cover is not certain.
QRect coveredRun(const QPainterPath& blob, const std::vector<QLineF>& outline, QPointF centre, const QRect& rows)
{
    // Half a pixel beyond the band's edges; the bottom pixel row ends at rows.bottom() + 1.
    const double top = rows.top() - 0.5, bottom = rows.bottom() + 1.5;
    double left = -1e9, right = 1e9;
    bool leftSeen = false, rightSeen = false;
    for (const QLineF& line : outline) {
        if (std::max(line.y1(), line.y2()) < top || std::min(line.y1(), line.y2()) > bottom)
            continue;
        const double x0 = std::min(line.x1(), line.x2()), x1 = std::max(line.x1(), line.x2());
        if (x1 < centre.x()) {
            left = std::max(left, x1);
            leftSeen = true;
        } else if (x0 > centre.x()) {
            right = std::min(right, x0);
            rightSeen = true;
        } else {
            return {}; // the band crosses the blob's top or bottom
        }
    }
    if (!leftSeen || !rightSeen)
        return {};
    // Keeps half a pixel clear of the lines: left 10.2 and right 50.4 give columns 11 to 48.
    const int x0 = std::max(rows.left(), static_cast<int>(std::ceil(left + 0.5)));
    const int x1 = std::min(rows.right(), static_cast<int>(std::floor(right - 0.5)) - 1);
    if (x1 < x0)
        return {};
    const QRect run(QPoint(x0, rows.top()), QPoint(x1, rows.bottom()));
    // Lines on both sides do not prove the space between is filled, so the path itself decides.
    if (!blob.contains(QRectF(run).adjusted(-0.5, -0.5, 0.5, 0.5)))
        return {};
    return run;
}

std::vector<Band> bandsOf(const QPainterPath& blob, const std::vector<QLineF>& outline, QPointF centre,
                          const QRect& area)
{
    // The last band may be shorter, and a band without a covered run is still listed, with an
    // empty one.
    std::vector<Band> bands;
    for (int top = area.top(); top <= area.bottom(); top += RowBands::kRows) {
        const QRect rows(QPoint(area.left(), top), QPoint(area.right(), std::min(area.bottom(), top + RowBands::kRows - 1)));
        bands.push_back({rows, coveredRun(blob, outline, centre, rows)});
    }
    return bands;
}

} // namespace AbsorbOutline
