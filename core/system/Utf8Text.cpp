/*
 * Walks UTF-8 text one code point at a time to change case, trim blanks and split grapheme
 * clusters. The loops advance by the length decodeAt returns, which is at least 1 even for a bad
 * byte, so they always end and invalid bytes are carried over as they are.
 */
#include "system/Utf8Text.h"

#include <utf8proc.h>

namespace Utf8Text {

namespace {

constexpr utf8proc_int32_t kInvalid = -1;

// Decodes the character at `pos`; an invalid sequence counts as one byte.
struct Step {
    utf8proc_int32_t codepoint;
    size_t length;
};

Step decodeAt(std::string_view text, size_t pos)
{
    utf8proc_int32_t cp = kInvalid;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
    // The remaining length is passed along so that a sequence cut off at the end of the view is
    // not read past it.
    const auto n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0 || cp < 0)
        return {kInvalid, 1};
    return {cp, static_cast<size_t>(n)};
}

void append(std::string& out, utf8proc_int32_t cp)
{
    // Four bytes hold the longest UTF-8 form of a code point.
    utf8proc_uint8_t buffer[4];
    const auto n = utf8proc_encode_char(cp, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

template <typename Map>
std::string mapped(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const auto step = decodeAt(text, pos);
        if (step.codepoint == kInvalid)
            out.push_back(text[pos]);
        else
            append(out, map(step.codepoint));
        pos += step.length;
    }
    return out;
}

bool isBlank(utf8proc_int32_t cp)
{
    // An invalid byte is not blank, so it counts as content and stops the trimming.
    return cp == '\t' || (cp != kInvalid && utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS);
}

} // namespace

std::string lowered(std::string_view text)
{
    return mapped(text, utf8proc_tolower);
}

std::string uppered(std::string_view text)
{
    return mapped(text, utf8proc_toupper);
}

std::string trimmedSpaces(std::string_view text)
{
    // One forward pass is enough: for " a b ", begin becomes 1 at the "a" and end moves to 4 after
    // the "b", leaving "a b" with its inner space.
    size_t begin = 0;
    size_t end = 0; // one past the last character that is not blank
    bool seenContent = false;
    for (size_t pos = 0; pos < text.size();) {
        const auto step = decodeAt(text, pos);
        if (!isBlank(step.codepoint)) {
            if (!seenContent)
                begin = pos;
            seenContent = true;
            end = pos + step.length;
        }
        pos += step.length;
    }
    return seenContent ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::vector<std::string> graphemes(std::string_view text)
{
    std::vector<std::string> clusters;
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = kInvalid;
    for (size_t pos = 0; pos < text.size();) {
        const auto step = decodeAt(text, pos);
        bool breaks = true;
        // The state carries context from pair to pair, so that four regional indicators in a row
        // split into two flags. The empty test also makes sure a cluster exists before back() is
        // used.
        if (clusters.empty() || previous == kInvalid || step.codepoint == kInvalid)
            state = 0; // a fresh start: nothing before can join this character
        else
            breaks = utf8proc_grapheme_break_stateful(previous, step.codepoint, &state);
        if (breaks)
            clusters.emplace_back();
        clusters.back().append(text.substr(pos, step.length));
        previous = step.codepoint;
        pos += step.length;
    }
    return clusters;
}

bool isUppercase(std::string_view cluster)
{
    // Both tests are needed: a digit is unchanged by either mapping and fails the first, while a
    // titlecase letter such as "ǅ" changes under both and fails the second.
    return lowered(cluster) != cluster && uppered(cluster) == cluster;
}

} // namespace Utf8Text
