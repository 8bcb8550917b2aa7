/*
 * Computes the drop's scale, position and direction from times and points passed in. The spring's
 * state lives with the caller, who feeds each Follow back into follow with a dt such as frameStep
 * returns; flight instead depends on elapsed time alone.
 */
#include "core/effects/DropMotion.h"

#include <algorithm>
#include <cmath>

namespace DropMotion {

double growScale(double from, double elapsed)
{
    const double u = std::clamp(elapsed / kGrowSeconds, 0.0, 1.0);
    // The decaying cosine has not fully died out at u = 1, so the end is set to exactly 1.
    if (!(u < 1))
        return 1;
    return from + (1 - from) * (1 - std::cos(9 * u) * std::exp(-7 * u));
}

double shrinkScale(double from, double elapsed)
{
    const double u = std::clamp(elapsed / kShrinkSeconds, 0.0, 1.0);
    return from + (kShrinkTo - from) * u * u;
}

double frameStep(double last, double now)
{
    const double dt = now - last;
    if (!(dt > 0))
        return 0;
    return std::min(dt, kMaxStep);
}

Follow follow(Follow s, OrbPoint pointer, double dt)
{
    // Velocity is updated first and the position then uses the new value; swapping the two steps
    // would make the spring less stable.
    s.velocity = s.velocity + (kStiffness * (pointer - s.position) - kDamping * s.velocity) * dt;
    s.position = s.position + s.velocity * dt;
    const double speed = s.velocity.length();
    s.stretch = std::min(speed / kStretchSpeed, kMaxStretch);
    if (speed > kTurnSpeed)
        s.angle = std::atan2(s.velocity.y, s.velocity.x);
    return s;
}

Flight flight(OrbPoint a, OrbPoint b, double elapsed)
{
    const double u = std::clamp(elapsed / kFlySeconds, 0.0, 1.0);
    const double h = u * u * (3 - 2 * u);
    // This is the curve's control point, not its peak: between ends of equal height the arc rises
    // only 45 points.
    const OrbPoint c {(a.x + b.x) / 2, std::max(a.y, b.y) + kArcHeight};
    Flight f;
    f.position = (1 - h) * (1 - h) * a + 2 * h * (1 - h) * c + h * h * b;
    const OrbPoint tangent = 2 * (1 - h) * (c - a) + 2 * h * (b - c);
    f.angle = std::atan2(tangent.y, tangent.x);
    f.scale = 1 - kFlyShrink * h;
    f.done = !(u < 1);
    return f;
}

Linear transform(double angle, double stretch, double scale)
{
    // R(angle) · diag(1 + s, 1 − 0.45 s) · R(−angle), then the uniform scale.
    const double c = std::cos(angle);
    const double n = std::sin(angle);
    const double along = 1 + stretch;
    const double across = 1 - 0.45 * stretch;
    Linear m;
    // At angle 0, stretch 0.55 and scale 1 this gives m11 = 1.55 and m22 = 0.7525.
    m.m11 = scale * (along * c * c + across * n * n);
    m.m12 = scale * (along - across) * c * n;
    m.m21 = m.m12;
    m.m22 = scale * (along * n * n + across * c * c);
    return m;
}

} // namespace DropMotion
