/*
 * Checks text helpers that work on UTF-8 strings which may hold broken bytes: case mapping,
 * trimming and splitting into visible characters. Bytes that are not valid UTF-8 must come through
 * unchanged.
 */
#include "system/Utf8Text.h"

#include <gtest/gtest.h>

TEST(Utf8TextTest, CaseMappingKeepsInvalidBytes)
{
    EXPECT_EQ(Utf8Text::lowered("SanDisk \u00C9XTREME"), "sandisk \u00E9xtreme");
    EXPECT_EQ(Utf8Text::uppered("\u00E9a"), "\u00C9A");
    // The literals are split because a hex escape takes in all hex digits that follow, so an
    // unbroken \xffB would be read as one escape.
    EXPECT_EQ(Utf8Text::lowered("A\xff" "B\xc3"), "a\xff" "b\xc3");
}

TEST(Utf8TextTest, TrimsSpaceSeparatorsAndTabsOnly)
{
    EXPECT_EQ(Utf8Text::trimmedSpaces(" \t\u00A0\u3000 USB Hub \u2009"), "USB Hub");
    EXPECT_EQ(Utf8Text::trimmedSpaces("\nname\n"), "\nname\n");
    EXPECT_EQ(Utf8Text::trimmedSpaces(" \xff "), "\xff");
    EXPECT_EQ(Utf8Text::trimmedSpaces("   "), "");
    EXPECT_EQ(Utf8Text::trimmedSpaces(""), "");
}

TEST(Utf8TextTest, GraphemeClustersAndUppercase)
{
    EXPECT_EQ(Utf8Text::graphemes("e\u0301A"), (std::vector<std::string> {"e\u0301", "A"}));
    // Regional indicators join in pairs from the left, so four code points give two flags.
    EXPECT_EQ(Utf8Text::graphemes("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"),
              (std::vector<std::string> {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"}));
    EXPECT_EQ(Utf8Text::graphemes("a\xff\xfe"), (std::vector<std::string> {"a", "\xff", "\xfe"}));
    EXPECT_TRUE(Utf8Text::graphemes("").empty());

    EXPECT_TRUE(Utf8Text::isUppercase("A"));
    EXPECT_TRUE(Utf8Text::isUppercase("E\u0301"));
    EXPECT_FALSE(Utf8Text::isUppercase("a"));
    EXPECT_FALSE(Utf8Text::isUppercase("1"));
    EXPECT_FALSE(Utf8Text::isUppercase("\xff"));
}
