#include "app/effects/AbsorbPicture.h"

#include "app/raster/BoxBlur.h"
#include "app/effects/CoverBlend.h"
#include "app/effects/RowBands.h"
#include "app/raster/Upscale.h"
#include "app/view/SystemColors.h"
#include "core/effects/AbsorbMotion.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int kCornerSide = 16; // the corner radius and a pixel of its edge's softening
constexpr double kEdgeWidth = 1.2; // the bright edge
// Rows of a full-size frame enlarged and finished at a time: about 250 KB of a full-HD
// frame, which stays in the processor's cache.
constexpr int kCachedRows = 32;

// The band of kCachedRows a row of the part lies in.
int bandOf(int row)
{
    return row >= 0 ? row / kCachedRows : -((kCachedRows - 1 - row) / kCachedRows);
}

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

// The body's colours from the touch point out to the rim.
QGradientStops bodyStops()
{
    return {{0, SystemColors::white(0)},
            {1 / 3.0, SystemColors::cyan(0.04)},
            {2 / 3.0, SystemColors::cyan(0.14)},
            {1, SystemColors::blue(0.1)}};
}

// The swirl's colours, turning clockwise on screen: QConicalGradient runs counter-clockwise,
// so its stops go in reverse.
QGradientStops swirlStops()
{
    const QColor colours[] = {SystemColors::cyan(), SystemColors::blue(0.9), SystemColors::purple(0.55),
                              SystemColors::pink(0.4), SystemColors::cyan()};
    QGradientStops stops;
    for (int i = 4; i >= 0; --i)
        stops.append({1 - i / 4.0, colours[i]});
    return stops;
}

// The outline as separate segments: QPainter strokes a long thin path over its whole height
// (and hands it to its threads), several times slower, and at these widths the joins cannot
// be told apart.
std::vector<QLineF> segments(const std::vector<OrbPoint>& points, double scale)
{
    std::vector<QLineF> lines;
    for (std::size_t i = 1; i < points.size(); ++i)
        lines.emplace_back(points[i - 1].x * scale, points[i - 1].y * scale, points[i].x * scale, points[i].y * scale);
    return lines;
}

// The outline at full size, cut to what may show in `bounds` and into pieces at most
// kPieceRows tall: QPainter rasterises each line of a drawLines call alone, so short pieces
// stay under the count it hands to its threads, where the outline's long sides would not.
constexpr double kPieceRows = 24;

std::vector<QLineF> pieces(const std::vector<OrbPoint>& points, const QRectF& bounds)
{
    std::vector<QLineF> lines;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF a(points[i - 1].x, points[i - 1].y), b(points[i].x, points[i].y);
        if (!QRectF(a, b).normalized().adjusted(-2, -2, 2, 2).intersects(bounds))
            continue;
        const int n = std::max(1, static_cast<int>(std::ceil(std::abs(b.y() - a.y()) / kPieceRows)));
        QPointF last = a;
        for (int k = 1; k <= n; ++k) {
            const QPointF next = k == n ? b : a + (b - a) * (static_cast<double>(k) / n);
            lines.emplace_back(last, next);
            last = next;
        }
    }
    return lines;
}

