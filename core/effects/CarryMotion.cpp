/*
 * Maps elapsed time to a clamped progress, which the other functions turn into scales and
 * opacities without clamping it again.
 */
#include "core/effects/CarryMotion.h"

#include <algorithm>

namespace CarryMotion {

double progress(double elapsed, double duration)
{
    // A zero, negative or NaN duration counts as already finished, which also avoids the division.
    if (!(duration > 0))
        return 1;
    const double t = elapsed / duration;
    if (!(t > 0))
        return 0;
    return std::min(t, 1.0);
}

double popScale(double t)
{
    return kPopFrom + (kPopTo - kPopFrom) * t;
}

double dimOpacity(bool outside)
{
    return outside ? kOutsideOpacity : 1.0;
}

double removedScale(double from, double t)
{
    return from * (1 - t * t) + 0.01;
}

double removedOpacity(double t)
{
    return kOutsideOpacity * (1 - t);
}

double returnedScale(double from, double t)
{
    return from + (kReturnScale - from) * t;
}

double returnedOpacity(double t)
{
    return 1 - t;
}

} // namespace CarryMotion
