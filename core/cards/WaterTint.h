#pragma once

#include "core/cards/RGBA.h"

// The colour of a card's water. Its three colours are the reference for every
// water the card view draws.
enum class WaterTint { amber, deepAmber, red, blue, green, teal, none };

// The water just under its surface.
[[nodiscard]] RGBA topOf(WaterTint tint);
// The deep water.
[[nodiscard]] RGBA bottomOf(WaterTint tint);
// The crest line on the surface.
[[nodiscard]] RGBA foamOf(WaterTint tint);
