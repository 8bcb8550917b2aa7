/*
 * Builds a quoted literal in one pass over the bytes, giving short escapes to common characters
 * and a hex form to other control bytes.
 */
#include "core/support/StringLiteral.h"

#include <cstdio>

namespace StringLiteral {

std::string quoted(std::string_view text, HexDigits digits)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            // Without the cast, a signed char of 0x80 or above would be negative, pass as below
            // 0x20 and break UTF-8 text.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char buffer[12];
                const auto code = static_cast<unsigned>(static_cast<unsigned char>(c));
                if (digits == HexDigits::upper)
                    std::snprintf(buffer, sizeof buffer, "\\u{%X}", code);
                else
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", code);
                out += buffer;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

} // namespace StringLiteral
