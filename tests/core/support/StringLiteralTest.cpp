/*
 * Checks that StringLiteral::quoted wraps text in double quotes and escapes what cannot stand
 * inside them, with upper-case or lower-case hex digits. One table gives each text with both
 * spellings.
 */
#include "core/support/StringLiteral.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringLiteralTest, EscapesQuotesBackslashesAndControlCharacters)
{
    using StringLiteral::HexDigits;
    struct Case {
        const char* name;
        std::string text;
        std::string upper;
        std::string lower;
    };
    const Case kCases[] = {
        {"empty", "", R"("")", R"("")"},
        {"plain", "com.example.mail", R"("com.example.mail")", R"("com.example.mail")"},
        {"quotes and backslashes", "a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
        {"named escapes", std::string("\n\r\t\0", 4), R"("\n\r\t\0")", R"("\n\r\t\0")"},
        {"other control characters", "\x1B\x01\x7F", R"("\u{1B}\u{1}\u{7F}")", R"("\u{1b}\u{1}\u{7f}")"},
        {"UTF-8 and other bytes kept", "\u00E9\xFF", "\"\u00E9\xFF\"", "\"\u00E9\xFF\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Called without a digit case, quoted must give the upper-case form.
        EXPECT_EQ(StringLiteral::quoted(c.text), c.upper);
        EXPECT_EQ(StringLiteral::quoted(c.text, HexDigits::upper), c.upper);
        EXPECT_EQ(StringLiteral::quoted(c.text, HexDigits::lower), c.lower);
    }
}

} // namespace
