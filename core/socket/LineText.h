#pragma once

#include <string>
#include <string_view>

// Text of the socket's lines: bytes made into valid UTF-8 and the blanks around them
// cut off. Pure functions, any thread.
namespace LineText {

// `bytes` as UTF-8 with every ill-formed sequence replaced by U+FFFD, one per maximal
// ill-formed subpart (the Unicode substitution practice), so "\xE2\x82" becomes one
// U+FFFD and "\xFF\xFF" two.
[[nodiscard]] std::string repaired(std::string_view bytes);

// Valid UTF-8 without the space separators (general category Zs) and horizontal tabs
// at both ends. Line breaks, the carriage return included, stay.
[[nodiscard]] std::string_view trimmedBlanks(std::string_view text);

// Valid UTF-8 without white space and line breaks at both ends: the separators
// (Zs, Zl, Zp), tab, line feed, vertical tab, form feed, carriage return and next line.
[[nodiscard]] std::string_view trimmedWhitespace(std::string_view text);

} // namespace LineText
