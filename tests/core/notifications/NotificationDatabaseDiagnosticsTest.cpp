/*
 * Checks the descriptions that NotificationDatabase gives of stored records for diagnostics: which
 * keys a record has, what kind each value is, and for some strings a shape with letters and digits
 * masked. PlistBuilder makes the property lists and keyed archives, the functions structure,
 * userDataShape, kind and shape turn them into text, and most tests compare that text exactly. The
 * last test searches the text for pieces of the notification's own words instead.
 */
#include "core/notifications/NotificationDatabase.h"

#include "tests/testkit/PlistBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace PlistBuilder;

// Titles and bodies are described by kind alone, as are strings in nested dictionaries, while
// iden, thre and the strings inside usda also show their shape: Thread-7 gives String(Aaaaaa-9).
// Keys come out sorted, and a key outside req is named without its value.
TEST(NotificationDatabaseDiagnosticsTest, StructureNamesKeysAndKindsOnly)
{
    Archive a;
    const auto usda = a.bytes(a.dictionary({{a.string("sessionId"), a.string("local_Ab3")}, {a.string("n"), a.number(1)}}));
    const auto bytes = binary(dict({{"req", dict({{"titl", str("Lunch at noon")},
                                                  {"body", str("Bring 2 pies")},
                                                  {"thre", str("Thread-7")},
                                                  {"iden", str("x")},
                                                  {"usda", data(usda)},
                                                  {"list", array({str("a"), str("b")})},
                                                  {"when", plist_new_date(10, 0)},
                                                  {"nest", dict({{"deep", dict({{"deeper", str("x")}})}})}})},
                                    {"uuid", data("0123")},
                                    {"date", real(1.0)},
                                    {"with \"quote\"", integer(1)}}));
    EXPECT_EQ(NotificationDatabase::structure(bytes),
              "top: [\"date\", \"req\", \"uuid\", \"with \\\"quote\\\"\"] req: [body: String, iden: String(a), "
              "list: array(2), nest: {deep: {deeper: String}}, thre: String(Aaaaaa-9), titl: String, "
              "usda: archive {n: Number, sessionId: String(aaaaa_Aa9)}, when: Date]");
}

TEST(NotificationDatabaseDiagnosticsTest, StructureOfWhatIsNoRecord)
{
    EXPECT_EQ(NotificationDatabase::structure("hello"), "not a property list (5 bytes)");
    EXPECT_EQ(NotificationDatabase::structure(binary(array({}))), "property list, not a dictionary: Array");
    // A req that is a string has no keys to list, so the req part is left out altogether.
    EXPECT_EQ(NotificationDatabase::structure(binary(dict({{"req", str("x")}}))), "top: [\"req\"]");
}

TEST(NotificationDatabaseDiagnosticsTest, UserDataShapeSaysHowTheDataReads)
{
    EXPECT_EQ(NotificationDatabase::userDataShape(binary(dict({{"k", str("Ok")}}))), "plist {k: String(Aa)}");
    EXPECT_EQ(NotificationDatabase::userDataShape("\x01\x02\x03"), "Data(3 bytes, not a plist or archive)");
    Archive a;
    EXPECT_EQ(NotificationDatabase::userDataShape(a.bytes(a.array({a.string("x")}))), "archive array(1)");
    // A refused archive shows as the property list it is, references as UIDs.
    Archive refused;
    EXPECT_EQ(NotificationDatabase::userDataShape(refused.bytes(refused.instance("NSUUID", {}))),
              "plist {$archiver: String(AAAaaaaAaaaaaaa), $objects: array(3), $top: {root: UID}, $version: Number}");
}

