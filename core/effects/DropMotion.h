#pragma once

#include "core/support/OrbPoint.h"

// The drop's motion as pure functions of time: its growth out of the orb, the spring that
// makes it trail the pointer and stretch along its motion, the shrink when it dries, and the
// arc it flies into the orb. Points are in the bottom-left space (y up); angles are radians
// from +x toward +y. The drawing lives in DropletWindow (app/effects). No state, any thread.
namespace DropMotion {

inline constexpr double kSize = 56;                 // diameter, points
inline constexpr double kGrowSeconds = 0.35;
inline constexpr double kGrowFrom = 0.2;
inline constexpr double kShrinkSeconds = 0.25;
inline constexpr double kShrinkTo = 0.01;
inline constexpr double kHideAfterDry = 0.3;
inline constexpr double kMaxStep = 1.0 / 30;
inline constexpr double kStiffness = 520;           // per second squared
inline constexpr double kDamping = 28.27635054245862; // 2 × 0.62 × √520, per second
inline constexpr double kStretchSpeed = 1600;       // points per second for a stretch of 1
inline constexpr double kMaxStretch = 0.55;
inline constexpr double kTurnSpeed = 40;            // below this speed the direction is kept
inline constexpr double kFlySeconds = 0.45;
inline constexpr double kArcHeight = 90;
inline constexpr double kFlyStretch = 0.2;
inline constexpr double kFlyShrink = 0.55;

// The scale `elapsed` seconds into a growth that started at `from`: a quick rise with one
// small overshoot, exactly 1 from 0.35 s on.
[[nodiscard]] double growScale(double from, double elapsed);
// The scale `elapsed` seconds into a shrink that started at `from`: accelerating toward
// 0.01, reached at 0.25 s.
[[nodiscard]] double shrinkScale(double from, double elapsed);
// The step of one frame: the time since the last one, at most 1/30 s and never negative,
// so a stalled frame never throws the spring far.
[[nodiscard]] double frameStep(double last, double now);

struct Follow {
    OrbPoint position;
    OrbPoint velocity;
    double angle = 0;
    double stretch = 0;
    friend bool operator==(const Follow&, const Follow&) = default;
};
// One step of the spring toward the pointer (semi-implicit Euler): the stretch follows the
// speed up to 0.55, the direction only above 40 points per second.
[[nodiscard]] Follow follow(Follow state, OrbPoint pointer, double dt);

struct Flight {
    OrbPoint position;
    double angle = 0;
    double scale = 1;
    bool done = false;
};
// Where the drop is `elapsed` seconds into its flight from `a` to `b`: on a quadratic arc
// rising 90 points above the higher end, eased, shrinking to 0.45; done at 0.45 s.
[[nodiscard]] Flight flight(OrbPoint a, OrbPoint b, double elapsed);

// The drop's linear map in its own y-up space: lengthened by 1 + stretch along `angle`,
// narrowed by 1 − 0.45 × stretch across it, then scaled uniformly. Row-major 2×2, mapping
// (x, y) to (m11 x + m12 y, m21 x + m22 y).
struct Linear {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
};
[[nodiscard]] Linear transform(double angle, double stretch, double scale);

} // namespace DropMotion
