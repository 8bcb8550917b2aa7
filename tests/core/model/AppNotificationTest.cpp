/*
 * Pins how a notification becomes a status card, how two notifications compare, and how they are
 * written to and read from JSON. An absent optional field and an empty one are kept apart
 * throughout, on the card as well as in the coding. Equality has to be trusted first, since the
 * round trip through JSON and the decoding checks rest on it. The tests share one constant with
 * every field filled in and change copies of it.
 */
#include "core/model/AppNotification.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

const AppNotification kFull{.id = "usernoted-7", .app = "org.example", .appName = "Example", .title = "Hello",
                            .subtitle = "Sub", .body = "Body", .date = 1700000000.5, .info = {{"k", "v"}},
                            .link = "https://example.org"};

TEST(AppNotificationTest, PinnedCard)
{
    // The four optional texts decide the card's title and detail; the rest of the card is the same
    // for each row. The title joins the app name and the title with a dot when both are present,
    // and otherwise takes whichever there is. The detail is the body, or the subtitle when there
    // is no body. The last row shows that empty texts count as present: the separator stays, and
    // the detail is empty rather than absent.
    struct Case {
        std::optional<std::string> appName;
        std::optional<std::string> title;
        std::optional<std::string> subtitle;
        std::optional<std::string> body;
        std::string expectedTitle;
        std::optional<std::string> expectedDetail;
    };
    const Case kCases[] = {
        {"Example", "Hello", "Sub", "Body", "Example \u00B7 Hello", "Body"},
        {std::nullopt, "Hello", "Sub", std::nullopt, "Hello", "Sub"},
        {"Example", std::nullopt, std::nullopt, std::nullopt, "Example", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", std::nullopt},
        {"", "", std::nullopt, "", " \u00B7 ", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expectedTitle);
        // Starting from the full note also shows that its date, info and link leave no trace on
        // the card.
        AppNotification note = kFull;
        note.appName = c.appName;
        note.title = c.title;
        note.subtitle = c.subtitle;
        note.body = c.body;
        const HUDWidget expected{.id = "note-usernoted-7", .kind = WidgetKind::status, .app = "org.example",
                                 .title = c.expectedTitle, .detail = c.expectedDetail, .symbol = "bell.fill",
                                 .tone = Tone::info};
        EXPECT_EQ(note.pinned(), expected);
    }
}

TEST(AppNotificationTest, Equality)
{
    AppNotification other = kFull;
    EXPECT_EQ(other, kFull);
    other.link.reset();
    EXPECT_NE(other, kFull);
    // Each change starts again from the full note, so a difference can come from one field alone.
    other = kFull;
    other.info["k2"] = "v";
    EXPECT_NE(other, kFull);
    other = kFull;
    // Doubles near 1.7e9 are about 2.4e-7 apart, so adding 1e-6 does change the value. Dates are
    // compared without a tolerance.
    other.date += 1e-6;
    EXPECT_NE(other, kFull);
    other = kFull;
    other.subtitle.reset();
    EXPECT_NE(other, kFull);
    other = kFull;
    other.body = "body";
    EXPECT_NE(other, kFull);
}

TEST(AppNotificationTest, StringsCompareAsUnicodeText)
{
    AppNotification composed = kFull;
    AppNotification decomposed = kFull;
    composed.title = "Caf\u00E9";
    decomposed.title = "Cafe\u0301";
    // Here the key and the value are both spelled in two ways, so the map's keys have to be
    // matched as text too, not just its values.
    composed.info = {{"\u00C5", "\u00E9"}};
    decomposed.info = {{"A\u030A", "e\u0301"}};
    EXPECT_EQ(composed, decomposed);
    decomposed.title = "Cafe";
    EXPECT_NE(composed, decomposed);
    // Compatibility forms are different text.
    composed.title = "\uFB01";
    decomposed.title = "fi";
    EXPECT_NE(composed, decomposed);
    // Ill-formed bytes compare as bytes.
    composed.title = "\xFF";
    decomposed.title = "\xFF";
    EXPECT_EQ(composed, decomposed);
    decomposed.title = "\xFE";
    EXPECT_NE(composed, decomposed);
}

TEST(AppNotificationTest, JsonCodingKeepsFieldOrder)
{
    // The order is that of the fields, not alphabetical, so a JSON type that sorts its keys would
    // fail here.
    EXPECT_EQ(kFull.toJson()->dump(),
              R"({"id":"usernoted-7","app":"org.example","appName":"Example","title":"Hello","subtitle":"Sub",)"
              R"("body":"Body","date":1700000000.5,"info":{"k":"v"},"link":"https://example.org"})");
    const AppNotification bare{.id = "i", .app = "a", .date = 3};
    // Absent optionals are left out, while an empty info is still written because decoding
    // requires it. The whole date prints as 3, not 3.0.
    EXPECT_EQ(bare.toJson()->dump(), R"({"id":"i","app":"a","date":3,"info":{}})");
    // JSON has no way to write NaN, so the whole note gives no value instead of one with a null
    // date.
    EXPECT_EQ(AppNotification({.id = "i", .app = "a", .date = std::nan("")}).toJson(), std::nullopt);

    for (const AppNotification& note : {kFull, bare}) {
        // The round trip goes through text, so it also covers the printing and parsing of the
        // fractional date.
        Decoded<AppNotification> back = AppNotification::fromJson(json::parse(note.toJson()->dump()));
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, note);
    }
}

TEST(AppNotificationTest, DecodingRequiresIdAppDateAndInfo)
{
    struct Case {
        const char* text;
        // Null means that the input must be refused but the wording of the error is left open.
        const char* description;
    };
    const Case kCases[] = {
        {R"({"app":"a","date":1,"info":{}})", R"(missing "id")"},
        {R"({"id":"i","date":1,"info":{}})", R"(missing "app")"},
        {R"({"id":"i","app":"a","info":{}})", R"(missing "date")"},
        {R"({"id":"i","app":"a","date":1})", R"(missing "info")"},
        {R"({"id":"i","app":"a","date":"1","info":{}})", nullptr},
        {R"({"id":"i","app":"a","date":1,"info":{"k":2}})", nullptr},
        {R"({"id":"i","app":"a","date":1,"info":{},"title":3})", nullptr},
        {R"({"id":"i","app":"a","date":null,"info":{}})", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Decoded<AppNotification> note = AppNotification::fromJson(json::parse(c.text));
        // Stops at the first wrongly accepted row, since an error can only be read from a failed
        // result.
        ASSERT_FALSE(note);
        if (c.description) {
            EXPECT_EQ(note.error().message, c.description);
        }
    }
    // An optional field that is null reads as absent, and an unknown key is ignored. A null date
    // was refused above because that field is required.
    Decoded<AppNotification> note =
        AppNotification::fromJson(json::parse(R"({"id":"i","app":"a","date":1,"info":{},"title":null,"x":1})"));
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, (AppNotification{.id = "i", .app = "a", .date = 1}));
}

} // namespace
