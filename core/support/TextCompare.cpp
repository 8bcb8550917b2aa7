/*
 * Both comparisons settle plain ASCII on the bytes and go to Utf8 for normalised copies only when
 * either side has other bytes.
 */
#include "core/support/TextCompare.h"

#include "core/support/Utf8.h"

namespace TextCompare {

namespace {

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool asciiCaseEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

} // namespace

bool canonicalEqual(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // ASCII text is already in composed form, so different bytes mean different text.
    if (isAscii(a) && isAscii(b))
        return false;
    const auto na = Utf8::composed(a);
    const auto nb = Utf8::composed(b);
    // Invalid UTF-8 gives no composed form; the bytes already differ, so the answer is false.
    return na && nb && *na == *nb;
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b)
{
    if (isAscii(a) && isAscii(b))
        return asciiCaseEqual(a, b);
    const auto fa = Utf8::caseFolded(a);
    const auto fb = Utf8::caseFolded(b);
    // One invalid side is enough to drop both to ASCII folding.
    if (!fa || !fb)
        return asciiCaseEqual(a, b);
    return *fa == *fb;
}

} // namespace TextCompare
