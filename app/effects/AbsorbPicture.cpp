#include "app/effects/AbsorbPicture.h"

#include "app/effects/AbsorbOutline.h"
#include "app/effects/CoverBlend.h"
#include "app/effects/RoundedCorners.h"
#include "app/effects/RowBands.h"
#include "app/raster/BoxBlur.h"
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

using AbsorbOutline::Band;
using AbsorbOutline::bandsOf;
using AbsorbOutline::linesNear;
using AbsorbOutline::nearOutline;
using AbsorbOutline::pieces;
using AbsorbOutline::polyline;
using AbsorbOutline::reachOf;
using AbsorbOutline::segments;

constexpr double kEdgeWidth = 1.2; // the bright edge
// Rows of a full-size frame enlarged and finished at a time: about 250 KB of a full-HD
// frame, which stays in the processor's cache.
constexpr int kCachedRows = 32;

// The band of kCachedRows a row of the part lies in.
int bandOf(int row)
{
    return row >= 0 ? row / kCachedRows : -((kCachedRows - 1 - row) / kCachedRows);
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
    m_piece = blank(soft);
    m_swirlOut = blank(soft);
    m_swirlIn = blank(soft);
    m_cover = blank(soft);
    m_swirl = SwirlTexture(soft, m_touch / m_factor, swirlStops());
    m_body = RadialTexture(soft, m_touch / m_factor, bodyStops());

    m_corners = RoundedCorners(m_full, view, m_origin);
}

const AbsorbPicture::Frame& AbsorbPicture::frameAt(double t) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_last || m_lastT != t) {
        m_last = std::make_shared<const Frame>(computeFrame(t));
        m_lastT = t;
    }
    return *m_last;
}

AbsorbPicture::Frame AbsorbPicture::computeFrame(double t) const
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
    const Frame& frame = frameAt(t);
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
    m_corners.cut(target, offset, clip);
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
            // Blurred out of a copy at the top-left of a picture kept from frame to frame: the
            // rectangles' margins overlap, so none is blurred in place.
            for (int y = 0; y < around.height(); ++y)
                std::copy_n(reinterpret_cast<const QRgb*>(m_scratch.constScanLine(around.top() + y)) + around.left(),
                            around.width(), reinterpret_cast<QRgb*>(m_piece.scanLine(y)));
            const QRect piece(QPoint(0, 0), around.size());
            BoxBlur::apply(m_piece, box, piece);
            RowBands::paint(m_soft, rect, [&](QPainter& p) {
                p.drawImage(rect.topLeft(), m_piece, rect.translated(-around.topLeft()));
            });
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
