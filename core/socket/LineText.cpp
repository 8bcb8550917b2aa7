/*
 * Turns raw bytes into valid UTF-8 and cuts unwanted characters off both ends of such text. Repair
 * has to come first, since trimming finds character boundaries from the lead and continuation
 * bytes. Both trimming functions share one loop and differ only in the predicate that says which
 * code points to drop. Repair builds a new string, while trimming returns a view into the caller's
 * text, which must outlive it.
 */
#include "socket/LineText.h"

#include <utf8proc.h>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Code point of the valid UTF-8 sequence at `text[i]`, with its length.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

Decoded decodeAt(std::string_view text, std::size_t i)
{
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i);
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (n <= 0)
        return {0xFFFD, 1}; // cannot happen on repaired text; never loop forever
    return {static_cast<char32_t>(cp), static_cast<std::size_t>(n)};
}

// Needs non-empty text, since size() - 1 would wrap around on an empty one. Steps back over bytes
// of the form 10xxxxxx: for "a\xC2\xA0" it goes from index 2 to the lead byte at 1.
std::size_t startOfLast(std::string_view text)
{
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

template <typename Predicate>
std::string_view trimmed(std::string_view text, Predicate drop)
{
    while (!text.empty()) {
        const auto d = decodeAt(text, 0);
        if (!drop(d.codePoint))
            break;
        text.remove_prefix(d.length);
    }
    while (!text.empty()) {
        const auto start = startOfLast(text);
        const auto d = decodeAt(text, start);
        if (!drop(d.codePoint))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

bool isCategory(char32_t cp, utf8proc_category_t category)
{
    return utf8proc_category(static_cast<utf8proc_int32_t>(cp)) == category;
}

} // namespace

namespace LineText {

std::string repaired(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Copy the ASCII run in one go; lines are mostly ASCII.
        std::size_t j = i;
        while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80)
            ++j;
        out.append(bytes.data() + i, j - i);
        i = j;
        if (i >= n)
            break;

        const auto lead = static_cast<unsigned char>(bytes[i]);
        int need = 0;
        // Limits for the second byte only, reset once it is accepted. Some leads narrow them to
        // shut out overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4), so ED
        // A0 already fails at A0.
        unsigned char lo = 0x80, hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead == 0xE0) {
            need = 2;
            lo = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            need = 2;
        } else if (lead == 0xED) {
            need = 2;
            hi = 0x9F;
        } else if (lead == 0xF0) {
            need = 3;
            lo = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            need = 3;
        } else if (lead == 0xF4) {
            need = 3;
            hi = 0x8F;
        } else {
            // A stray continuation byte, C0, C1 or F5 to FF can start no sequence, so each is
            // replaced alone.
            out.append(kReplacement);
            ++i;
            continue;
        }
        std::size_t k = i + 1;
        int got = 0;
        while (got < need && k < n) {
            const auto c = static_cast<unsigned char>(bytes[k]);
            if (c < lo || c > hi)
                break;
            ++k;
            ++got;
            lo = 0x80;
            hi = 0xBF;
        }
        if (got == need)
            out.append(bytes.data() + i, k - i);
        else
            out.append(kReplacement);
        // A byte that broke the sequence is not consumed but looked at again as a possible start:
        // E2 82 41 gives U+FFFD and then "A".
        i = k;
    }
    return out;
}

std::string_view trimmedBlanks(std::string_view text)
{
    return trimmed(text, [](char32_t cp) {
        if (cp == U'\t' || cp == U' ')
            return true;
        return cp >= 0x80 && isCategory(cp, UTF8PROC_CATEGORY_ZS);
    });
}

std::string_view trimmedWhitespace(std::string_view text)
{
    return trimmed(text, [](char32_t cp) {
        switch (cp) {
        case U' ':
        case U'\t':
        case U'\n':
        case 0x0B:
        case 0x0C:
        case U'\r':
        // U+0085 is in the control category, so the separator tests below would miss it.
        case 0x85:
            return true;
        default:
            break;
        }
        if (cp < 0x80)
            return false;
        return isCategory(cp, UTF8PROC_CATEGORY_ZS) || isCategory(cp, UTF8PROC_CATEGORY_ZL)
            || isCategory(cp, UTF8PROC_CATEGORY_ZP);
    });
}

} // namespace LineText
