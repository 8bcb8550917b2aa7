#include "core/cards/BubbleCurve.h"

#include <algorithm>
#include <cmath>

namespace BubbleCurve {

namespace {

// Clamp that sends a NaN to the low end instead of passing it through.
double clamped(double x, double lo, double hi)
{
    if (!(x >= lo))
        return lo;
    return std::min(x, hi);
}

} // namespace

Row row(double dy)
{
    // These constants shape the drum by eye; they are deliberately not derived from
    // the layout constants above.
    const double t = dy < 0 ? (-58 - dy) / 26 : (dy - 96) / 22;
    const double m = std::min(std::fabs(dy) / 120, 1.0);
    Row r;
    r.dy = dy;
    r.opacity = clamped(1 - t, 0, 1);
    r.scale = 1 - 0.42 * (m * m);
    r.tilt = clamped(dy / 120 * 50, -55, 55);
    return r;
}

Row rowAtCentre(double centre, double scroll, double stretch)
{
    return row(centre + kTop - scroll + stretch - kRadius);
}

Row rowAtIndex(int index, double scroll, double stretch)
{
    // 97 is the first row's centre: top, padding and half a row.
    return row(kRowStep * index + 97 - scroll + stretch - kRadius);
}

std::vector<double> centres(std::span<const double> heights, double gap)
{
    std::vector<double> result;
    result.reserve(heights.size());
    double y = kPaddingTop;
    for (double h : heights) {
        result.push_back(h * 0.5 + y);
        y = y + (gap + h);
    }
    return result;
}

double maxScroll(std::span<const double> heights, double gap)
{
    if (heights.empty())
        return 0;
    double sum = 0;
    for (double h : heights)
        sum += h;
    const double n = static_cast<double>(heights.size());
    const double result = gap * (n - 1) + (sum + (kPaddingTop + kPaddingBottom)) - kViewport;
    return result >= 0 ? result : 0;
}

double maxScroll(int count)
{
    const double n = count;
    const double gap = kRowStep - kRowHeight;
    const double result = gap * std::max(n - 1, 0.0) + (kRowHeight * n + (kPaddingTop + kPaddingBottom)) - kViewport;
    return result >= 0 ? result : 0;
}

} // namespace BubbleCurve
