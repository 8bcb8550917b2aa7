#pragma once

#include <string>

// Short English texts for durations on cards and message rows. Pure; any
// double is accepted: negative values and not-a-number count as 0, values too
// large for a 64-bit count of seconds are clamped to it.
namespace Format {

// "mm:ss" below an hour, else "h:mm:ss" (hours not wrapped at 24).
[[nodiscard]] std::string clock(double seconds);
// "42 s left", "1 min 1 s left", "11 min left", "1 h 1 min left".
[[nodiscard]] std::string left(double seconds);
// "42 s", "2 min", "2 h". (`short` is a C++ keyword, hence the name.)
[[nodiscard]] std::string shortText(double seconds);
// Age of a past event: "now", "3 min", "2 h", "1 d"; negative ages read as 0.
[[nodiscard]] std::string ago(double seconds);

} // namespace Format
