#include "app/orb/WaterPictures.h"

#include "core/orb/OrbLayout.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace WaterPictures {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kThird = kPi / 3; // every speed is a whole multiple: the loop closes

struct Wave {
    int color;
    double amplitude; // a
    double speed;     // b
    double cycles;    // c
    double phase;     // d
};
constexpr Wave kWaves[] = {
    { 0, 1.25, 0.55, 1.3, 0 },
    { 1, 1.0, 1.1, 2.0, 2.0 },
    { 2, 0.75, 1.55, 2.6, 4.0 },
};

double roundedSpeed(double speed)
{
    return std::max(1.0, std::round(speed / kThird)) * kThird;
}

double hash(double v)
{
    const double s = std::sin(v) * 43758.5453;
    return s - std::floor(s);
}

bool usable(QSizeF size, double scale)
{
    return size.width() > 1 && size.height() > 1 && std::isfinite(size.width()) && std::isfinite(size.height())
        && scale > 0 && std::isfinite(scale);
}

QImage canvas(QSizeF size, double scale)
{
    QImage image(static_cast<int>(std::ceil(size.width() * scale)), static_cast<int>(std::ceil(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    return image;
}

QSizeF inner(QSizeF size)
{
    return { size.width() - 2 * kInset, size.height() - 2 * kInset };
}

// Cuts a picture to the water's circle. Everything the stack draws turns about the circle's
// centre, so pictures cut once stay inside it, and a frame needs no clip to the circle:
// QPainter counts every softened pixel of such a clip's edge as a span of its own, enough to
// hand even the orb's small fills to its thread pool.
void cutToCircle(QImage& image, QSizeF size)
{
    if (image.isNull())
        return;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(-1, -1), size + QSizeF(2, 2)));
    outside.addEllipse(QRectF(kInset, kInset, size.width() - 2 * kInset,
                              size.height() - 2 * kInset));
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(outside, Qt::black);
}

// A transparent picture of `size` at `scale`, painted by `paint` with antialiasing in the
// inner square's coordinates (origin at the inset) and cut to the water's circle; empty for
// an unusable size or scale.
template <typename Paint>
QImage picture(QSizeF size, double scale, Paint paint)
{
    if (!usable(size, scale))
        return {};
    QImage image = canvas(size, scale);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(kInset, kInset);
        paint(p, inner(size));
    }
    // Here rather than where the pictures are shown: a level's 72 frames are baked off the
    // main thread, and this keeps their cut there too.
    cutToCircle(image, size);
    return image;
}

} // namespace

std::array<QColor, 3> waveColors()
{
    // The system cyan and blue of the light appearance.
    QColor cyan30(50, 173, 230);
    cyan30.setAlphaF(0.30f);
    QColor cyan55(50, 173, 230);
    cyan55.setAlphaF(0.55f);
    QColor blue45(0, 122, 255);
    blue45.setAlphaF(0.45f);
    return { cyan30, cyan55, blue45 };
}

double surface(double innerHeight, double t)
{
    return (1 - OrbLayout::waterFull) * innerHeight + 1.6 * std::sin(t * kThird) + 0.8 * std::sin(t * 2 * kThird + 1);
}