// The second argument is how many levels of dictionary are opened: 0 leaves the outer one as dict,
// 1 opens it but leaves "in" as dict, 2 opens both. The third decides whether strings carry their
// shape, so Xy is String(Aa) with it and String without.
TEST(NotificationDatabaseDiagnosticsTest, KindStopsAtTheDepth)
{
    auto nested = PropertyValue::dictionary();
    auto inner = PropertyValue::dictionary();
    inner.insert("s", PropertyValue::string("Xy"));
    nested.insert("in", inner);
    nested.insert("u", PropertyValue::url("https://x"));
    nested.insert("d", PropertyValue::data("abc"));
    EXPECT_EQ(NotificationDatabase::kind(nested, 0, true), "dict");
    EXPECT_EQ(NotificationDatabase::kind(nested, 1, true), "{d: Data(3), in: dict, u: URL}");
    EXPECT_EQ(NotificationDatabase::kind(nested, 2, true), "{d: Data(3), in: {s: String(Aa)}, u: URL}");
    EXPECT_EQ(NotificationDatabase::kind(nested, 2, false), "{d: Data(3), in: {s: String}, u: URL}");
    EXPECT_EQ(NotificationDatabase::kind(PropertyValue::boolean(true), 1, true), "Number");
    EXPECT_EQ(NotificationDatabase::kind(PropertyValue::uid(3), 1, true), "UID");
}

TEST(NotificationDatabaseDiagnosticsTest, ShapeMapsUserPerceivedCharacters)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // An uppercase letter becomes A, a lowercase one a, and a digit of either script 9. Spaces,
    // punctuation, Han characters and emoji pass through unchanged.
    const Case cases[] = {
        {"Hello, World 42!", "Aaaaa, Aaaaa 99!"},
        {"e\xCC\x81t\xC3\xA9", "aaa"},                  // e + combining acute is one character
        {"\xD0\x96\xD0\xB6 \xD9\xA3", "Aa 9"},          // Cyrillic cases, Arabic-Indic digit
        {"\xE6\xBC\xA2\xE5\xAD\x97", "\xE6\xBC\xA2\xE5\xAD\x97"}, // letters without case stay
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 x", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 a"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NotificationDatabase::shape(c.text), c.expected);
    }
}

TEST(NotificationDatabaseDiagnosticsTest, ShapeOfALongStringIsCutAt64Characters)
{
    const std::string seventy = std::string(35, 'a') + std::string(35, 'B');
    // 35 + 29 = 64 characters survive the cut, and the number in brackets is the full length, 70,
    // not the 6 that were dropped.
    EXPECT_EQ(NotificationDatabase::shape(seventy),
              std::string(35, 'a') + std::string(29, 'A') + "\u2026(70)");
    // Exactly 64 is within the limit, so there is no ellipsis and no count.
    EXPECT_EQ(NotificationDatabase::shape(std::string(64, '1')), std::string(64, '9'));
    // 65 clusters of two code points each.
    std::string combined;
    // That is 130 code points in 195 bytes, so a limit counted in either would report another
    // number than 65.
    for (int i = 0; i < 65; ++i)
        combined += "e\xCC\x81";
    EXPECT_EQ(NotificationDatabase::shape(combined), std::string(64, 'a') + "\u2026(65)");
}

TEST(NotificationDatabaseDiagnosticsTest, NoTextOfANotificationReachesTheDescriptions)
{
    // Texts made only of letters and digits, so any leak shows as a substring.
    const std::string title = "Marmalade";
    const std::string subtitle = "Xylophone";
    const std::string body = "Quokka77";
    Archive a;
    const auto usda = a.bytes(a.dictionary({{a.string("payload"), a.string("Wombatish")}}));
    const auto bytes = record({.title = title, .subtitle = subtitle, .body = body, .usda = usda});
    for (const auto& text : {NotificationDatabase::structure(bytes), NotificationDatabase::userDataShape(usda)}) {
        SCOPED_TRACE(text);
        // Each four-character window of each text is looked for, so a partly copied word fails as
        // well: Quokka77 gives five windows, from Quok to ka77. Masked forms hold only a, A and 9
        // in place of letters and digits, so they can't match.
        for (const auto& secret : {title, subtitle, body, std::string("Wombatish")})
            for (std::size_t i = 0; i + 4 <= secret.size(); ++i)
                EXPECT_THAT(text, testing::Not(testing::HasSubstr(secret.substr(i, 4))));
    }
}
