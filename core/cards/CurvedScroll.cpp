/*
 * Splits wheel deltas between the list's offset and the spring at its ends; step() must run after
 * the rows change, since it fits the old offset to the new maximum.
 */
#include "core/cards/CurvedScroll.h"

#include "core/cards/BubbleCurve.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRowGap = 6; // the sheet's gap between measured rows

} // namespace

double CurvedScroll::maxOffset() const
{
    // Once heights are given, count no longer matters here.
    return heights.empty() ? BubbleCurve::maxScroll(count) : BubbleCurve::maxScroll(heights, kRowGap);
}

void CurvedScroll::scroll(double dy)
{
    if (!std::isfinite(dy))
        return;
    const double maximum = maxOffset();
    const double next = offset - dy;
    if (next < 0) {
        offset = 0;
        // From offset 10, a dy of 30 pins the offset at 0 and pushes all 30, not just the excess
        // 20.
        elastic.push(dy);
    } else if (next > maximum) {
        offset = maximum;
        elastic.push(dy);
    } else {
        offset = next;
    }
}

bool CurvedScroll::step(double dt)
{
    offset = std::min(offset, maxOffset());
    return elastic.step(dt);
}