void strokeLines(QPainter& p, const std::vector<QLineF>& lines, const QBrush& brush, double width)
{
    p.setPen(QPen(brush, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
}

void stroke(QPainter& p, const QPainterPath& path, const QBrush& brush, double width, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPen pen(brush, width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.strokePath(path, pen);
}

// The smallest power of two (at most 8) that brings the long side to kSoftSide or less.
int reductionFor(QSize size)
{
    const int side = std::max(size.width(), size.height());
    int factor = 1;
    while (factor < 8 && side > AbsorbPicture::kSoftSide * factor)
        factor *= 2;
    return factor;
}

// What a stroke of `width` along the outline, blurred by `box`, may touch in `bounds` (all
// in the soft picture's pixels, the outline scaled by `s` into them): the segments that pass
// through, each with the stroke's and the blur's margin. Once the water covers the window
// most of its outline lies outside.
QRect reachOf(const std::vector<OrbPoint>& points, double s, double width, int box, const QRect& bounds)
{
    const double pad = width / 2 + 3 * box + 2;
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

// The rectangles of `bounds` within `pad` of the outline (soft pixels): each band of `rows`
// rows split into the runs of columns the outline's segments come near. A wide stroke round a
// large blob lies in a thin ring, where its bounding box would be most of the picture.
std::vector<QRect> nearOutline(const std::vector<QLineF>& outline, double pad, const QRect& bounds, int rows = 32)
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
            for (++i; i < runs.size() && runs[i].first <= right + 8; ++i)
                right = std::max(right, runs[i].second);
            near.emplace_back(QPoint(left, top), QPoint(right, bottom));
        }
    }
    return near;
}

// The segments of `outline` that a stroke of `width` along them may draw into `rect`.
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

// The widest run of whole pixels of the band `rows` (soft pixels) that lies inside the blob,
// found where the outline crosses the band (the blob is round about `centre`: its left side
// bounds the run on the left, its right side on the right) and checked against the outline
// itself, with half a pixel to spare. Empty when the band is not crossed on both sides.
QRect coveredRun(const QPainterPath& blob, const std::vector<QLineF>& outline, QPointF centre, const QRect& rows)
{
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
    const int x0 = std::max(rows.left(), static_cast<int>(std::ceil(left + 0.5)));
    const int x1 = std::min(rows.right(), static_cast<int>(std::floor(right - 0.5)) - 1);
    if (x1 < x0)
        return {};
    const QRect run(QPoint(x0, rows.top()), QPoint(x1, rows.bottom()));
    if (!blob.contains(QRectF(run).adjusted(-0.5, -0.5, 0.5, 0.5)))
        return {};
    return run;
}

// A band of rows of the blob's bounds and the run of its pixels the blob covers whole.
struct Band {
    QRect rows;
    QRect run; // empty when no whole pixel of the band is covered
};

std::vector<Band> bandsOf(const QPainterPath& blob, const std::vector<QLineF>& outline, QPointF centre,
                          const QRect& area)
{
    std::vector<Band> bands;
    for (int top = area.top(); top <= area.bottom(); top += RowBands::kRows) {
        const QRect rows(QPoint(area.left(), top), QPoint(area.right(), std::min(area.bottom(), top + RowBands::kRows - 1)));
        bands.push_back({rows, coveredRun(blob, outline, centre, rows)});
    }
    return bands;
}

void clear(QImage& image, const QRect& rect)
{
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + area.left(), area.width(), QRgb {0});
}

// The blob's antialiased coverage (in the alpha of white) in each band of `cover` but its
// covered run, where the outline has to be followed: one fill serves both layers drawn
// inside the blob there.
void coverEdges(QImage& cover, const std::vector<Band>& bands, const QPainterPath& blob)
{
    for (const Band& band : bands) {
        const QRegion rest = QRegion(band.rows) - band.run;
        if (rest.isEmpty())
            continue;
        for (const QRect& rect : rest)
            clear(cover, rect);
        RowBands::paint(cover, band.rows, [&](QPainter& p) {
            if (!band.run.isEmpty())
                p.setClipRegion(rest);
            p.fillPath(blob, Qt::white);
        });
    }
}

QImage blank(QSize size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Where a painter puts its pixels when they can be written directly: a premultiplied raster
// image at scale 1 under a whole-pixel translation, opaque and drawing over. Null otherwise.
QImage* directTarget(QPainter& painter, QPoint* offset)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QTransform t = painter.deviceTransform();
    if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1
        || t.type() > QTransform::TxTranslate || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy())
        || painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    *offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    return image;
}

} // namespace

struct AbsorbPicture::Frame {
    AbsorbMotion::Frame motion;
    std::vector<OrbPoint> points; // the outline in the part's pixels
    QRect inside;             // the blob's bounds in the soft picture
    QRect soft;               // what the soft layers may cover in the soft picture
    QRect area;               // what the frame covers in the part
};

