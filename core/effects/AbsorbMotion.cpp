/*
 * Turns an elapsed time and a touched point into plain drawing numbers. Clock::tick clamps the
 * caller's time to the effect's span, and its t is the kind of value frame expects; the frame's
 * radius and blobTime have the shape waterBlob takes, and trim cuts a piece out of any polyline.
 * Only Clock keeps state between calls.
 */
#include "core/effects/AbsorbMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AbsorbMotion {

namespace {

double clamp01(double x)
{
    // The negated test also sends NaN to 0, which x <= 0 would let through.
    if (!(x > 0))
        return 0;
    return std::min(x, 1.0);
}

} // namespace

double smootherstep(double x)
{
    // Does not clamp, so callers pass 0 to 1; 0.5 gives 0.125 × (0.5 × −12 + 10) = 0.5.
    return x * x * x * (x * (6 * x - 15) + 10);
}

Frame frame(double t, OrbPoint p, double width, double height)
{
    Frame f;
    f.grow = smootherstep(clamp01(t / 0.56));
    f.pull = smootherstep(clamp01((t - 0.6) / 0.4));
    const double a = (t - 0.42) / 0.26;
    f.swell = a <= 0 ? 1 : 1 + 0.03 * std::sin(std::min(a, 1.0) * std::numbers::pi);
    f.strength = (1 - f.pull) * f.grow;
    const OrbPoint corners[] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
    for (const OrbPoint c : corners)
        f.reach = std::max(f.reach, (c - p).length());
    // Growth ends before the pull starts, so the radius runs from 5 to 1.02 × reach, just past the
    // farthest corner, and then down to 4 as the pull's weight takes over.
    f.radius = 4 * f.pull + (5 + (1.02 * f.reach - 5) * f.grow) * f.swell * (1 - f.pull);
    f.blobTime = 3 * t;
    // A side of 1 or less is divided as 1, which avoids dividing by zero.
    f.gradientCentre = {p.x / (width <= 1 ? 1 : width), p.y / (height <= 1 ? 1 : height)};
    f.swirlDegrees = 150 * t;
    const double u = 3.2 * t;
    f.ring = u < 1;
    if (f.ring) {
        f.ringDiameter = f.reach * std::max(u, 0.0);
        f.ringOpacity = 0.5 * (1 - u);
        f.ringWidth = 2 * (1 - u) + 0.5;
    }
    return f;
}

Clock::Tick Clock::tick(double now)
{
    Tick tick;
    tick.t = std::clamp(now - m_start, 0.0, kSeconds);
    // std::clamp passes NaN through, so it is replaced here before the comparisons below.
    if (std::isnan(now))
        tick.t = 0;
    if (!m_launched && tick.t >= kLaunchAt) {
        m_launched = true;
        tick.launch = true;
    }
    tick.finished = tick.t >= kSeconds;
    return tick;
}

std::vector<OrbPoint> waterBlob(OrbPoint centre, double radius, double time)
{
    std::vector<OrbPoint> points;
    if (!(radius > 0.5))
        return points;
    points.reserve(kBlobSegments + 1);
    for (int i = 0; i <= kBlobSegments; ++i) {
        const double theta = static_cast<double>(i) / kBlobSegments * 2 * std::numbers::pi;
        // Whole multiples of theta make the outline meet itself at 2π; the three waves together
        // move r by at most 6.1 %.
        const double r = radius
            * (1 + 0.03 * std::sin(3 * theta + 1.7 * time) + 0.02 * std::sin(5 * theta - 2.3 * time)
               + 0.011 * std::sin(8 * theta + 3.1 * time));
        points.push_back({centre.x + r * std::cos(theta), centre.y + r * std::sin(theta)});
    }
    return points;
}

std::vector<OrbPoint> trim(const std::vector<OrbPoint>& points, double from, double to)
{
    std::vector<OrbPoint> out;
    if (points.size() < 2)
        return out;
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += (points[i] - points[i - 1]).length();
    if (!(total > 0))
        return out;
    const double start = clamp01(from) * total;
    const double end = clamp01(to) * total;
    if (!(end > start))
        return out;
    double walked = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const OrbPoint a = points[i - 1];
        const OrbPoint b = points[i];
        const double len = (b - a).length();
        const double next = walked + len;
        // Zero-length segments are skipped because len is a divisor below. For (0,0), (10,0),
        // (10,10) cut from 0.25 to 0.75, start is 5 and end 15, giving (5,0), (10,0), (10,5).
        if (len > 0 && next >= start && walked <= end) {
            const double s = std::max(start, walked);
            const double e = std::min(end, next);
            const OrbPoint ps = a + (b - a) * ((s - walked) / len);
            const OrbPoint pe = a + (b - a) * ((e - walked) / len);
            if (out.empty())
                out.push_back(ps);
            out.push_back(pe);
        }
        walked = next;
        if (walked > end)
            break;
    }
    return out;
}

} // namespace AbsorbMotion
