#pragma once

#include "core/cards/WaterTint.h"

#include <cstdint>

// How a card's water is coloured and how high it stands.
namespace BubbleWater {

// A volume's fill: red from 95 %, deep amber from 90 %, amber below.
[[nodiscard]] WaterTint disk(std::int64_t percent);

// A battery's charge: red at 20 % or less, green above.
[[nodiscard]] WaterTint battery(std::int64_t percent);

// Height of the water surface in a 100-unit square whose y grows downward:
// 100 (1 - min(fraction, 1)); 100, no water, for a negative or NaN fraction.
[[nodiscard]] double surfaceY(double fraction);

} // namespace BubbleWater
