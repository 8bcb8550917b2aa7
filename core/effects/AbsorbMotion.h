#pragma once

#include "core/support/OrbPoint.h"

#include <vector>

// The absorb effect's numbers for one moment t (seconds, 0 to 1) over a rectangle of size
// W × H touched at p (top-left origin, y down): how far the water has spread and drawn back,
// the splash ring, the swirl; its clock with the one launch at 0.82 s; and the wobbling
// outline all water layers share. The drawing lives in AbsorbWindow (app/effects).
// No state outside `Clock`, any thread.
namespace AbsorbMotion {

inline constexpr double kSeconds = 1;
inline constexpr double kLaunchAt = 0.82;
inline constexpr double kCornerRadius = 14;
inline constexpr int kBlobSegments = 120;

[[nodiscard]] double smootherstep(double x);

struct Frame {
    double grow = 0;     // e1: 0 → 1 by 0.56 s
    double pull = 0;     // e2: 0 → 1 from 0.6 s to 1 s
    double swell = 1;    // the 3 % bulge between 0.42 s and 0.68 s
    double strength = 0; // k = (1 − pull) × grow
    double reach = 0;    // D: from p to the farthest corner
    double radius = 0;   // R: the blob's radius
    double blobTime = 0; // the outline's wobble clock, 3t
    OrbPoint gradientCentre; // p as fractions of the size
    double swirlDegrees = 0;
    // The splash ring, only while `ring` (the first 0.3125 s).
    bool ring = false;
    double ringDiameter = 0;
    double ringOpacity = 0;
    double ringWidth = 0;
};
[[nodiscard]] Frame frame(double t, OrbPoint p, double width, double height);

// The effect's clock: `t` from the start time, the launch once at or after 0.82 s, the end
// at 1 s. A frame that arrives only after 1 s launches and ends at once.
class Clock {
public:
    explicit Clock(double start) : m_start(start) {}
    struct Tick {
        double t = 0;
        bool launch = false;
        bool finished = false;
    };
    [[nodiscard]] Tick tick(double now);
    [[nodiscard]] bool launched() const { return m_launched; }

private:
    double m_start;
    bool m_launched = false;
};

// The wobbling closed outline: 121 points from θ = 0 round to θ = 2π (the last equal to the
// first); none when the radius is at most 0.5 or not a number.
[[nodiscard]] std::vector<OrbPoint> waterBlob(OrbPoint centre, double radius, double time);

// The part of a polyline between two fractions of its length (0 ≤ from ≤ to ≤ 1).
[[nodiscard]] std::vector<OrbPoint> trim(const std::vector<OrbPoint>& points, double from, double to);

} // namespace AbsorbMotion
