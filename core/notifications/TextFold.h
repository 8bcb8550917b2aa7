#pragma once

#include <string>
#include <string_view>

// Simple Unicode folding for matching titles and phrases written by people.
// Invalid UTF-8 is repaired first, so no input fails here. Thread-safe.
namespace TextFold {

// Each code point mapped to its simple lower-case form.
[[nodiscard]] std::string lowered(std::string_view text);

// Without white space and line breaks (Z categories, U+0009...U+000D, U+0085) at both ends.
[[nodiscard]] std::string trimmed(std::string_view text);

// Whether `text` contains `phrase` when both are lower-cased.
[[nodiscard]] bool containsIgnoringCase(std::string_view text, std::string_view phrase);

} // namespace TextFold
