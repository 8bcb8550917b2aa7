/*
 * Folds text in two stages: Utf8Repair makes it valid, then scalars() splits it into code points
 * that remember their byte ranges. trimmed() uses those ranges to cut the repaired text, while
 * lowered() encodes each code point anew. containsIgnoringCase() is a plain byte search over two
 * lowered strings.
 */
#include "notifications/TextFold.h"

#include "notifications/Utf8Repair.h"

#include <utf8proc.h>

#include <vector>

namespace {

struct Scalar {
    utf8proc_int32_t codepoint;
    std::size_t begin;
    std::size_t end;
};

std::vector<Scalar> scalars(const std::string& valid)
{
    std::vector<Scalar> out;
    const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(valid.data());
    const auto size = static_cast<utf8proc_ssize_t>(valid.size());
    utf8proc_ssize_t i = 0;
    while (i < size) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(data + i, size - i, &cp);
        // A step of at least one byte keeps the loop moving even if decoding fails.
        if (n <= 0) {
            n = 1;
            cp = 0xFFFD;
        }
        out.push_back({cp, static_cast<std::size_t>(i), static_cast<std::size_t>(i + n)});
        i += n;
    }
    return out;
}

bool isSpace(utf8proc_int32_t cp)
{
    // These are control characters (category Cc), so the Z categories tested below would miss
    // them.
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85)
        return true;
    const auto category = utf8proc_category(cp);
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

} // namespace

namespace TextFold {

std::string lowered(std::string_view text)
{
    const std::string valid = Utf8Repair::repaired(text);
    std::string out;
    out.reserve(valid.size());
    for (const auto& s : scalars(valid)) {
        utf8proc_uint8_t buffer[4];
        // The byte length may change: U+023A takes 2 bytes, its lower case U+2C65 takes 3. Offsets
        // in the lowered text therefore do not fit the original.
        const auto n = utf8proc_encode_char(utf8proc_tolower(s.codepoint), buffer);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    return out;
}

std::string trimmed(std::string_view text)
{
    const std::string valid = Utf8Repair::repaired(text);
    const auto all = scalars(valid);
    std::size_t first = 0;
    std::size_t last = all.size();
    while (first < last && isSpace(all[first].codepoint))
        ++first;
    while (last > first && isSpace(all[last - 1].codepoint))
        --last;
    // Blank or empty text leaves no code point to index below. Otherwise "  a b " gives first 2
    // and last 5, so bytes 2 to 4, "a b", remain.
    if (first == last)
        return {};
    return valid.substr(all[first].begin, all[last - 1].end - all[first].begin);
}

bool containsIgnoringCase(std::string_view text, std::string_view phrase)
{
    // An empty phrase is found in every text, so a caller that wants no match for it must test
    // first.
    return lowered(text).find(lowered(phrase)) != std::string::npos;
}

} // namespace TextFold
