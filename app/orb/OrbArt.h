#pragma once

#include "app/orb/OrbLayers.h"

// The pictures the orb draws on the desktop: each app's icon from its desktop entry and
// the icon theme (AppIcons: a placeholder for an unknown ID, never nothing), rendered for
// a 61.2-point square at the window's scale, and the hub's "drop" symbol in white.
// Main thread only (icon lookups).
namespace OrbArt {

[[nodiscard]] OrbLayers::Art desktop();

} // namespace OrbArt
