/*
 * Checks how a notification becomes one row of text: a bold name, the words after it, and a key
 * that supplies the badge's initial and palette number. from() works out all of these together,
 * and an absent field is treated differently from an empty one. lines() and rowHeight() then turn
 * a measured text height into the row's height.
 */
#include "core/cards/MessageRowText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

AppNotification note(std::optional<std::string> title, std::optional<std::string> subtitle,
                     std::optional<std::string> body, std::optional<std::string> appName = "Chat")
{
    return AppNotification{.id = "n1", .app = "org.example.Chat", .appName = std::move(appName),
                           .title = std::move(title), .subtitle = std::move(subtitle), .body = std::move(body)};
}

TEST(MessageRowTextTest, TitleIsBoldBeforeTheBody)
{
    const auto row = MessageRowText::from(note("ada", std::nullopt, "See you at six"));
    EXPECT_EQ(row.name, "ada");
    EXPECT_EQ(row.words, "See you at six");
    EXPECT_EQ(row.initial, "A");
    EXPECT_EQ(row.key, "ada");
}

TEST(MessageRowTextTest, TitleOnlyIsShownOnceNotBold)
{
    const auto row = MessageRowText::from(note("Build finished", std::nullopt, std::nullopt));
    // With neither subtitle nor body the title becomes the words, and the name is left out so that
    // it doesn't appear twice.
    EXPECT_EQ(row.words, "Build finished");
    EXPECT_FALSE(row.name);
}

TEST(MessageRowTextTest, EmptySubtitleKeepsItsSpace)
{
    const auto row = MessageRowText::from(note("T", "", "body"));
    // The parts that are present are joined by a space, so an empty subtitle still adds the one
    // before the body.
    EXPECT_EQ(row.words, " body");
    EXPECT_EQ(row.name, "T");
}

TEST(MessageRowTextTest, EmptyTitleIsTheKey)
{
    const auto row = MessageRowText::from(note("", std::nullopt, "hello"));
    // A title that is present wins as the key even when empty; only an absent one falls back to
    // the app's name. With no characters, the initial is a bullet and the palette sum is 0.
    EXPECT_EQ(row.key, "");
    EXPECT_EQ(row.initial, "\u2022");
    EXPECT_EQ(row.palette, 0);
    EXPECT_FALSE(row.name); // an empty title is never a name
}

TEST(MessageRowTextTest, KeyFallsBackToAppNameThenApp)
{
    EXPECT_EQ(MessageRowText::from(note(std::nullopt, std::nullopt, "x")).key, "Chat");
    const auto bare = MessageRowText::from(note(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(bare.key, "org.example.Chat");
    EXPECT_EQ(bare.words, "org.example.Chat"); // nothing to say: the key's rule again
    EXPECT_EQ(bare.initial, "O");
}

TEST(MessageRowTextTest, PalettesByName)
{
    struct Case {
        const char* key;
        int palette;
    };
    // The palette is the sum of the key's Unicode scalars modulo 6: 195 % 6 = 3. Summing UTF-8
    // bytes would differ: the third key gives 582 % 6 = 0 by scalars but 844 % 6 = 4 by bytes.
    const Case kCases[] = {
        {"ab", 3},          // 97 + 98 = 195
        {"a", 97 % 6},
        {"\u00e9t\u00e9", (0xE9 + 0x74 + 0xE9) % 6},
        {"\xF0\x9F\x98\x80", 0x1F600 % 6}, // an emoji counts as its one scalar
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(MessageRowText::from(note(c.key, std::nullopt, "x")).palette, c.palette);
    }
}

TEST(MessageRowTextTest, InitialOfUnusualText)
{
    EXPECT_EQ(MessageRowText::from(note("\u00e9clair", std::nullopt, "x")).initial, "\u00c9");
    // A whole cluster: the letter with its combining accent.
    EXPECT_EQ(MessageRowText::from(note("e\u0301t\u00e9", std::nullopt, "x")).initial, "E\u0301");
    // A letter from a script without upper case comes back unchanged.
    EXPECT_EQ(MessageRowText::from(note("\u05e9\u05dc\u05d5\u05dd", std::nullopt, "x")).initial, "\u05e9");
    const std::string huge(100'000, 'z');
    const auto row = MessageRowText::from(note(huge, std::nullopt, huge));
    EXPECT_EQ(row.initial, "Z");
    EXPECT_FALSE(row.name); // the title equals the words
}

TEST(MessageRowTextTest, LinesAndHeights)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double measured;
        int lines;
        double height;
    };
    // A line measures 16.1, and a small excess is forgiven: 16.5 is still one line, 16.6 is two.
    // The count stays within 1 to 3, so a negative or NaN measure gives one line and infinity
    // three.
    const Case kCases[] = {
        {0, 1, 38}, {16.1, 1, 38}, {16.5, 1, 38}, {16.6, 2, 47}, {30, 2, 47},
        {32.2, 2, 47}, {48.3, 3, 63.5}, {200, 3, 63.5}, {-5, 1, 38}, {nan, 1, 38},
        {std::numeric_limits<double>::infinity(), 3, 63.5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.measured);
        EXPECT_EQ(MessageRowText::lines(c.measured), c.lines);
        EXPECT_DOUBLE_EQ(MessageRowText::rowHeight(MessageRowText::lines(c.measured)), c.height);
    }
    EXPECT_EQ(MessageRowText::measureWidth(1), 124);
    EXPECT_EQ(MessageRowText::measureWidth(2), 100);
    EXPECT_EQ(MessageRowText::measureWidth(3), 100);
}

} // namespace
