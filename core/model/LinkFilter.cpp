/*
 * Decides whether a link may be kept by parsing it with uriparser and comparing its scheme with a
 * fixed list; a file URL must also have the right extension. The parsed ranges point into the
 * caller's text, and an accepted link is returned as it came, not normalised.
 */
#include "core/model/LinkFilter.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace LinkFilter {

namespace {

std::string lowered(std::string_view text)
{
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for a negative char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view rangeText(const UriTextRangeA& range)
{
    // uriparser marks an absent part with null pointers.
    if (!range.first || !range.afterLast)
        return {};
    return std::string_view(range.first, static_cast<std::size_t>(range.afterLast - range.first));
}

// The extension of the URL's last path component, percent-decoded; a name that
// only starts with a dot (".eml") has none. A trailing slash is not a component.
std::string pathExtension(const UriUriA& uri)
{
    std::string_view last;
    for (const UriPathSegmentA* segment = uri.pathHead; segment; segment = segment->next)
        if (std::string_view text = rangeText(segment->text); !text.empty())
            last = text;
    std::string name(last);
    if (!name.empty()) {
        // Decoding writes in place, hence the copy in `name`. It turns mail%2Eeml into mail.eml,
        // and the resize cuts off the leftover tail.
        const char* end = uriUnescapeInPlaceExA(name.data(), URI_FALSE, URI_BR_DONT_TOUCH);
        name.resize(static_cast<std::size_t>(end - name.data()));
    }
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

} // namespace

std::optional<std::string> allowedLink(std::string_view text)
{
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPos) != URI_SUCCESS)
        return std::nullopt;

    std::optional<std::string> result;
    // A relative reference has an empty scheme, which matches nothing below and is refused.
    const std::string scheme = lowered(rangeText(uri.scheme));
    static constexpr std::array<std::string_view, 6> kAllowed = {"https", "http", "message", "mailto", "claude", "tg"};
    if (std::find(kAllowed.begin(), kAllowed.end(), scheme) != kAllowed.end())
        result = std::string(text);
    else if (scheme == "file" && lowered(pathExtension(uri)) == "eml")
        result = std::string(text);
    // Frees the path segments the parser allocated, so both outcomes have to reach this line.
    uriFreeUriMembersA(&uri);
    return result;
}

} // namespace LinkFilter
