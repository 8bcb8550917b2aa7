/*
 * Maps linear progress to eased progress by finding the s at which a cubic Bézier has the wanted x
 * and returning its y. eased picks fixed control points and cubicBezier takes the caller's; both
 * clamp t first.
 */
#include "app/layers/Easing.h"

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
    [[nodiscard]] static double slope(double s, double p1, double p2)
    {
        const double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    }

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
        // Bisection starts again from x with the full range, so a Newton step that left [0, 1] has
        // no effect on it. The 100 rounds bound the loop if rounding keeps the tolerance out of
        // reach.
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

} // namespace

double eased(Timing timing, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (timing) {
    case Timing::Linear:
        return t;
    case Timing::EaseOut:
        return Bezier{0, 0, 0.58, 1}.solve(t);
    case Timing::EaseInOut:
        // Symmetric about the middle: t = 0.5 gives s = 0.5 and returns 0.5.
        return Bezier{0.42, 0, 0.58, 1}.solve(t);
    }
    return t;
}

// x1 and x2 should lie in [0, 1], which keeps x(s) monotonic as solve expects; y1 and y2 may lie
// outside it.
double cubicBezier(double x1, double y1, double x2, double y2, double t)
{
    return Bezier{x1, y1, x2, y2}.solve(std::clamp(t, 0.0, 1.0));
}
