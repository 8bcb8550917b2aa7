/*
 * Cleans device names in one pass over the code points, holding back blanks until a visible
 * character follows, and picks the first usable candidate for a USB device.
 */
#include "core/system/DeviceName.h"

#include "core/support/Utf8.h"

namespace DeviceName {

std::optional<std::string> cleaned(std::string_view name)
{
    // Bound the work before repairing: a name longer than a few cards is cut anyway.
    const std::string repaired = Utf8::repaired(name.substr(0, kMaxBytes * 4));
    std::string out;
    out.reserve(repaired.size());
    bool pendingBlank = false;
    for (std::size_t i = 0; i < repaired.size();) {
        const auto step = Utf8::decodeAt(repaired, i);
        const std::int32_t c = step.codepoint;
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        if (control || c == ' ') {
            // A leading blank sets nothing and a trailing one is never written; "a", blank, tab,
            // "b" becomes "a b".
            pendingBlank = !out.empty();
        } else {
            // The held-back blank counts toward the limit. The ellipsis comes on top, so a cut
            // name can exceed kMaxBytes by its three bytes.
            if (out.size() + (pendingBlank ? 1 : 0) + step.length > kMaxBytes) {
                out += "…";
                break;
            }
            if (pendingBlank)
                out.push_back(' ');
            pendingBlank = false;
            out.append(repaired, i, step.length);
        }
        i += step.length;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<std::string> usbName(const std::optional<std::string>& product,
                                   const std::optional<std::string>& modelFromDatabase,
                                   const std::optional<std::string>& model)
{
    // A product string of blanks alone cleans to nothing, and the next candidate gets its turn.
    for (const auto* candidate : { &product, &modelFromDatabase, &model })
        if (*candidate)
            if (auto name = cleaned(**candidate))
                return name;
    return std::nullopt;
}

} // namespace DeviceName
