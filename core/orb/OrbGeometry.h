#pragma once

#include "core/orb/OrbLayout.h"

// The orb's square and its unit, the one source of these numbers for every layer, view and
// rule that places something on the orb. Orb units have their origin at the centre, x to
// the right and y growing downward on screen; the square is measured in points from its
// top-left corner. Plain constants; any thread.
namespace OrbGeometry {

// The orb's square, points a side, and its centre in it.
inline constexpr double kSize = 112.2;
inline constexpr double kCentre = kSize / 2; // 56.1
// Points per orb unit.
inline constexpr double kPointsPerUnit = 0.85;
// The hub: its radius in orb units and in points (the 27.2-point disc).
inline constexpr double kHubRadius = OrbLayout::hubRadius;
inline constexpr double kHubRadiusPoints = kHubRadius * kPointsPerUnit; // 13.6
// The ring the icons rest on, orb units.
inline constexpr double kRingRadius = 38;

} // namespace OrbGeometry
