/*
 * Maps whole percents to water tints, and a fill fraction to a surface height counted downwards,
 * so 0.25 gives 75.
 */
#include "core/cards/BubbleWater.h"

#include <algorithm>

namespace BubbleWater {

WaterTint disk(std::int64_t percent)
{
    if (percent >= 95)
        return WaterTint::red;
    if (percent >= 90)
        return WaterTint::deepAmber;
    return WaterTint::amber;
}

WaterTint battery(std::int64_t percent)
{
    return percent <= 20 ? WaterTint::red : WaterTint::green;
}

double surfaceY(double fraction)
{
    // NaN fails the comparison too and counts as empty.
    if (!(fraction >= 0))
        return 100;
    return 100 * (1 - std::min(fraction, 1.0));
}

} // namespace BubbleWater
