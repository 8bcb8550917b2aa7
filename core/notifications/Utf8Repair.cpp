#include "notifications/Utf8Repair.h"

#include <utf8proc.h>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many bytes a sequence starting with `lead` should have; 0 for a byte
// that can never start one.
std::size_t expectedLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

namespace Utf8Repair {

std::string repaired(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        utf8proc_int32_t codepoint = 0;
        const auto n = utf8proc_iterate(data + i, static_cast<utf8proc_ssize_t>(bytes.size() - i), &codepoint);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
            continue;
        }
        // Skip the lead byte and the continuation bytes that still belong to
        // its (truncated or broken) sequence, then write one replacement.
        const std::size_t expected = expectedLength(static_cast<unsigned char>(bytes[i]));
        std::size_t skip = 1;
        while (skip < expected && i + skip < bytes.size()
               && (static_cast<unsigned char>(bytes[i + skip]) & 0xC0) == 0x80)
            ++skip;
        if (skip == expected)
            skip = 1; // a full-length sequence that is still invalid (a surrogate): one byte at a time
        out.append(kReplacement);
        i += skip;
    }
    return out;
}

} // namespace Utf8Repair