AbsorbPicture::AbsorbPicture(QSize size, QPointF touch, std::optional<QRect> visible)
    : m_full(size.expandedTo(QSize(0, 0)))
    , m_motionTouch(touch)
{
    QRect view(QPoint(0, 0), m_full);
    if (visible)
        view = view.intersected(*visible);
    if (view.isEmpty())
        return;
    m_factor = reductionFor(view.size());
    // The part starts on a pixel of the soft picture, so it shows the pixels the whole would.
    view.setLeft(view.left() / m_factor * m_factor);
    view.setTop(view.top() / m_factor * m_factor);
    m_origin = view.topLeft();
    m_size = view.size();
    m_touch = touch - QPointF(m_origin);

    const QSize soft((m_size.width() + m_factor - 1) / m_factor, (m_size.height() + m_factor - 1) / m_factor);
    m_soft = blank(soft);
    m_scratch = blank(soft);
    m_swirlOut = blank(soft);
    m_swirlIn = blank(soft);
    m_cover = blank(soft);
    m_swirl = SwirlTexture(soft, m_touch / m_factor, swirlStops());
    m_body = RadialTexture(soft, m_touch / m_factor, bodyStops());

    // The rounded corners' coverage; a rectangle too small for four separate corners is
    // covered by one mask.
    const int w = m_full.width(), h = m_full.height();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, w, h), AbsorbMotion::kCornerRadius, AbsorbMotion::kCornerRadius);
    const bool separate = w >= 2 * kCornerSide && h >= 2 * kCornerSide;
    const QSize side = separate ? QSize(kCornerSide, kCornerSide) : m_full;
    const std::array<QPoint, 4> corners{QPoint(0, 0), QPoint(w - kCornerSide, 0), QPoint(w - kCornerSide, h - kCornerSide),
                                        QPoint(0, h - kCornerSide)};
    for (std::size_t i = 0; i < (separate ? 4u : 1u); ++i) {
        const QPoint at = separate ? corners[i] : QPoint(0, 0);
        m_cornerAt[i] = at - m_origin;
        // A corner off the part never cuts anything.
        if (!QRect(at, side).intersects(view))
            continue;
        m_corners[i] = blank(side);
        QPainter p(&m_corners[i]);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-at);
        p.fillPath(rounded, Qt::white);
    }
}

AbsorbPicture::Frame AbsorbPicture::frameAt(double t) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    Frame frame;
    // The motion is the whole rectangle's; the drawing the part's.
    frame.motion = AbsorbMotion::frame(t, {m_motionTouch.x(), m_motionTouch.y()}, m_full.width(), m_full.height());
    frame.points = AbsorbMotion::waterBlob({m_motionTouch.x(), m_motionTouch.y()}, frame.motion.radius,
                                           frame.motion.blobTime);
    for (OrbPoint& point : frame.points) {
        point.x -= m_origin.x();
        point.y -= m_origin.y();
    }
    const QRect part(QPoint(0, 0), m_size);
    if (!frame.points.empty()) {
        const double s = 1.0 / m_factor;
        const QRect all = m_soft.rect();
        double left = frame.points[0].x, top = frame.points[0].y, right = left, bottom = top;
        for (const OrbPoint& point : frame.points) {
            left = std::min(left, point.x);
            right = std::max(right, point.x);
            top = std::min(top, point.y);
            bottom = std::max(bottom, point.y);
        }
        const QRectF bounds(QPointF(left, top) * s, QPointF(right, bottom) * s);
        frame.inside = bounds.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(all);
        frame.soft = reachOf(frame.points, s, 28 * s, BoxBlur::boxRadius(7 * s), all) | frame.inside;
    }
    // Beyond what the soft picture holds the water is clear (a pixel more for the enlargement).
    if (!frame.soft.isEmpty())
        frame.area = QRect(frame.soft.topLeft() * m_factor, frame.soft.size() * m_factor)
                         .adjusted(-m_factor, -m_factor, m_factor, m_factor)
                         .intersected(part);
    const auto& f = frame.motion;
    if (f.ring && f.ringDiameter > 0) {
        const double reach = f.ringDiameter / 2 + f.ringWidth / 2 + 1;
        frame.area |= QRectF(m_touch - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect().intersected(part);
    }
    return frame;
}

QRect AbsorbPicture::area(double t) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_size.isEmpty())
        return {};
    return frameAt(t).area;
}

