/*
 * Finds the icon under a point in one pass, keeping the best candidate so far together with its
 * drawing order and distance.
 */
#include "core/orb/IconHit.h"

#include "core/orb/OrbGeometry.h"

#include <cmath>

namespace IconHit {

std::optional<std::size_t> pick(std::span<const Candidate> candidates, OrbPoint centre, OrbPoint point, double within)
{
    std::optional<std::size_t> best;
    double bestZ = 0;
    double bestDistance = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        // Shown positions are brought into orb units first, as the point and the reach are given
        // in them.
        const double d = std::hypot((c.shown.x - centre.x) / OrbGeometry::kPointsPerUnit - point.x,
                                  (c.shown.y - centre.y) / OrbGeometry::kPointsPerUnit - point.y);
        if (!(d <= within)) // also NaN
            continue;
        // Strict comparisons let the earlier candidate win a full tie. Distance counts only at
        // equal zPosition: within reach, order 2 at 0.3 beats order 1 at 0.1.
        if (!best || c.zPosition > bestZ || (c.zPosition == bestZ && d < bestDistance)) {
            best = i;
            bestZ = c.zPosition;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace IconHit
