#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Unicode operations the core needs on UTF-8 text, in one place. None of them
// throws or fails on outside input. Unless a function says otherwise, a byte that
// does not belong to a well-formed sequence passes through unchanged, as a
// character of its own that maps to itself, is not blank and forms a grapheme
// cluster alone; callers that want such bytes replaced call `repaired` first.
// Thread-safe: no shared state.
namespace Utf8 {

// `bytes` made valid UTF-8: every ill-formed sequence replaced by U+FFFD, one per
// maximal ill-formed subpart (the Unicode substitution practice, as in the WHATWG
// decoder), so "\xE2\x82" becomes one U+FFFD, "\xE0\x80" and "\xFF\xFF" two each.
// Well-formed text comes back byte for byte.
[[nodiscard]] std::string repaired(std::string_view bytes);

// `text` cut to at most `limit` bytes at the start of a UTF-8 sequence, so that valid
// text stays valid; text within the limit comes back as it is.
[[nodiscard]] std::string cut(std::string_view text, std::size_t limit);

// One step of decoding: the code point at a position and the number of bytes it
// takes; a byte that does not start a well-formed sequence gives kInvalid and 1.
inline constexpr std::int32_t kInvalid = -1;
struct Step {
    std::int32_t codepoint = kInvalid;
    std::size_t length = 1;
};
[[nodiscard]] Step decodeAt(std::string_view text, std::size_t pos);

// Each code point mapped to its simple (one to one) lower or upper case form.
[[nodiscard]] std::string lowered(std::string_view text);
[[nodiscard]] std::string uppered(std::string_view text);

// Whether `text` contains `phrase` once both are repaired and lower-cased.
[[nodiscard]] bool containsIgnoringCase(std::string_view text, std::string_view phrase);

// `text` without the space separators (Zs) and horizontal tabs at either end; line
// breaks stay. A view into `text`.
[[nodiscard]] std::string_view trimmedSpaces(std::string_view text);

// `text` without white space and line breaks at either end: the separators (Zs, Zl,
// Zp), tab, line feed, vertical tab, form feed, carriage return and next line
// (U+0085). A view into `text`.
[[nodiscard]] std::string_view trimmedWhitespace(std::string_view text);

// The extended grapheme clusters of `text`, in order.
[[nodiscard]] std::vector<std::string> graphemes(std::string_view text);

// A cluster that changes when lower-cased but not when upper-cased ("A", "É").
[[nodiscard]] bool isUppercase(std::string_view cluster);

// The canonical composition (NFC) of `text`, and its full case folding after
// composition; nothing when `text` is not valid UTF-8.
[[nodiscard]] std::optional<std::string> composed(std::string_view text);
[[nodiscard]] std::optional<std::string> caseFolded(std::string_view text);

} // namespace Utf8
