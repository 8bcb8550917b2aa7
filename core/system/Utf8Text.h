#pragma once

#include <string>
#include <string_view>
#include <vector>

// The few Unicode operations the system rules need on names from the system
// (device names, file operation kinds). Bytes that are not valid UTF-8 pass
// through unchanged, one byte at a time, so no input can make these fail.
namespace Utf8Text {

// Simple per-character lower and upper case mapping.
[[nodiscard]] std::string lowered(std::string_view text);
[[nodiscard]] std::string uppered(std::string_view text);

// `text` without the space separators (Zs) and tabs at either end; line breaks stay.
[[nodiscard]] std::string trimmedSpaces(std::string_view text);

// The grapheme clusters of `text`, in order.
[[nodiscard]] std::vector<std::string> graphemes(std::string_view text);

// A cluster that changes when lower-cased but not when upper-cased ("A", "É").
[[nodiscard]] bool isUppercase(std::string_view cluster);

} // namespace Utf8Text