void AbsorbPicture::paint(QPainter& painter, double t)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_size.isEmpty())
        return;
    const Frame frame = frameAt(t);
    drawSoft(frame);
    // The enlargement writes the whole area, clear soft pixels included: the frame replaces
    // what was under it.
    QPoint offset;
    if (QImage* target = directTarget(painter, &offset)) {
        QRegion clip(frame.area.translated(offset));
        if (painter.hasClipping())
            clip &= painter.clipRegion().translated(offset);
        if (const QRegion system = painter.paintEngine()->systemClip(); !system.isEmpty())
            clip &= system;
        finish(*target, offset, painter, clip, frame);
        return;
    }
    // Only the area is drawn out of the frame, and the enlargement replaces all of it: what
    // earlier frames left elsewhere never shows, so the frame is not cleared.
    if (m_frame.size() != m_size)
        m_frame = blank(m_size);
    {
        QPainter p(&m_frame);
        finish(m_frame, QPoint(0, 0), p, QRegion(frame.area), frame);
    }
    // Onto a raster a band of rows at a time: one copy of a screen-sized frame would be handed
    // to QPainter's threads, whose switches cost more than the copy. A recorder keeps each
    // image it is given, so it gets the frame once.
    if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster) {
        RowBands::copy(painter, m_frame, frame.area);
        return;
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(frame.area), m_frame, QRectF(frame.area));
    painter.restore();
}

void AbsorbPicture::finish(QImage& target, QPoint offset, QPainter& painter, const QRegion& clip, const Frame& frame)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const Sharp sharp = sharpOf(frame);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A rectangle at a time: under a clip of several rectangles QPainter blends the thin
    // strokes' edges a level or so differently than under one.
    for (const QRect& rect : clip) {
        const QRect inPart = rect.translated(-offset);
        painter.setClipRect(inPart);
        // A band of rows at a time, enlarged and then finished with the strokes that end in
        // it while its rows are still in the cache (a full-size frame is far larger than it).
        // The bands lie on the part's own rows and each stroke is drawn whole, in the band
        // its lowest row falls in: a repaint draws every pixel's strokes in the same order as
        // a whole frame, and a clip's edge through a stroke would change it by a level here
        // and there.
        const int first = bandOf(inPart.top()), last = bandOf(inPart.bottom());
        std::vector<std::vector<QLineF>> edge(static_cast<std::size_t>(last - first + 1));
        std::vector<std::vector<QLineF>> ring(edge.size());
        auto sort = [&](const std::vector<QLineF>& lines, double width, std::vector<std::vector<QLineF>>& into) {
            const double pad = width / 2 + 2;
            for (const QLineF& line : lines) {
                const QRectF reach = QRectF(line.p1(), line.p2()).normalized().adjusted(-pad, -pad, pad, pad);
                // Only the lines that reach the clip: QPainter would stroke every line given
                // and only then clip it.
                if (!reach.intersects(inPart))
                    continue;
                const int band = std::clamp(bandOf(static_cast<int>(std::ceil(reach.bottom()))), first, last);
                into[static_cast<std::size_t>(band - first)].push_back(line);
            }
        };
        sort(sharp.edge, kEdgeWidth, edge);
        sort(sharp.ring, sharp.ringWidth, ring);
        for (int band = first; band <= last; ++band) {
            const QRect rows = QRect(rect.left(), band * kCachedRows + offset.y(), rect.width(), kCachedRows).intersected(rect);
            // The factor is one Upscale takes and both pictures are premultiplied.
            [[maybe_unused]] const bool drawn = Upscale::into(m_soft, m_factor, target, offset, rows);
            Q_ASSERT(drawn);
            const auto i = static_cast<std::size_t>(band - first);
            if (!edge[i].empty())
                strokeLines(painter, edge[i], SystemColors::white(0.75), kEdgeWidth);
            if (!ring[i].empty())
                strokeLines(painter, ring[i], SystemColors::white(sharp.ringOpacity), sharp.ringWidth);
        }
    }
    painter.restore();
    cutCorners(target, offset, clip);
}

