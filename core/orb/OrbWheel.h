#pragma once

#include "core/support/OrbPoint.h"

// A wheel or trackpad scroll over the orb in orb units. Pure; any thread.
namespace OrbWheel {

// The scroll's deltas in orb units: a wheel's lines count 8 points each, a trackpad's
// points count as they are; the device's direction is undone unless the user's scrolling
// is inverted ("natural").
[[nodiscard]] OrbPoint delta(OrbPoint deltas, bool precise, bool inverted);
// Where over the orb, from a point of its square with the bottom-left origin, in orb
// units (y down).
[[nodiscard]] OrbPoint at(OrbPoint bottomLeftLocal);

} // namespace OrbWheel
