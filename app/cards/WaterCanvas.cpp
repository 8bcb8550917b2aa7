#include "app/cards/WaterCanvas.h"

#include "core/cards/BubbleWater.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace WaterCanvas {

namespace {

QColor colourOf(const RGBA& c, double opacityFactor = 1)
{
    QColor q(static_cast<int>(c.r), static_cast<int>(c.g), static_cast<int>(c.b));
    q.setAlphaF(static_cast<float>(std::clamp(c.a * opacityFactor, 0.0, 1.0)));
    return q;
}

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

QPainterPath wave(double b, double a)
{
    QPainterPath path;
    path.moveTo(-2, b);
    path.cubicTo(10, b + a, 24, b + a, 38, b);
    path.cubicTo(52, b - a, 64, b - a, 76, b);
    path.cubicTo(88, b + a, 96, b + a, 102, b);
    path.lineTo(102, 102);
    path.lineTo(-2, 102);
    path.closeSubpath();
    return path;
}

struct Speck {
    double k;
    double base;
    double x;
    double radius;
};

constexpr std::array<Speck, 7> kSpecks{{
    {0, 0.25, 26, 0.8},
    {0.137, 0.18, 59, 1.35},
    {0.274, 0.32, 73, 1.9},
    {0.411, 0.41, 48, 0.8},
    {0.548, 0.52, 68, 1.35},
    {0.685, 0.57, 32, 1.9},
    {0.822, 0.61, 87, 0.8},
}};

// The amplitudes of the back and the front wave at the top of their swing.
constexpr double kBackSwell = 3.52;
constexpr double kFrontSwell = 3.2;

// A speck's centre: it sinks slowly below the surface and jumps back every 20 s of phase.
double speckY(const Speck& speck, double s, double f, double t)
{
    const double u = std::fmod(speck.k + t, 1.0);
    return s + 5 + f * (speck.base + 0.12 * u);
}

// The rim arc from a to b degrees (toward +y, which points down) as 25 points on the
// circle of radius 38 about the centre.
QPainterPath rimArc(double a, double b)
{
    QPainterPath path;
    for (int i = 0; i <= 24; ++i) {
        const double angle = (a + (b - a) * i / 24) * std::numbers::pi / 180;
        const QPointF p(50 + 38 * std::cos(angle), 50 + 38 * std::sin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

void strokeArc(QPainter& painter, double a, double b, double alpha, double width)
{
    QPen pen(white(alpha), width);
    pen.setCapStyle(Qt::RoundCap);
    painter.strokePath(rimArc(a, b), pen);
}

} // namespace

void paintGlass(QPainter& painter)
{
    QRadialGradient glass(QPointF(32, 24), 90);
    glass.setColorAt(0, white(0.9));
    glass.setColorAt(0.55, white(0.6));
    glass.setColorAt(1, QColor::fromRgbF(219 / 255.0F, 233 / 255.0F, 1, 0.5F));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glass);
    painter.drawEllipse(QRectF(0, 0, 100, 100));
}

void paintWater(QPainter& painter, const BubbleSpec& spec, double phase)
{
    if (!spec.level)
        return;
    if (!std::isfinite(phase))
        phase = 0;
    const double s = BubbleWater::surfaceY(*spec.level);
    const double w = std::sin(1.6 * phase);
    painter.setPen(Qt::NoPen);

    painter.setBrush(colourOf(foamOf(spec.tint), 0.55));
    painter.drawPath(wave(s - 1.6, kBackSwell * w));

    QLinearGradient front(QPointF(0, s - 3.2), QPointF(0, 102));
    front.setColorAt(0, colourOf(topOf(spec.tint)));
    front.setColorAt(1, colourOf(bottomOf(spec.tint)));
    painter.setBrush(front);
    painter.drawPath(wave(s, -kFrontSwell * w));

    const double t = 0.05 * phase;
    const double f = 92 - s;
    painter.setBrush(white(0.5));
    for (const Speck& speck : kSpecks) {
        const double y = speckY(speck, s, f, t);
        if (y < 98)
            painter.drawEllipse(QPointF(speck.x, y), speck.radius, speck.radius);
    }
}

std::array<long, 8> motionKey(const BubbleSpec& spec, double phase, double pixelsPerUnit, double quantum)
{
    std::array<long, 8> key{};
    if (!spec.level || !(quantum > 0) || !std::isfinite(pixelsPerUnit))
        return key;
    if (!std::isfinite(phase))
        phase = 0;
    const double step = pixelsPerUnit / quantum;
    const auto rounded = [](double v) { return std::isfinite(v) ? std::lround(std::clamp(v, -1e9, 1e9)) : 0L; };
    // The waves swing by at most 3.52 units about their baselines.
    key[0] = rounded(3.52 * std::sin(1.6 * phase) * step);
    const double s = BubbleWater::surfaceY(*spec.level);
    const double f = 92 - s;
    const double t = 0.05 * phase;
    // A speck, a dot of a pixel or two drifting a quarter pixel a second, shows its move
    // only once it has gone a whole pixel.
    const double speckStep = pixelsPerUnit / std::max(quantum, 1.0);
    for (std::size_t i = 0; i < kSpecks.size(); ++i)
        key[i + 1] = rounded(f * 0.12 * std::fmod(kSpecks[i].k + t, 1.0) * speckStep);
    return key;
}

double motionHolds(const BubbleSpec& spec, double phase, double pixelsPerUnit, double quantum)
{
    if (!spec.level || !(quantum > 0) || !std::isfinite(pixelsPerUnit) || !std::isfinite(phase))
        return INFINITY;
    // The key's parts are whole numbers of rounded values; each holds until its value reaches
    // the next half. Found from the same sums motionKey makes, less a margin for the rounding
    // of a phase of some 10^9 radians.
    constexpr double kMargin = 1e-4;
    constexpr double kTurn = 2 * std::numbers::pi;
    const double step = pixelsPerUnit / quantum;
    double holds = INFINITY;

    // The swell, a * sin(1.6 phase): the next angle at which the sine reaches either half
    // around the current whole.
    const double a = 3.52 * step;
    const double angle = 1.6 * phase;
    const double now = angle - kTurn * std::floor(angle / kTurn);
    const double whole = std::round(a * std::sin(angle));
    for (const double edge : {whole - 0.5, whole + 0.5}) {
        if (!(std::fabs(edge) <= std::fabs(a)))
            continue;
        const double base = std::asin(edge / a);
        for (const double at : {base, std::numbers::pi - base}) {
            double ahead = at - now;
            ahead -= kTurn * std::floor(ahead / kTurn);
            if (ahead <= 0)
                ahead += kTurn;
            holds = std::min(holds, ahead / 1.6);
        }
    }

    // Each speck, g * fmod(k + 0.05 phase, 1): straight on to the next half, with a jump where
    // the remainder wraps (at 1, or for a phase before 2001 where it climbs to 0).
    const double f = 92 - BubbleWater::surfaceY(*spec.level);
    const double g = f * 0.12 * pixelsPerUnit / std::max(quantum, 1.0);
    const double t = 0.05 * phase;
    // Under half a step from end to end (the surface near the bottom) they never change.
    if (std::fabs(g) >= 0.5) {
        for (const Speck& speck : kSpecks) {
            const double u = std::fmod(speck.k + t, 1.0);
            const double edge = std::round(g * u) + (g > 0 ? 0.5 : -0.5);
            const double until = std::min(u < 0 ? -u : 1 - u, edge / g - u);
            holds = std::min(holds, std::max(0.0, until) / 0.05);
        }
    }
    return std::max(0.0, holds - kMargin);
}

std::array<Rows, 8> motionRows(const BubbleSpec& spec, double phase)
{
    std::array<Rows, 8> rows{};
    if (!spec.level)
        return rows;
    if (!std::isfinite(phase))
        phase = 0;
    const double s = BubbleWater::surfaceY(*spec.level);
    // A wave of amplitude a swings its curve at most 0.75 a about its baseline (the peak of a
    // cubic whose two controls stand a off). Above the back wave's highest reach nothing is
    // drawn, below the front wave's lowest both waves cover every pixel whatever the phase.
    rows[0] = std::pair(s - 1.6 - 0.75 * kBackSwell, s + 0.75 * kFrontSwell);
    const double t = 0.05 * phase;
    const double f = 92 - s;
    for (std::size_t i = 0; i < kSpecks.size(); ++i) {
        const Speck& speck = kSpecks[i];
        const double y = speckY(speck, s, f, t);
        if (y < 98)
            rows[i + 1] = std::pair(y - speck.radius, y + speck.radius);
    }
    return rows;
}

void paintOverlay(QPainter& painter, const BubbleSpec& spec)
{
    if (spec.kind == BubbleKind::claude) {
        QPen ring(QColor(217, 116, 63), 4.6);
        ring.setCapStyle(Qt::RoundCap);
        ring.setJoinStyle(Qt::MiterJoin);
        ring.setMiterLimit(10);
        // Qt counts dash lengths in pen widths.
        ring.setDashPattern({0.4 / 4.6, 8.6 / 4.6});
        ring.setDashOffset(0);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(8, 8, 84, 84));
    }

    painter.save();
    painter.translate(30, 17);
    painter.rotate(-24);
    painter.translate(-30, -17);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.55));
    painter.drawEllipse(QRectF(15, 10, 30, 14));
    painter.restore();

    QRadialGradient shade(QPointF(50, 50), 50);
    shade.setColorAt(0.8, QColor::fromRgbF(42 / 255.0F, 111 / 255.0F, 200 / 255.0F, 0));
    shade.setColorAt(1, QColor::fromRgbF(42 / 255.0F, 111 / 255.0F, 200 / 255.0F, 0.16F));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(QRectF(0, 0, 100, 100));

    painter.setPen(QPen(white(0.85), 1.1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(0.7, 0.7, 98.6, 98.6));

    strokeArc(painter, -154.8, -105.1, 0.95, 2.2);
    strokeArc(painter, 29.1, 67.2, 0.5, 1.6);
}

} // namespace WaterCanvas
