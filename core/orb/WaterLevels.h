#pragma once

#include <array>

// The agitation levels that get a baked loop of water pictures (rest, open sheet, drop),
// and the rules that pick one and turn the speck rings. Pure; any thread.
namespace WaterLevels {

inline constexpr std::array<double, 3> kLevels { 0.16, 0.45, 1.0 };
// The three speck rings as ranges of the radius fraction.
inline constexpr std::array<std::array<double, 2>, 3> kBands { { { 0, 0.4 }, { 0.4, 0.67 }, { 0.67, 1 } } };

// The level nearest to an agitation, distances compared as computed; an exact tie goes to
// the lower level. A value that is not a number picks the first level.
[[nodiscard]] double nearest(double agitation);
// The index of `nearest` in kLevels.
[[nodiscard]] int nearestIndex(double agitation);

// How fast a speck ring at `ringRadius` of a water of `radius` turns relative to the
// water's angle: 1.15 at the middle, 0.7 at the rim.
[[nodiscard]] double ringSpeed(double ringRadius, double radius);

} // namespace WaterLevels
