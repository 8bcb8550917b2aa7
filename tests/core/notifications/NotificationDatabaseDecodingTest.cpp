/*
 * Checks how stored notification records become AppNotification values: texts, date, id and the
 * info map. The records are property lists and keyed archives built in memory with PlistBuilder,
 * so malformed ones are easy to make. decode() joins the parts, while identity() and userInfo()
 * are also called directly for their edge cases. The last test reads an archive from a fixture
 * folder outside the project and is skipped when it is not there.
 */
#include "core/notifications/NotificationDatabase.h"

#include "tests/testkit/PlistBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace PlistBuilder;

namespace {

// The current time is passed in, so the fallback date can be compared exactly.
constexpr double kNow = 1'800'000'000;

// Gives a braced list a type, since EXPECT_EQ cannot deduce one from bare braces.
std::map<std::string, std::string> info(std::initializer_list<std::pair<const std::string, std::string>> entries)
{
    return entries;
}

} // namespace

TEST(NotificationDatabaseDecodingTest, DecodesTheTextsOfTheRequest)
{
    const auto note = NotificationDatabase::decode(
        42, "org.example.mail", record({.title = "Title", .subtitle = "", .body = "Body", .date = 99.0}), 1.5, kNow);
    ASSERT_TRUE(note);
    // Without a uuid the id is made of the row number and the delivery time in milliseconds: 42
    // and 1.5 s give "42-1500".
    EXPECT_EQ(note->id, "usernoted-42-1500");
    EXPECT_EQ(note->app, "org.example.mail");
    EXPECT_EQ(note->appName, std::nullopt);
    EXPECT_EQ(note->title, "Title");
    EXPECT_EQ(note->subtitle, std::nullopt); // empty reads as absent
    EXPECT_EQ(note->body, "Body");
    EXPECT_EQ(note->date, NotificationDatabase::kReferenceDate + 1.5); // the column wins over "date"
    EXPECT_TRUE(note->info.empty());
    EXPECT_EQ(note->link, std::nullopt);
}

TEST(NotificationDatabaseDecodingTest, DateComesFromTheColumnElseTheListElseNow)
{
    // With no column value, the list's own date serves for both the date and the id: 250 s becomes
    // 250000 ms.
    const auto withDate = NotificationDatabase::decode(1, "a", record({.title = "t", .date = 250.0}), std::nullopt, kNow);
    ASSERT_TRUE(withDate);
    EXPECT_EQ(withDate->date, NotificationDatabase::kReferenceDate + 250);
    EXPECT_EQ(withDate->id, "usernoted-1-250000");

    // A date of the wrong type is ignored and the current time is used. The id leaves the time
    // out, so reading the same record later still gives the same id.
    const auto stringDate = NotificationDatabase::decode(
        1, "a", binary(dict({{"req", dict({{"titl", str("t")}})}, {"date", str("yesterday")}})), std::nullopt, kNow);
    ASSERT_TRUE(stringDate);
    EXPECT_EQ(stringDate->date, kNow);
    EXPECT_EQ(stringDate->id, "usernoted-1");
}

TEST(NotificationDatabaseDecodingTest, NothingWithoutAnyText)
{
    struct Case {
        const char* name;
        std::string data;
    };
    // Texts count only as strings inside the "req" dictionary. A "titl" at the top level, numbers,
    // data and an empty title all leave the record without text, and then a valid delivery time
    // does not save it.
    const Case cases[] = {
        {"only an empty title", record({.title = ""})},
        {"no texts at all", record({})},
        {"req that is no dictionary", binary(dict({{"req", str("titl")}, {"titl", str("top-level")}}))},
        {"texts that are no strings", binary(dict({{"req", dict({{"titl", integer(1)}, {"body", data("b")}})}}))},
        {"top level that is no dictionary", binary(array({str("t")}))},
        {"no property list", "titl"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(NotificationDatabase::decode(1, "a", c.data, 1.0, kNow));
    }
}

TEST(NotificationDatabaseDecodingTest, IdentityIsStableFromTheRecord)
{
    const auto uuid = data(std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16));
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty.
    const PropertyValue bytes = PropertyValue::data(std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16));
    plist_free(uuid);
    const PropertyValue text = PropertyValue::string("5C1A-77");
    const PropertyValue emptyData = PropertyValue::data("");
    const PropertyValue emptyText = PropertyValue::string("");
    const PropertyValue number = PropertyValue::integer(7);

    struct Case {
        const char* name;
        // Null stands for a record without a uuid.
        const PropertyValue* uuid;
        std::optional<double> delivered;
        const char* expected;
    };
    // A non-empty uuid, as data or string, wins over the time; an empty one or another type falls
    // back to row and time. -1.0019 s is -1001.9 ms, cut to -1001, so its minus sign follows the
    // separating hyphen. 1e300 s does not fit in 64-bit milliseconds, and the time is left out.
    const Case cases[] = {
        {"sixteen bytes", &bytes, 3.0, "usernoted-00112233445566778899aabbccddeeff"},
        {"string", &text, 3.0, "usernoted-5C1A-77"},
        {"no uuid, half a second", nullptr, 0.5, "usernoted-812-500"},
        {"no uuid, no time", nullptr, std::nullopt, "usernoted-812"},
        {"empty data", &emptyData, std::nullopt, "usernoted-812"},
        {"empty string", &emptyText, 2.0, "usernoted-812-2000"},
        {"uuid of another type", &number, std::nullopt, "usernoted-812"},
        {"milliseconds truncated toward zero", nullptr, -1.0019, "usernoted-812--1001"},
        {"time beyond 64-bit milliseconds", nullptr, 1e300, "usernoted-812"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotificationDatabase::identity(812, c.uuid, c.delivered), c.expected);
    }
}