void AbsorbPicture::drawSoft(const Frame& frame)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_soft.fill(Qt::transparent);
    if (frame.points.empty())
        return;
    const auto& f = frame.motion;
    const double k = f.strength;
    const double s = 1.0 / m_factor;
    const QPainterPath blob = polyline(frame.points, true, s);
    const std::vector<QLineF> outline = segments(frame.points, s);
    auto reach = [&](double width, int box) { return reachOf(frame.points, s, width, box, m_soft.rect()); };

    // A layer of strokes `width` wide along the outline, blurred by `radius` (full-size
    // pixels), drawn only near the outline: each rectangle near it is drawn alone, a band of
    // rows at a time (clipped to it, with the segments that reach it: QPainter strokes every
    // line it is given before it clips), blurred with a margin of the blur's reach round it
    // that the rectangles next to it fill in, and laid on the soft picture. Where the blur is
    // narrower than a pixel of the soft picture the layer is drawn straight in (the
    // enlargement softens it as much).
    using Draw = std::function<void(QPainter&, const std::vector<QLineF>&, const QRect&)>;
    auto blurred = [&](double radius, double width, const Draw& draw,
                       const std::function<void(const QRect&)>& prepare = nullptr) {
        const int box = BoxBlur::boxRadius(radius * s);
        const QRect area = reach(width, box);
        const std::vector<QRect> near = nearOutline(outline, width / 2 + 3 * box + 2, area);
        auto drawNear = [&](QImage& into, const QRect& rect) {
            if (prepare)
                prepare(rect);
            for (int top = rect.top(); top <= rect.bottom(); top += RowBands::kRows) {
                const QRect rows(QPoint(rect.left(), top), QPoint(rect.right(), std::min(rect.bottom(), top + RowBands::kRows - 1)));
                // Nothing of the layer reaches rows no segment of the outline comes near.
                const std::vector<QLineF> lines = linesNear(outline, width, rows);
                if (lines.empty())
                    continue;
                RowBands::paint(into, rows, [&](QPainter& p) {
                    p.setClipRect(rows);
                    draw(p, lines, rows);
                });
            }
        };
        if (box < 1) {
            for (const QRect& rect : near)
                drawNear(m_soft, rect);
            return;
        }
        const int margin = 3 * box;
        for (const QRect& rect : near)
            clear(m_scratch, rect.adjusted(-margin, -margin, margin, margin).intersected(area));
        for (const QRect& rect : near)
            drawNear(m_scratch, rect);
        for (const QRect& rect : near) {
            const QRect around = rect.adjusted(-margin, -margin, margin, margin).intersected(area);
            QImage piece = m_scratch.copy(around);
            BoxBlur::apply(piece, box, piece.rect());
            RowBands::paint(m_soft, rect,
                            [&](QPainter& p) { p.drawImage(rect.topLeft(), piece, rect.translated(-around.topLeft())); });
        }
    };

    // 1. The body: the runs of rows it covers whole looked up (no outline to follow, most of
    // the picture once the water has spread), the rest looked up too and cut to the blob's
    // coverage there, which the inner swirl (3.) is laid through as well.
    const QRect& inside = frame.inside;
    const std::vector<Band> bands = bandsOf(blob, outline, m_touch * s, inside);
    coverEdges(m_cover, bands, blob);
    for (const Band& band : bands) {
        m_body.fill(m_soft, std::max(1.0, f.radius) * s, band.run);
        for (const QRect& rect : QRegion(band.rows) - band.run) {
            m_body.fill(m_soft, std::max(1.0, f.radius) * s, rect);
            CoverBlend::cut(m_soft, m_cover, rect);
        }
    }

    // 2. The swirl round the edge, wide and soft.
    const double swirlWidth = (18 * k + 10) * s;
    blurred(
        7, swirlWidth,
        [&](QPainter& q, const std::vector<QLineF>& lines, const QRect&) {
            q.setOpacity(0.12 * k + 0.2);
            strokeLines(q, lines, QBrush(m_swirlOut), swirlWidth);
        },
        // The swirl's colours only where the stroke may reach.
        [&](const QRect& rect) { m_swirl.fill(m_swirlOut, -f.swirlDegrees, rect); });

    // 3. The swirl inside, turning the other way: its colours only where the outline is
    // followed, the covered runs blended straight.
    const double swirlOpacity = 0.03 * k + 0.025;
    for (const Band& band : bands)
        for (const QRect& rect : QRegion(band.rows) - band.run) {
            m_swirl.fill(m_swirlIn, f.swirlDegrees, rect);
            CoverBlend::blend(m_soft, m_cover, m_swirlIn, swirlOpacity, rect);
        }
    for (const Band& band : bands)
        m_swirl.blend(m_soft, f.swirlDegrees, swirlOpacity, band.run);

    // 4., 6., 7. and 8.: the thin and soft edges and the two highlights (5., the bright
    // edge, is sharp: drawn at full size over all of them, which white on white allows).
    const QPainterPath high1 = polyline(AbsorbMotion::trim(frame.points, 0.6, 0.71), false, s);
    const QPainterPath high2 = polyline(AbsorbMotion::trim(frame.points, 0.745, 0.775), false, s);
    // What a highlight stroke of `width` may touch: a round cap reaches half its width on.
    auto reachOfPath = [](const QPainterPath& path, double width) {
        const double pad = width / 2 + 2;
        return path.boundingRect().adjusted(-pad, -pad, pad, pad);
    };
    const QRectF high1Reach = reachOfPath(high1, 4.5 * s), high2Reach = reachOfPath(high2, 3 * s);
    blurred(2.5, 7 * s, [&](QPainter& q, const std::vector<QLineF>& lines, const QRect& rows) {
        strokeLines(q, lines, SystemColors::blue(0.3), 2.2 * s);
        strokeLines(q, lines, SystemColors::white(0.22), 7 * s);
        if (high1Reach.intersects(rows))
            stroke(q, high1, SystemColors::white(0.9), 4.5 * s, Qt::RoundCap);
        if (high2Reach.intersects(rows))
            stroke(q, high2, SystemColors::white(0.65), 3 * s, Qt::RoundCap);
    });
}

