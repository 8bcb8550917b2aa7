#pragma once

#include "core/support/OrbPoint.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Geometry of the ring of icons and the seeded, deterministic noise that gives each
// watched app's icon its own motion: drift about its home, a wobble, and now and then a
// dive through the hub. Everything is a pure function of its arguments, with no random
// number generator: the same identifier at the same simulated time moves the same way in
// every run, live or recorded. Allocation-free; any thread.
//
// Angles are radians from +x toward +y (clockwise on screen, -pi/2 is the top); rotation
// is counted in slots, one slot being one icon's share of the ring.
namespace OrbLayout {

inline constexpr double hubRadius = 16;
inline constexpr double hubDepth = 0.5;
inline constexpr double hubBand = 0.2;
inline constexpr double waterFull = 0.9;

struct Drift {
    double x = 0;
    double y = 0;
    double tilt = 0; // degrees, independent of the amplitude
};

struct Dive {
    double amount = 0; // 0 ... 1
    bool front = true; // in front of the hub, else behind it
};

// 64-bit FNV-1a of the identifier's bytes (UTF-8 as given).
[[nodiscard]] std::uint64_t seed(std::string_view bundleID);

// Wave k (0 ... 6) of a seed at time t: a sine with a seeded frequency and phase.
[[nodiscard]] double wave(std::uint64_t seed, int k, double time);

[[nodiscard]] Drift drift(std::uint64_t seed, double time, double amplitude);
// drift's x and y alone (waves 0-2 and 3-5), for callers that need no more.
[[nodiscard]] double driftX(std::uint64_t seed, double time, double amplitude);
[[nodiscard]] double driftY(std::uint64_t seed, double time, double amplitude);

// Negative and non-finite times count as 0.
[[nodiscard]] Dive dive(std::uint64_t seed, double time);

// The icon at the top for a rotation; none without icons. A non-finite rotation counts
// as 0.
[[nodiscard]] std::optional<int> topIndex(int count, double rotation);

// The slot angle: slot i of n at (i - r) * 2pi / n - pi/2, where r is the rotation except
// that a single icon always sits at the top; -pi/2 without icons.
[[nodiscard]] double slotAngle(int index, int count, double rotation);

// Like the slot angle but without the single-icon rule.
[[nodiscard]] double angle(int index, int count, double rotation);
[[nodiscard]] OrbPoint offset(int index, int count, double rotation, double radius);
[[nodiscard]] double prominence(double angle);
[[nodiscard]] double snapped(double value); // halves away from zero
[[nodiscard]] double rotationDelta(double scroll, double pointsPerIcon);
[[nodiscard]] std::optional<int> hit(OrbPoint point, int count, double rotation, double radius,
                                     double iconRadius);
[[nodiscard]] double nearestRotation(double to, int count, double from);

} // namespace OrbLayout
