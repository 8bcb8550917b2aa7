#pragma once

#include <string_view>

// String comparisons that follow Unicode rather than bytes. Both read UTF-8; text
// that is not valid UTF-8 is compared byte for byte (ASCII letters folded for the
// case-insensitive one), so outside input never fails here. Thread-safe.
namespace TextCompare {

// Equal as text: canonically equivalent ("é" precomposed equals "e" + U+0301).
[[nodiscard]] bool canonicalEqual(std::string_view a, std::string_view b);

// Equal without regard to case: full Unicode case folding of the canonical forms
// ("STRASSE" equals "straße", "COM.Example" equals "com.example").
[[nodiscard]] bool caseInsensitiveEqual(std::string_view a, std::string_view b);

} // namespace TextCompare
