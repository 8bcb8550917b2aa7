#pragma once

// The used fraction above which a volume gets a disk card, as given by the
// environment variable SORVANE_DISK_THRESHOLD. The wiring reads the variable
// and hands its value here; everything else is this pure function.
namespace DiskThreshold {

inline constexpr double kDefault = 0.8;

// The threshold for the variable's value (null when the variable is missing).
// The whole value must be a decimal number, optionally signed, optionally with
// an exponent ("0.9", "-1", "5e-1", ".5"); anything else, blanks around it, "inf"
// and "nan" included, gives kDefault. The number is not limited to any range:
// 0 shows a card for every volume holding data, 1 or more never shows one. A
// number too large for a double reads as infinite, one too small as zero.
[[nodiscard]] double parse(const char* value);

} // namespace DiskThreshold
