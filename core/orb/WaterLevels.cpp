/*
 * Picks the baked level closest to an agitation and derives a speck ring's speed from its radius.
 */
#include "core/orb/WaterLevels.h"

#include <algorithm>
#include <cmath>

namespace WaterLevels {

int nearestIndex(double agitation)
{
    if (std::isnan(agitation))
        return 0;
    int best = 0;
    double bestDistance = std::abs(agitation - kLevels[0]);
    for (int i = 1; i < static_cast<int>(kLevels.size()); ++i) {
        const double d = std::abs(agitation - kLevels[static_cast<std::size_t>(i)]);
        // Strictly less, so a tie keeps the lower level. 0.3 lies 0.14 from 0.16 and 0.15 from
        // 0.45 and gives index 0.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

double nearest(double agitation)
{
    return kLevels[static_cast<std::size_t>(nearestIndex(agitation))];
}

double ringSpeed(double ringRadius, double radius)
{
    // Halfway out gives 0.925; beyond the rim it stays at 0.7.
    return 1.15 - 0.45 * std::min(1.0, ringRadius / radius);
}

} // namespace WaterLevels
