#include "core/support/Utf8.h"

#include <utf8proc.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace Utf8 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What a lead byte promises: how many continuation bytes follow and the range the
// first of them must fall in (the later ones are always 0x80...0xBF). The narrow
// ranges rule out overlong forms, surrogates and code points above U+10FFFF.
struct Lead {
    int continuations = 0; // 0: the byte cannot start a sequence
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

Lead leadOf(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {1, 0x80, 0xBF};
    if (byte == 0xE0)
        return {2, 0xA0, 0xBF};
    if (byte == 0xED)
        return {2, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {2, 0x80, 0xBF};
    if (byte == 0xF0)
        return {3, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {3, 0x80, 0xBF};
    if (byte == 0xF4)
        return {3, 0x80, 0x8F};
    return {};
}

void append(std::string& out, utf8proc_int32_t codepoint)
{
    utf8proc_uint8_t buffer[4];
    const auto n = utf8proc_encode_char(codepoint, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

template <typename Map>
std::string mapped(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Step step = decodeAt(text, pos);
        if (step.codepoint == kInvalid)
            out.push_back(text[pos]);
        else
            append(out, map(step.codepoint));
        pos += step.length;
    }
    return out;
}

// Scans forward, so a byte that is not UTF-8 is met on its own and never taken
// for the tail of a sequence decoded backwards.
template <typename Blank>
std::string_view trimmed(std::string_view text, Blank isBlank)
{
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last character that is not blank
    bool seenContent = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const Step step = decodeAt(text, pos);
        if (step.codepoint == kInvalid || !isBlank(step.codepoint)) {
            if (!seenContent)
                begin = pos;
            seenContent = true;
            end = pos + step.length;
        }
        pos += step.length;
    }
    return seenContent ? text.substr(begin, end - begin) : std::string_view();
}

bool isCategory(utf8proc_int32_t codepoint, std::initializer_list<utf8proc_category_t> categories)
{
    const auto category = utf8proc_category(codepoint);
    for (const auto c : categories)
        if (category == c)
            return true;
    return false;
}

// The text mapped by utf8proc with `options`, or nothing for invalid UTF-8.
std::optional<std::string> utf8procMapped(std::string_view text, int options)
{
    utf8proc_uint8_t* out = nullptr;
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                     static_cast<utf8proc_ssize_t>(text.size()), &out,
                                     static_cast<utf8proc_option_t>(options));
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(out, &std::free);
    if (length < 0 || !out)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

} // namespace

std::string cut(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

std::string repaired(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        // Copy a run of ASCII in one go; most text is mostly ASCII.
        std::size_t ascii = i;
        while (ascii < size && static_cast<unsigned char>(bytes[ascii]) < 0x80)
            ++ascii;
        out.append(bytes.substr(i, ascii - i));
        i = ascii;
        if (i == size)
            break;

        Lead lead = leadOf(static_cast<unsigned char>(bytes[i]));
        if (lead.continuations == 0) {
            out.append(kReplacement);
            ++i;
            continue;
        }
        // The maximal subpart: the lead and as many continuation bytes as still
        // fit a well-formed sequence. A byte that does not fit starts afresh.
        std::size_t end = i + 1;
        int found = 0;
        while (found < lead.continuations && end < size) {
            const auto byte = static_cast<unsigned char>(bytes[end]);
            if (byte < lead.low || byte > lead.high)
                break;
            ++end;
            ++found;
            lead.low = 0x80;
            lead.high = 0xBF;
        }
        if (found == lead.continuations)
            out.append(bytes.substr(i, end - i));
        else
            out.append(kReplacement);
        i = end;
    }
    return out;
}

Step decodeAt(std::string_view text, std::size_t pos)
{
    utf8proc_int32_t codepoint = kInvalid;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
    const auto n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &codepoint);
    if (n <= 0 || codepoint < 0)
        return {kInvalid, 1};
    return {codepoint, static_cast<std::size_t>(n)};
}

std::string lowered(std::string_view text)
{
    return mapped(text, utf8proc_tolower);
}

std::string uppered(std::string_view text)
{
    return mapped(text, utf8proc_toupper);
}

bool containsIgnoringCase(std::string_view text, std::string_view phrase)
{
    return lowered(repaired(text)).find(lowered(repaired(phrase))) != std::string::npos;
}

std::string_view trimmedSpaces(std::string_view text)
{
    // Every request line passes here. An ASCII byte is always a character of its
    // own, whatever comes before it, so where the text starts and ends with ASCII
    // after its ASCII blanks, those decide alone.
    const auto isAsciiBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    while (begin < text.size() && isAsciiBlank(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && isAsciiBlank(text[end - 1]))
        --end;
    if (begin == end)
        return {};
    if (static_cast<unsigned char>(text[begin]) < 0x80 && static_cast<unsigned char>(text[end - 1]) < 0x80)
        return text.substr(begin, end - begin);
    return trimmed(text, [](utf8proc_int32_t codepoint) {
        return codepoint == '\t' || isCategory(codepoint, {UTF8PROC_CATEGORY_ZS});
    });
}

std::string_view trimmedWhitespace(std::string_view text)
{
    return trimmed(text, [](utf8proc_int32_t codepoint) {
        if ((codepoint >= 0x09 && codepoint <= 0x0D) || codepoint == 0x85)
            return true;
        return isCategory(codepoint, {UTF8PROC_CATEGORY_ZS, UTF8PROC_CATEGORY_ZL, UTF8PROC_CATEGORY_ZP});
    });
}

std::vector<std::string> graphemes(std::string_view text)
{
    std::vector<std::string> clusters;
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = kInvalid;
    for (std::size_t pos = 0; pos < text.size();) {
        const Step step = decodeAt(text, pos);
        bool breaks = true;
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
    return lowered(cluster) != cluster && uppered(cluster) == cluster;
}

std::optional<std::string> composed(std::string_view text)
{
    return utf8procMapped(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

std::optional<std::string> caseFolded(std::string_view text)
{
    return utf8procMapped(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
}

} // namespace Utf8