TEST(NotificationDatabaseDecodingTest, UserInfoKeepsStringsAndNumbersOfAnArchive)
{
    Archive a;
    const auto nested = a.dictionary({{a.string("inner"), a.string("x")}});
    // Four of the seven entries survive, as strings: the text as it is, 3 as "3", true as "1" and
    // 0.25 as "0.25". The nested dictionary, the list and the data are dropped.
    const auto usda = a.bytes(a.dictionary({{a.string("text"), a.string("hello")},
                                            {a.string("three"), a.number(3)},
                                            {a.string("yes"), a.add(boolean(true))},
                                            {a.string("ratio"), a.add(real(0.25))},
                                            {a.string("nested"), nested},
                                            {a.string("list"), a.array({a.string("a")})},
                                            {a.string("blob"), a.add(data("zz"))}}));
    EXPECT_EQ(NotificationDatabase::userInfo(usda),
              info({{"text", "hello"}, {"three", "3"}, {"yes", "1"}, {"ratio", "0.25"}}));

    const auto note = NotificationDatabase::decode(1, "a", record({.title = "t", .usda = usda}), 1.0, kNow);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->info.size(), 4u);
}

TEST(NotificationDatabaseDecodingTest, UserInfoFallsBackToAPlainPropertyList)
{
    EXPECT_EQ(NotificationDatabase::userInfo(binary(dict({{"sessionId", str("local_abc")}, {"n", integer(-2)}}))),
              info({{"sessionId", "local_abc"}, {"n", "-2"}}));
    // The XML form is read just like the binary one.
    EXPECT_EQ(NotificationDatabase::userInfo(xml(dict({{"k", str("v")}}))), info({{"k", "v"}}));

    // An archive that the restricted reading refuses is read as the property
    // list it is: its string and number entries are what remains.
    Archive refused;
    // NSUUID is a class the restricted reading does not accept. Read as a plain list, the archive
    // also has its object table and its top dictionary, but neither is a string or a number, so
    // two entries are left.
    const auto uuid = refused.bytes(refused.instance("NSUUID", {{"NS.uuidbytes", data("0123456789abcdef")}}));
    EXPECT_EQ(NotificationDatabase::userInfo(uuid), info({{"$archiver", "NSKeyedArchiver"}, {"$version", "100000"}}));
}

TEST(NotificationDatabaseDecodingTest, UserInfoIsEmptyForAnythingElse)
{
    Archive a;
    const std::string cases[] = {
        a.bytes(a.array({a.string("x")})), // an archive of an array is not read again as a plist
        binary(array({str("x")})),
        "not a plist",
        "",
    };
    for (const auto& bytes : cases)
        EXPECT_TRUE(NotificationDatabase::userInfo(bytes).empty());

    Archive numbers;
    // A key that is a number yields no entry, and the plain reading does not step in: it would
    // have returned "$archiver" and "$version".
    EXPECT_TRUE(NotificationDatabase::userInfo(numbers.bytes(numbers.dictionary({{numbers.number(1), numbers.string("x")}})))
                    .empty());
}

TEST(NotificationDatabaseDecodingTest, UserInfoOfTheRealArchiversComplexArchive)
{
    // The fixtures lie beside the project folder, not in it, so a checkout of the project alone
    // may lack them.
    std::ifstream in(SORVANE_SOURCE_DIR "/../shared/fixtures/keyed-archives/NSKeyedUnarchiver-ComplexTest.plist",
                     std::ios::binary);
    if (!in)
        GTEST_SKIP() << "keyed-archive fixtures not found beside the project";
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Its UUID and null objects are refused; the fallback reads the archive's own top level.
    EXPECT_EQ(NotificationDatabase::userInfo(bytes.str()),
              info({{"$archiver", "NSKeyedArchiver"}, {"$version", "100000"}}));
}