AbsorbPicture::Sharp AbsorbPicture::sharpOf(const Frame& frame) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    Sharp sharp;
    sharp.edge = pieces(frame.points, QRectF(QPointF(0, 0), QSizeF(m_size)));
    // 9. The splash ring, as a polygon whose sides stray a tenth of a pixel from the circle.
    const auto& f = frame.motion;
    if (f.ring && f.ringDiameter > 0) {
        const double r = f.ringDiameter / 2;
        const int sides = std::clamp(static_cast<int>(std::ceil(std::numbers::pi * std::sqrt(r / 0.2))), 24, 1024);
        QPointF last(m_touch.x() + r, m_touch.y());
        for (int i = 1; i <= sides; ++i) {
            const double a = 2 * std::numbers::pi * i / sides;
            const QPointF next(m_touch.x() + r * std::cos(a), m_touch.y() + r * std::sin(a));
            sharp.ring.emplace_back(last, next);
            last = next;
        }
        sharp.ringOpacity = f.ringOpacity;
        sharp.ringWidth = f.ringWidth;
    }
    return sharp;
}

void AbsorbPicture::cutCorners(QImage& target, QPoint origin, const QRegion& clip) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    for (std::size_t i = 0; i < m_corners.size(); ++i) {
        const QImage& mask = m_corners[i];
        if (mask.isNull())
            continue;
        const QRect placed(origin + m_cornerAt[i], mask.size());
        for (const QRect& rect : clip) {
            const QRect cut = rect.intersected(placed).intersected(target.rect());
            for (int y = cut.top(); y <= cut.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
                const auto* cover = reinterpret_cast<const QRgb*>(mask.constScanLine(y - placed.top()));
                for (int x = cut.left(); x <= cut.right(); ++x) {
                    const uint a = qAlpha(cover[x - placed.left()]);
                    if (a == 255)
                        continue;
                    const QRgb px = line[x];
                    line[x] = qRgba(qRed(px) * a / 255, qGreen(px) * a / 255, qBlue(px) * a / 255, qAlpha(px) * a / 255);
                }
            }
        }
    }
}
