/*
 * Checks the Utf8 functions for repair, decoding, case, search, trimming, grapheme clusters,
 * composition and cutting, mainly on how they treat bytes that are not valid UTF-8. Most mapping
 * and trimming functions carry such bytes through unchanged, repaired and containsIgnoringCase
 * turn them into U+FFFD, and composed and caseFolded give no result. Larger sets of inputs stand
 * in tables whose loops name the case in a trace.
 */
#include "core/support/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8Test, RepairReplacesEachMaximalIllFormedSubpart)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string repaired;
    };
    // The count of U+FFFD follows how far a sequence was valid: F0 9F 98 at the end is a good
    // start and gives one, while F4 90 already passes U+10FFFF, so its four bytes give four.
    // Literals are split, as in "a\x80" "b", where the next letter would otherwise be read as a
    // hex digit.
    const Case kCases[] = {
        {"empty", "", ""},
        {"ASCII with NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"well-formed 2, 3 and 4 bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"byte that never starts a sequence", "a\xFF" "b", "a" + kFFFD + "b"},
        {"two such bytes give two", "\xFF\xFF", kFFFD + kFFFD},
        {"lone continuation byte", "\x80", kFFFD},
        {"truncated sequence is one", "\xE2\x82", kFFFD},
        {"truncated before ASCII", "\xE2\x82" "A", kFFFD + "A"},
        {"truncated four-byte at the end", "x\xF0\x9F\x98", "x" + kFFFD},
        {"overlong two-byte lead", "\xC0\xAF", kFFFD + kFFFD},
        {"overlong three-byte: E0 takes no 80", "\xE0\x80", kFFFD + kFFFD},
        {"surrogate: ED takes no A0", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
        {"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
        {"lead cut off by another lead", "\xE2\xC3\xA9", kFFFD + "\xC3\xA9"},
        {"a request line", "plain {\"op\":\"ping\"}", "plain {\"op\":\"ping\"}"},
        {"continuation between ASCII", "a\x80" "b", "a" + kFFFD + "b"},
        {"two different bad bytes", "\xFF\xFE", kFFFD + kFFFD},
        {"truncated three-byte between ASCII", "x\xE2\x82y", "x" + kFFFD + "y"},
        {"overlong three-byte, whole", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = Utf8::repaired(c.bytes);
        EXPECT_EQ(out, c.repaired);
        EXPECT_EQ(Utf8::repaired(out), out); // the result is valid UTF-8
        // Walks the result by the lengths decodeAt returns, so a wrong length would land inside a
        // character and show up as kInvalid.
        for (std::size_t pos = 0; pos < out.size(); pos += Utf8::decodeAt(out, pos).length)
            EXPECT_NE(Utf8::decodeAt(out, pos).codepoint, Utf8::kInvalid);
    }
}

TEST(Utf8Test, DecodeStepsOverInvalidBytesOneAtATime)
{
    // The bytes are C3 A9 at 0, FF at 2 and the cut-off E2 82 at 3. decodeAt steps one byte over
    // the cut-off sequence, although repaired would replace both of its bytes with one U+FFFD.
    const std::string text = "\xC3\xA9\xFF\xE2\x82";
    EXPECT_EQ(Utf8::decodeAt(text, 0).codepoint, 0xE9);
    EXPECT_EQ(Utf8::decodeAt(text, 0).length, 2u);
    EXPECT_EQ(Utf8::decodeAt(text, 2).codepoint, Utf8::kInvalid);
    EXPECT_EQ(Utf8::decodeAt(text, 2).length, 1u);
    EXPECT_EQ(Utf8::decodeAt(text, 3).codepoint, Utf8::kInvalid); // truncated
    EXPECT_EQ(Utf8::decodeAt(text, 3).length, 1u);
}

TEST(Utf8Test, CaseMappingKeepsInvalidBytes)
{
    EXPECT_EQ(Utf8::lowered("SanDisk \u00C9XTREME"), "sandisk \u00E9xtreme");
    EXPECT_EQ(Utf8::uppered("\u00E9a"), "\u00C9A");
    // The stray FF and the lone lead byte C3 stay as they are while the letters beside them are
    // still lowered.
    EXPECT_EQ(Utf8::lowered("A\xff" "B\xc3"), "a\xff" "b\xc3");
}

TEST(Utf8Test, ContainsIgnoringCaseRepairsFirst)
{
    EXPECT_TRUE(Utf8::containsIgnoringCase("Claude is WAITING for your input", "waiting for your input"));
    EXPECT_TRUE(Utf8::containsIgnoringCase("\u00C9T\u00C9", "\u00E9t\u00E9"));
    // FF in the text becomes U+FFFD before the search, so it matches a needle that already holds
    // EF BF BD.
    EXPECT_TRUE(Utf8::containsIgnoringCase("a\xFF" "B", "a\xEF\xBF\xBD" "b"));
    EXPECT_FALSE(Utf8::containsIgnoringCase("waiting", "waiting for"));
}

TEST(Utf8Test, TrimsSpaceSeparatorsAndTabsOnly)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // Blanks of one and of several bytes may be mixed at either end, so trimming has to go on
    // after it changes from one kind to the other. The thin space inside "x\xE2\x80\x89" "y"
    // stays, as it is not at an end.
    const Case kCases[] = {
        {" x \t", "x"},
        {"\t\t", ""},
        {"a\r", "a\r"},
        {"\r a", "\r a"},
        {"\xC2\xA0" "ok\xE3\x80\x80", "ok"},         // no-break space, ideographic space
        {"\xE2\x80\x83" "a b\xE2\x80\xAF", "a b"},   // em space, narrow no-break space
        {"\xE2\x80\xA8" "a", "\xE2\x80\xA8" "a"},    // line separator is not a blank
        {"\x0B" "a\x0C", "\x0B" "a\x0C"},
        // One end plain ASCII, the other a blank beyond it.
        {" {\"op\":\"ping\"}\xE3\x80\x80 ", "{\"op\":\"ping\"}"},
        {"\t\xC2\xA0 x ", "x"},
        {" x\xE2\x80\x89" "y\t", "x\xE2\x80\x89" "y"},
        {" \xC2\xA0\t", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8::trimmedSpaces(c.text), c.expected);
    }
    EXPECT_EQ(Utf8::trimmedSpaces(" \t\u00A0\u3000 USB Hub \u2009"), "USB Hub");
    EXPECT_EQ(Utf8::trimmedSpaces("\nname\n"), "\nname\n");
    // The invalid byte counts as content, so trimming stops at it on both sides.
    EXPECT_EQ(Utf8::trimmedSpaces(" \xff "), "\xff");
    EXPECT_EQ(Utf8::trimmedSpaces("   "), "");
    EXPECT_EQ(Utf8::trimmedSpaces(""), "");
}

TEST(Utf8Test, TrimsWhitespaceAndLineBreaks)
{
    struct Case {
        const char* name;
        std::string text;
        std::string trimmed;
    };
    // U+200B has no width but is a format character, so it stays, and so do the invalid bytes FF
    // and FE.
    const Case kCases[] = {
        {"spaces and tabs", " \t title \t ", "title"},
        {"line breaks", "\r\n\v\ftitle\n", "title"},
        {"next line, line and paragraph separators", "\u0085\u2028title\u2029", "title"},
        {"no-break and ideographic spaces", "\u00A0\u3000title\u3000", "title"},
        {"inner white space stays", " a \n b ", "a \n b"},
        {"only white space", " \n\t\u2028", ""},
        {"format characters are not white space", "\u200Btitle\u200B", "\u200Btitle\u200B"},
        {"invalid bytes are content", "\n\xFF title \xFE\n", "\xFF title \xFE"},
        {"a reply line", "  ok\r\n", "ok"},
        {"next line, tabs and separators around a reply", "\xC2\x85\x0B\x0C" "pong\xE2\x80\xA9\xE2\x80\xA8", "pong"},
        {"only line breaks", "\n\n", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8::trimmedWhitespace(c.text), c.trimmed);
    }
}

TEST(Utf8Test, GraphemeClustersAndUppercase)
{
    // The combining accent joins the letter before it, so three code points give two clusters.
    EXPECT_EQ(Utf8::graphemes("e\u0301A"), (std::vector<std::string> {"e\u0301", "A"}));
    // Regional indicators pair up from the left, so four of them make two flags rather than one
    // long cluster.
    EXPECT_EQ(Utf8::graphemes("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"),
              (std::vector<std::string> {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"}));
    // Each invalid byte forms a cluster of its own, so no byte of the input is lost.
    EXPECT_EQ(Utf8::graphemes("a\xff\xfe"), (std::vector<std::string> {"a", "\xff", "\xfe"}));
    EXPECT_TRUE(Utf8::graphemes("").empty());

    EXPECT_TRUE(Utf8::isUppercase("A"));
    // The accent has no case of its own and does not spoil the answer for E; a digit and an
    // invalid byte count as not uppercase.
    EXPECT_TRUE(Utf8::isUppercase("E\u0301"));
    EXPECT_FALSE(Utf8::isUppercase("a"));
    EXPECT_FALSE(Utf8::isUppercase("1"));
    EXPECT_FALSE(Utf8::isUppercase("\xff"));
}

TEST(Utf8Test, CompositionAndCaseFolding)
{
    EXPECT_EQ(Utf8::composed("cafe\u0301"), "caf\u00E9");
    // Empty text composes to empty text, which is a result, unlike the failure reported for
    // invalid bytes below.
    EXPECT_EQ(Utf8::composed(""), "");
    EXPECT_EQ(Utf8::caseFolded("STRASSE"), "strasse");
    // Folding can lengthen text in characters: the six of this word become seven, since sharp s
    // turns into ss.
    EXPECT_EQ(Utf8::caseFolded("Stra\u00DF" "e"), "strasse");
    EXPECT_EQ(Utf8::caseFolded("\u00C9"), "\u00E9");
    EXPECT_FALSE(Utf8::composed("a\xFF"));
    EXPECT_FALSE(Utf8::caseFolded("\xE2\x82"));
}

} // namespace

// Checks that Utf8::cut shortens text to at most `limit` bytes and moves the end back when it
// would split a character.
TEST(Utf8Test, CutEndsBeforeAWholeCharacter)
{
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The emoji takes bytes 1 to 4, so a limit of 3 falls inside it and leaves "a", while a limit
    // of 5 holds it whole. A limit at or beyond the length leaves the text as it is.
    const Case cases[] = {
        {"plain", 10, "plain"},
        {"plain", 5, "plain"},
        {"plain", 3, "pla"},
        {"caf\xC3\xA9", 4, "caf"},                  // inside a two-byte é
        {"a\xF0\x9F\x98\x80z", 3, "a"},             // inside a four-byte emoji
        {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80"},
        {"\xC3\xA9", 0, ""},
    };
    for (const auto& c : cases) {
        // Some texts appear with several limits, so the trace needs both to tell the cases apart.
        SCOPED_TRACE(c.text + " at " + std::to_string(c.limit));
        EXPECT_EQ(Utf8::cut(c.text, c.limit), c.expected);
    }
}