QImage frame(double level, QSizeF size, double scale, double t)
{
    return picture(size, scale, [&](QPainter& p, QSizeF in) {
        const double w = in.width();
        const double h = in.height();
        const double amplitude = 6 * level + 3.2;
        const double y0 = surface(h, t);
        const auto colors = waveColors();
        p.setPen(Qt::NoPen);
        for (const Wave& wave : kWaves) {
            const double w1 = roundedSpeed((level + 1) * wave.speed);
            const double w2 = roundedSpeed(1.4 * wave.speed);
            QPainterPath path;
            path.moveTo(0, h);
            for (double x = 0; x <= w; x += 2) {
                const double u = 2 * kPi * wave.cycles * x / w;
                path.lineTo(x, y0 + amplitude * wave.amplitude
                                   * (std::sin(w1 * t + u + wave.phase) + 0.25 * std::sin(2.3 * u - w2 * t + wave.phase)));
            }
            path.lineTo(w, h);
            path.closeSubpath();
            p.fillPath(path, colors[static_cast<std::size_t>(wave.color)]);
        }
        for (int i = 0; i < 6; ++i) {
            const double wa = roundedSpeed((1 + 0.2 * i) * 0.17);
            const double wb = roundedSpeed((1 + 0.3 * i) * 0.21);
            const double cx = 0.5 * w + 0.32 * w * std::sin(1.7 * i + wb * t);
            const double cy = 0.1 * h + 0.9 * h * (0.45 + 0.35 * std::sin(2.3 * i + wa * t));
            const double q = 9 + 6 * std::sin(t * kThird + i);
            QColor light(Qt::white);
            light.setAlphaF(static_cast<float>(std::clamp(0.055 + 0.03 * std::sin(1.3 * i + t * kThird), 0.0, 1.0)));
            p.setBrush(light);
            p.drawEllipse(QPointF(cx, cy), 1.4 * q, q);
        }
    });
}

std::vector<QImage> bake(double level, QSizeF size, double scale)
{
    std::vector<QImage> frames;
    if (!usable(size, scale))
        return frames;
    frames.reserve(kFrames);
    for (int k = 0; k < kFrames; ++k)
        frames.push_back(frame(level, size, scale, k / kFrameRate));
    return frames;
}

QImage specks(QSizeF size, double scale, double lo, double hi)
{
    return picture(size, scale, [&](QPainter& p, QSizeF in) {
        const double radius = std::min(in.width(), in.height()) / 2;
        const QPointF c(in.width() / 2, in.height() / 2);
        for (int i = 0; i < 18; ++i) {
            const double f = 0.2 + 0.72 * hash(12.9898 * i);
            if (f < lo || f > hi)
                continue;
            const double r = f * radius;
            const double theta = 2 * kPi * hash(78.233 * i);
            const double span = 0.35 + 0.4 * hash(4.1414 * i);
            QPainterPath arc;
            for (int k = 0; k <= 6; ++k) {
                const double a = theta + span * k / 6;
                const QPointF point = c + QPointF(r * std::cos(a), r * std::sin(a));
                if (k == 0)
                    arc.moveTo(point);
                else
                    arc.lineTo(point);
            }
            QColor ink(Qt::white);
            ink.setAlphaF(static_cast<float>(0.1 + 0.1 * hash(9.19 * i)));
            // Butt ends and mitred corners, as the arcs were designed (Qt's default is square ends).
            QPen pen(ink, 0.9 + 0.8 * hash(2.71 * i), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            p.strokePath(arc, pen);
        }
        p.setPen(Qt::NoPen);
        for (int i = 40; i <= 83; ++i) {
            const double f = 0.14 + 0.8 * hash(12.9898 * i);
            if (f < lo || f > hi)
                continue;
            const double r = f * radius;
            const double theta = 2 * kPi * hash(78.233 * i);
            const double e = 1.1 + 1.9 * hash(4.1414 * i);
            QColor ink(Qt::white);
            ink.setAlphaF(static_cast<float>(0.18 + 0.28 * hash(9.19 * i)));
            p.setBrush(ink);
            p.drawEllipse(c + QPointF(r * std::cos(theta), r * std::sin(theta)), e / 2, e / 2);
        }
    });
}

QImage top(QSizeF size, double scale)
{
    return picture(size, scale, [](QPainter& p, QSizeF in) {
        const double w = in.width();
        const double h = in.height();
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, w, h));
        p.setClipPath(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 153));
        p.drawEllipse(QRectF(0.2 * w, 0.1 * h, 0.3 * w, 0.13 * h));
        QRadialGradient rim(QPointF(0.42 * w, 0.36 * h), 74.052);
        rim.setColorAt(0, QColor(0, 0, 0, 0));
        rim.setColorAt(0.5, QColor(0, 0, 0, 0));
        rim.setColorAt(1, QColor(0, 0, 0, 41)); // 16 %
        p.fillRect(QRectF(0, 0, w, h), rim);
    });
}

} // namespace WaterPictures
