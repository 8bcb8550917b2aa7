/*
 * Turns a clock reading into the value a property has at that moment. valueAt divides the elapsed
 * time by the duration, keeps the fraction of the running cycle, paces it through eased, then
 * picks one keyframe or blends two neighbours. isFinished decides when values stop. Nothing is
 * stored between calls, so times may be asked for in any order.
 */
#include "app/layers/Animation.h"

#include <algorithm>
#include <cmath>

namespace {

// The cubic Bézier through (0, 0), (x1, y1), (x2, y2), (1, 1), as CSS and the layer
// model's timing functions define it.
struct Bezier {
    double x1, y1, x2, y2;

    [[nodiscard]] static double component(double s, double p1, double p2)
    {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    }
    // Derivative of component with respect to s, the divisor of solve's Newton step.
    [[nodiscard]] static double slope(double s, double p1, double p2)
    {
        const double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    }

    // Finds the s at which the curve's x equals the input and returns y there. For ease-out at x =
    // 0.5 the first pass has x(0.5) = 0.3425 and slope 1.185, so s moves to about 0.633.
    [[nodiscard]] double solve(double x) const
    {
        // Newton from x itself, then bisection if it strays (x(s) is monotonic here).
        double s = x;
        for (int i = 0; i < 8; ++i) {
            const double error = component(s, x1, x2) - x;
            if (std::abs(error) < 1e-14)
                return component(s, y1, y2);
            const double d = slope(s, x1, x2);
            if (std::abs(d) < 1e-12)
                break;
            s -= error / d;
            if (s < 0 || s > 1)
                break;
        }
        double lo = 0, hi = 1;
        s = x;
        for (int i = 0; i < 100; ++i) {
            const double value = component(s, x1, x2);
            if (std::abs(value - x) < 1e-15)
                break;
            (value < x ? lo : hi) = s;
            s = (lo + hi) / 2;
        }
        return component(s, y1, y2);
    }
};

AnimationValue blend(const AnimationValue& a, const AnimationValue& b, double t)
{
    // Mixed types hold a until t reaches 1. Past this check both sides have the same type, so the
    // std::get calls on b cannot throw.
    if (a.index() != b.index())
        return t < 1 ? a : b;
    if (const auto* x = std::get_if<double>(&a))
        return *x + (std::get<double>(b) - *x) * t;
    if (const auto* p = std::get_if<QPointF>(&a))
        return *p + (std::get<QPointF>(b) - *p) * t;
    if (const auto* m = std::get_if<Mat4>(&a))
        return lerp(*m, std::get<Mat4>(b), t);
    return t < 1 ? a : b; // images do not blend
}

} // namespace

double eased(Timing timing, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (timing) {
    case Timing::Linear:
        return t;
    case Timing::EaseOut:
        return Bezier{0, 0, 0.58, 1}.solve(t);
    }
    return t;
}

Animation Animation::basic(LayerProperty property, AnimationValue from, AnimationValue to, double beginTime,
                           double duration, Timing timing)
{
    Animation a;
    a.property = property;
    a.values = {std::move(from), std::move(to)};
    a.beginTime = beginTime;
    a.duration = duration;
    a.timing = timing;
    return a;
}

Animation Animation::keyframes(LayerProperty property, std::vector<AnimationValue> values, double beginTime,
                               double duration, KeyframeMode mode)
{
    Animation a;
    a.property = property;
    a.values = std::move(values);
    a.beginTime = beginTime;
    a.duration = duration;
    // Images cannot be mixed by blend, so the caller's mode is overridden for them.
    a.mode = property == LayerProperty::Contents ? KeyframeMode::Discrete : mode;
    return a;
}

bool Animation::isFinished(double now) const
{
    // Written as a negation so that a NaN duration counts as finished too.
    if (!(duration > 0) || values.empty())
        return true;
    if (std::isinf(repeatCount))
        return false;
    // The end itself is finished: begin 10, duration 2 and one repeat give 1 >= 1 at time 12.
    // Before the begin the quotient is negative, so a pending animation is not finished.
    return (now - beginTime) / duration >= std::max(repeatCount, 0.0);
}

std::optional<AnimationValue> Animation::valueAt(double now) const
{
    if (values.empty() || !(duration > 0) || !std::isfinite(now) || now < beginTime || isFinished(now))
        return std::nullopt;
    const double cycles = (now - beginTime) / duration;
    // A whole number of cycles starts the next one, so a loop whose first and last values
    // agree repeats without a visible seam.
    const double local = eased(timing, cycles - std::floor(cycles));
    const auto n = values.size();
    if (n == 1)
        return values.front();
    if (mode == KeyframeMode::Discrete) {
        // Four values at local 0.5 give index 2; the cap covers a local that rounds up to 1.
        const auto i = std::min(n - 1, static_cast<std::size_t>(std::floor(local * static_cast<double>(n))));
        return values[i];
    }
    const double position = local * static_cast<double>(n - 1);
    // Three values at local 0.75 give position 1.5, halfway between values 1 and 2. The cap keeps
    // i + 1 in range when position reaches n - 1.
    const auto i = std::min(n - 2, static_cast<std::size_t>(std::floor(position)));
    return blend(values[i], values[i + 1], position - static_cast<double>(i));
}
