/*
 * Checks three Utf8 functions on short lines of text: repaired, which puts U+FFFD in place of
 * broken bytes, and trimmedSpaces and trimmedWhitespace, which differ in whether line breaks are
 * cut from the ends.
 */
#include "support/Utf8.h"

#include <gtest/gtest.h>

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8LineTest, RepairsEachMaximalIllFormedSubpart)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // A sequence cut short gives one U+FFFD for the bytes that began it well, so E2 82 before `y`
    // gives one. In E0 80 AF the 80 may not follow E0, so each of the three bytes gives its own.
    const Case cases[] = {
        {"ascii", "plain {\"op\":\"ping\"}", "plain {\"op\":\"ping\"}"},
        {"valid multibyte", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"lone continuation", "a\x80" "b", "a" + kFFFD + "b"},
        {"two bad bytes", "\xFF\xFE", kFFFD + kFFFD},
        {"truncated three-byte", "x\xE2\x82y", "x" + kFFFD + "y"},
        {"truncated at end", "x\xF0\x9F\x98", "x" + kFFFD},
        {"overlong", "\xC0\xAF", kFFFD + kFFFD},
        {"overlong three-byte", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},
        {"surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8::repaired(c.bytes), c.expected);
    }
}

TEST(Utf8LineTest, TrimsBlanksButNotLineBreaks)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // A carriage return is content here and also shields the space behind it, so "\r a" stays
    // whole.
    const Case cases[] = {
        {" x \t", "x"},
        {"\t\t", ""},
        {"   ", ""},
        {"a\r", "a\r"},
        {"\r a", "\r a"},
        {"\xC2\xA0" "ok\xE3\x80\x80", "ok"},         // no-break space, ideographic space
        {"\xE2\x80\x83" "a b\xE2\x80\xAF", "a b"},   // em space, narrow no-break space
        {"\xE2\x80\xA8" "a", "\xE2\x80\xA8" "a"},    // line separator is not a blank
        {"\x0B" "a\x0C", "\x0B" "a\x0C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8::trimmedSpaces(c.text), c.expected);
    }
}

TEST(Utf8LineTest, TrimsWhitespaceAndLineBreaksForReplies)
{
    EXPECT_EQ(Utf8::trimmedWhitespace("  ok\r\n"), "ok");
    // Next line, vertical tab and form feed go from the front, paragraph and line separator from
    // the back; trimmedSpaces would stop at each of these.
    EXPECT_EQ(Utf8::trimmedWhitespace("\xC2\x85\x0B\x0C" "pong\xE2\x80\xA9\xE2\x80\xA8"), "pong");
    EXPECT_EQ(Utf8::trimmedWhitespace("a \n b"), "a \n b");
    EXPECT_EQ(Utf8::trimmedWhitespace("\n\n"), "");
}

} // namespace
