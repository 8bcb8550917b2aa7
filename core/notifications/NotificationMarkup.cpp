/*
 * Turns notification markup into plain text in one pass from left to right. plainText looks for
 * tags and, at each one, decodes the text gathered since the last tag, then adds what the tag
 * itself stands for. Tags are recognised in the raw input, before entities are decoded, so an
 * escaped "&lt;b&gt;" ends as the visible text "<b>" and is not taken out. The helpers work on
 * views into the caller's markup and return nothing when the input does not match, which leaves
 * those characters as text.
 */
#include "core/notifications/NotificationMarkup.h"

#include <cstdint>
#include <optional>

namespace NotificationMarkup {

namespace {

// Plain ASCII ranges, independent of the locale. Bytes of a multi-byte UTF-8 character match none
// of them, whether char is signed or not.
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
}

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, which is enough for the names compared here: "IMG" equals "img".
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowered(a[i]) != lowered(b[i]))
            return false;
    return true;
}

// Writes one to four bytes and checks nothing itself: entity has already refused zero, surrogates
// and values above 0x10FFFF. For example 0x2026 takes the three-byte branch and gives E2 80 A6.
void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The entity at the start of `text` ("&...;"): its text and its length, or nothing
// when it is none that markup knows (it then stays as written).
std::optional<std::pair<std::string, std::size_t>> entity(std::string_view text)
{
    constexpr std::size_t kLongest = 12; // "&#x0010FFFF;"
    // Looking at no more than kLongest characters keeps each "&" cheap, however far away the next
    // semicolon is. A position below 2 means "&;", so past this check the name has at least one
    // character and name[0] can be read.
    const std::size_t semicolon = text.substr(0, kLongest).find(';');
    if (semicolon == std::string_view::npos || semicolon < 2)
        return std::nullopt;
    const std::string_view name = text.substr(1, semicolon - 1);
    const std::size_t length = semicolon + 1;
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"},
    };
    for (const auto& [known, value] : kNamed)
        if (name == known)
            return std::pair {std::string(value), length};
    if (name[0] != '#' || name.size() < 2)
        return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    // "&#x26;" has the name "#x26" and the digits "26", giving 2 * 16 + 6 = 38, an "&", with
    // length 6. "&#38;" gives the same character through base 10.
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t cp = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        // Checked after each digit, so cp is at most 0x10FFFF before the next multiplication and
        // cannot overflow 32 bits, even with leading zeros.
        if (cp > 0x10FFFF)
            return std::nullopt;
    }
    // No NUL, no lone surrogate: both would make the text something else than UTF-8.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    std::string out;
    appendUtf8(out, cp);
    return std::pair {out, length};
}

// Decoded output is not scanned again: "&amp;lt;" becomes "&lt;", not "<". An "&" that starts no
// known entity is copied as an ordinary character.
std::string decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            if (const auto e = entity(text.substr(i))) {
                out += e->first;
                i += e->second;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// The views point into the text given to tag and are valid only as long as it is. length counts
// from the "<" through the ">", so "<br/>" has the name "br", the attributes "/" and length 5.
struct Tag {
    std::string_view name;
    std::string_view attributes;
    std::size_t length = 0;
};

// The tag at the start of `text` ("<b>", "</a>", "<img src='x'/>"), or nothing when
// the "<" opens none: no name, or no ">" before the text ends.
std::optional<Tag> tag(std::string_view text)
{
    // The caller has already found the "<" at index 0.
    std::size_t i = 1;
    if (i < text.size() && text[i] == '/')
        ++i;
    const std::size_t nameStart = i;
    if (i >= text.size() || !isNameStart(text[i]))
        return std::nullopt;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    const std::string_view name = text.substr(nameStart, i - nameStart);
    // The name must end at a delimiter, so "<b.c>" stays text. When the text ends right after the
    // name, the loop below does not run and the result is nothing.
    if (i < text.size() && text[i] != '>' && text[i] != '/' && text[i] != ' ' && text[i] != '\t' && text[i] != '\n'
        && text[i] != '\r')
        return std::nullopt;
    const std::size_t attributesStart = i;
    char quote = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A '<' ends the search even inside quotes (markup allows none there), so
        // every '<' of a text is looked past at most once: linear, however hostile.
        if (c == '<')
            return std::nullopt;
        // Inside quotes a ">" is part of the value, so <img alt='a>b'> is one tag. Only the quote
        // character that opened the value closes it.
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return Tag {name, text.substr(attributesStart, i - attributesStart), i + 1};
        }
    }
    return std::nullopt;
}

// The value of the attribute `wanted` in a tag's attribute text, entities decoded.
std::optional<std::string> attribute(std::string_view attributes, std::string_view wanted)
{
    std::size_t i = 0;
    while (i < attributes.size()) {
        while (i < attributes.size() && !isNameStart(attributes[i]))
            ++i;
        const std::size_t start = i;
        while (i < attributes.size() && isNameChar(attributes[i]))
            ++i;
        const std::string_view name = attributes.substr(start, i - start);
        while (i < attributes.size() && attributes[i] == ' ')
            ++i;
        // An attribute without "=" has no value. The scan goes on from the next name, and i has
        // already moved past this one, so the loop advances.
        if (i >= attributes.size() || attributes[i] != '=')
            continue;
        ++i;
        while (i < attributes.size() && attributes[i] == ' ')
            ++i;
        std::string_view value;
        if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
            const char quote = attributes[i++];
            // Without a closing quote the value runs to the end. i may then be one past the size,
            // which the bounds checks of the loops allow for.
            const std::size_t end = std::min(attributes.find(quote, i), attributes.size());
            value = attributes.substr(i, end - i);
            i = end + 1;
        } else {
            const std::size_t start2 = i;
            while (i < attributes.size() && attributes[i] != ' ' && attributes[i] != '/')
                ++i;
            value = attributes.substr(start2, i - start2);
        }
        // Compared only after the value has been consumed, so text inside another value is not
        // taken for an attribute: title="alt=x" alt="y" gives "y" for "alt". The first match wins.
        if (equalsIgnoringCase(name, wanted))
            return decoded(value);
    }
    return std::nullopt;
}

} // namespace

std::string plainText(std::string_view markup)
{
    std::string out;
    out.reserve(markup.size());
    std::size_t textStart = 0;
    // textStart marks the first character not yet written. A "<" that opens no tag stays in the
    // pending stretch, so "a < b <b>c</b>" gives "a < b c".
    const auto flushText = [&](std::size_t end) { out += decoded(markup.substr(textStart, end - textStart)); };
    for (std::size_t i = 0; i < markup.size();) {
        if (markup[i] != '<') {
            ++i;
            continue;
        }
        const auto t = tag(markup.substr(i));
        if (!t) {
            ++i;
            continue;
        }
        flushText(i);
        // Index i + 1 exists, because a recognised tag has at least a name character and a ">"
        // after its "<".
        const bool closing = markup[i + 1] == '/';
        if (!closing && equalsIgnoringCase(t->name, "img"))
            out += attribute(t->attributes, "alt").value_or("");
        else if (equalsIgnoringCase(t->name, "br"))
            out.push_back('\n');
        i += t->length;
        textStart = i;
    }
    flushText(markup.size());
    return out;
}

} // namespace NotificationMarkup
