#include "app/effects/AbsorbWindow.h"

#include "app/time/TimeSource.h"
#include "app/view/SystemColors.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

QPainterPath polyline(const std::vector<Vec2>& points, bool closed)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x, points[i].y);
    if (closed)
        path.closeSubpath();
    return path;
}

// The swirl's colours as a conical gradient. Qt's runs counter-clockwise on screen where the
// swirl runs clockwise, so the stops go in reverse and the angle changes sign.
QConicalGradient swirl(QPointF centre, double degrees)
{
    QConicalGradient g(centre, -degrees);
    const QColor colours[] = {SystemColors::cyan(), SystemColors::blue(0.9), SystemColors::purple(0.55),
                              SystemColors::pink(0.4), SystemColors::cyan()};
    for (int i = 0; i < 5; ++i)
        g.setColorAt(1 - i / 4.0, colours[i]);
    return g;
}

void stroke(QPainter& p, const QPainterPath& path, const QBrush& brush, double width, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPen pen(brush, width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.strokePath(path, pen);
}

// A three-pass box blur of a premultiplied image, in place (the "radius" in its pixels).
void blur(QImage& image, double radius)
{
    const int r = std::max(0, static_cast<int>(std::lround(radius / 1.7)));
    if (r < 1)
        return;
    const int w = image.width(), h = image.height();
    std::vector<quint32> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> quint32& {
                return horizontal ? reinterpret_cast<quint32*>(image.scanLine(l))[i]
                                  : reinterpret_cast<quint32*>(image.scanLine(i))[l];
            };
            for (int i = 0; i < n; ++i)
                line[static_cast<std::size_t>(i)] = at(i);
            int sum[4] = {0, 0, 0, 0};
            const int span = 2 * r + 1;
            for (int k = -r; k <= r; ++k) {
                const quint32 v = line[static_cast<std::size_t>(std::clamp(k, 0, n - 1))];
                for (int c = 0; c < 4; ++c)
                    sum[c] += (v >> (8 * c)) & 0xff;
            }
            for (int i = 0; i < n; ++i) {
                quint32 out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= static_cast<quint32>(sum[c] / span) << (8 * c);
                at(i) = out;
                const quint32 add = line[static_cast<std::size_t>(std::min(i + r + 1, n - 1))];
                const quint32 sub = line[static_cast<std::size_t>(std::max(i - r, 0))];
                for (int c = 0; c < 4; ++c)
                    sum[c] += static_cast<int>((add >> (8 * c)) & 0xff) - static_cast<int>((sub >> (8 * c)) & 0xff);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

} // namespace

AbsorbWindow::AbsorbWindow(TimeSource& time, FrameClock& frames, std::function<SpecSpace()> space,
                           std::optional<EffectCanvas::Mode> mode)
    : m_time(time)
    , m_frames(frames)
    , m_space(std::move(space))
    , m_canvas(mode ? EffectCanvas(
                          [this](QPainter& p) {
                              p.save();
                              p.translate(m_qtRect.topLeft());
                              paintFrame(p, m_qtRect.size(), m_touch, m_t);
                              p.restore();
                          },
                          *mode)
                    : EffectCanvas([this](QPainter& p) {
                          p.save();
                          p.translate(m_qtRect.topLeft());
                          paintFrame(p, m_qtRect.size(), m_touch, m_t);
                          p.restore();
                      }))
{
}

AbsorbWindow::~AbsorbWindow() = default;

void AbsorbWindow::paintFrame(QPainter& painter, QSizeF size, QPointF touch, double t)
{
    const double w = size.width(), h = size.height();
    if (!(w > 0) || !(h > 0))
        return;
    const auto f = AbsorbMotion::frame(t, {touch.x(), touch.y()}, w, h);
    const auto points = AbsorbMotion::waterBlob({touch.x(), touch.y()}, f.radius, f.blobTime);
    const QPainterPath blob = polyline(points, true);
    const double k = f.strength;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), AbsorbMotion::kCornerRadius, AbsorbMotion::kCornerRadius);
    painter.setClipPath(clip, Qt::IntersectClip);

    if (!blob.isEmpty()) {
        // 1. The body.
        QRadialGradient body(touch, std::max(1.0, f.radius));
        body.setColorAt(0, SystemColors::white(0));
        body.setColorAt(1 / 3.0, SystemColors::cyan(0.04));
        body.setColorAt(2 / 3.0, SystemColors::cyan(0.14));
        body.setColorAt(1, SystemColors::blue(0.1));
        painter.fillPath(blob, body);

        // 2, 4, 6 and the two highlights: the blurred strokes, drawn small and scaled up.
        const double reduce = std::min(1.0, AbsorbWindow::kBlurSide / std::max(w, h));
        const QSize small(std::max(1, static_cast<int>(std::ceil(w * reduce))),
                          std::max(1, static_cast<int>(std::ceil(h * reduce))));
        auto blurredLayer = [&](double radius, const std::function<void(QPainter&)>& draw) {
            QImage image(small, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(reduce, reduce);
                draw(p);
            }
            blur(image, radius * reduce);
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, w, h), image);
            painter.restore();
        };
        blurredLayer(7, [&](QPainter& p) {
            p.setOpacity(0.12 * k + 0.2);
            stroke(p, blob, swirl(touch, f.swirlDegrees), 18 * k + 10);
        });
        // 3. The swirl inside, turning the other way.
        painter.save();
        painter.setOpacity(0.03 * k + 0.025);
        painter.fillPath(blob, swirl(touch, -f.swirlDegrees));
        painter.restore();
        // 4. to 8.: thin and soft edges, and the two highlights.
        const QPainterPath high1 = polyline(AbsorbMotion::trim(points, 0.6, 0.71), false);
        const QPainterPath high2 = polyline(AbsorbMotion::trim(points, 0.745, 0.775), false);
        blurredLayer(2.5, [&](QPainter& p) {
            stroke(p, blob, SystemColors::blue(0.3), 2.2);
            stroke(p, blob, SystemColors::white(0.22), 7);
            stroke(p, high1, SystemColors::white(0.9), 4.5, Qt::RoundCap);
            stroke(p, high2, SystemColors::white(0.65), 3, Qt::RoundCap);
        });
        stroke(painter, blob, SystemColors::white(0.75), 1.2);
    }
    // 9. The splash ring.
    if (f.ring && f.ringDiameter > 0) {
        const double r = f.ringDiameter / 2;
        painter.setPen(QPen(SystemColors::white(f.ringOpacity), f.ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(touch, r, r);
    }
    painter.restore();
}

void AbsorbWindow::play(QRectF over, QPointF at, std::function<void()> launch)
{
    finish();
    const SpecSpace space = m_space();
    const QRect rect = space.toQtRounded(over);
    if (rect.isEmpty() || !std::isfinite(at.x()) || !std::isfinite(at.y()))
        return;
    m_qtRect = rect;
    m_touch = QPointF(at.x() - over.left(), over.bottom() - at.y());
    m_t = 0;
    m_launch = std::move(launch);
    m_clock.emplace(m_time.mediaTime());
    m_canvas.show(rect, rect);
    const std::uint64_t generation = ++m_generation;
    m_link = m_frames.subscribe([this, generation](double now) {
        AbsorbWindow* self = this; // the callback may end with its subscription below
        if (!self->m_clock)
            return;
        const auto tick = self->m_clock->tick(now);
        self->m_t = tick.t;
        self->m_canvas.setDrawn(self->m_qtRect);
        if (tick.launch) {
            auto launch = std::move(self->m_launch);
            self->m_launch = nullptr;
            if (launch)
                launch(); // may start another play, which ends this one
        }
        if (tick.finished && self->m_generation == generation)
            self->finish();
    });
}

void AbsorbWindow::finish()
{
    m_link.reset();
    m_launch = nullptr;
    m_clock.reset();
    m_canvas.hide();
}
