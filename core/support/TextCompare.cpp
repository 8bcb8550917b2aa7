#include "support/TextCompare.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace TextCompare {

namespace {

// The text mapped by utf8proc with `options`, or nothing for invalid UTF-8.
std::optional<std::string> mapped(std::string_view text, int options)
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
    if (isAscii(a) && isAscii(b))
        return false;
    const int options = UTF8PROC_STABLE | UTF8PROC_COMPOSE;
    const auto na = mapped(a, options);
    const auto nb = mapped(b, options);
    return na && nb && *na == *nb;
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b)
{
    if (isAscii(a) && isAscii(b))
        return asciiCaseEqual(a, b);
    const int options = UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD;
    const auto fa = mapped(a, options);
    const auto fb = mapped(b, options);
    if (!fa || !fb)
        return asciiCaseEqual(a, b);
    return *fa == *fb;
}

} // namespace TextCompare
