/*
 * Checks how KeyedArchive::decode turns the object table of a keyed archive into a PropertyValue
 * tree, and what it refuses. Most tests fill an Archive with numbered objects, link them by those
 * numbers, and pass the serialised bytes of a chosen root to decode. One mixed root is decoded
 * from binary and from XML, and a table of archives each break one rule of structure, class or
 * size. The last test decodes archive files from a fixture folder and is skipped when the first of
 * them is not there.
 */
#include "core/plist/KeyedArchive.h"

#include "tests/testkit/PlistBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace PlistBuilder;

namespace {

// Reads a whole fixture as raw bytes. An unreadable file gives nullopt instead of a failure, which
// leaves the caller to choose between skipping and failing.
std::optional<std::string> fixture(const std::string& name)
{
    const auto path = std::filesystem::path(SORVANE_SOURCE_DIR "/../shared/fixtures/keyed-archives") / name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

TEST(KeyedArchiveTest, DecodesEveryAllowedClass)
{
    Archive a;
    // Members refer to other objects by number, and uid marks such a number as a reference. Inline
    // values such as real(12.5) below need no entry of their own in the table. A null base is
    // accepted here, although a null inside a collection is refused further down.
    const auto url = a.instance("NSURL", {{"NS.base", uid(Archive::kNull)}, {"NS.relative", uid(a.string("https://x.org/a"))}});
    const auto date = a.instance("NSDate", {{"NS.time", real(12.5)}});
    const auto mutableString = a.instance("NSMutableString", {{"NS.string", str("grown")}});
    const auto mutableData = a.instance("NSMutableData", {{"NS.data", data("\x01\x02")}});
    // The mutable class names must decode to the same kinds of value as the plain ones, which is
    // why the checks below compare with ordinary arrays, strings and data.
    const auto list = a.array({a.string("one"), a.number(2)}, "NSMutableArray");
    const auto inner = a.dictionary({{a.string("k"), a.string("v")}}, "NSMutableDictionary");
    const auto root = a.dictionary({{a.string("url"), url},
                                    {a.string("date"), date},
                                    {a.string("string"), mutableString},
                                    {a.string("data"), mutableData},
                                    {a.string("list"), list},
                                    {a.string("inner"), inner},
                                    {a.string("flag"), a.add(boolean(false))},
                                    {a.string("raw"), a.add(data("xyz"))}});
    // The same object table is serialised twice, so a failure in one round alone points at the
    // handling of that format.
    for (bool asXml : {false, true}) {
        SCOPED_TRACE(asXml ? "xml" : "binary");
        const auto value = KeyedArchive::decode(a.bytes(root, asXml));
        ASSERT_TRUE(value);
        ASSERT_TRUE(value->hasStringKeys());
        EXPECT_EQ(value->find("url")->type(), PropertyValue::Type::url);
        EXPECT_EQ(value->find("url")->text(), "https://x.org/a");
        EXPECT_EQ(value->find("date")->type(), PropertyValue::Type::date);
        // The number stored under NS.time comes back as it is: 12.5 goes in and 12.5 comes out,
        // with no shift to another epoch.
        EXPECT_EQ(value->find("date")->realValue(), 12.5);
        EXPECT_EQ(*value->find("string"), PropertyValue::string("grown"));
        EXPECT_EQ(*value->find("data"), PropertyValue::data("\x01\x02"));
        EXPECT_EQ(*value->find("list"), PropertyValue::array({PropertyValue::string("one"), PropertyValue::integer(2)}));
        EXPECT_EQ(value->find("inner")->find("k")->text(), "v");
        EXPECT_EQ(*value->find("flag"), PropertyValue::boolean(false));
        EXPECT_EQ(*value->find("raw"), PropertyValue::data("xyz"));
    }
}

TEST(KeyedArchiveTest, SharedObjectsDecodeAtEveryUse)
{
    Archive a;
    // The number is used twice in the array, so two elements point at one table entry. The decoder
    // must not take a second visit for a cycle: only an object met again inside itself is one.
    const auto shared = a.string("baa");
    const auto value = KeyedArchive::decode(a.bytes(a.array({shared, shared, a.string("sheep")})));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, PropertyValue::array({PropertyValue::string("baa"), PropertyValue::string("baa"),
                                            PropertyValue::string("sheep")}));
}

TEST(KeyedArchiveTest, RefusesEverythingOutsideTheRules)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each block has its own Archive, so object numbers start afresh and a broken object cannot
    // leak into the next case.
    std::vector<Case> cases;
    {
        Archive a;
        cases.push_back({"class outside the allowed set", a.bytes(a.instance("NSUUID", {{"NS.uuidbytes", data("0123456789abcdef")}}))});
    }
    {
        Archive a;
        // The outer array and its first string are fine. One refused member must fail the whole
        // decode rather than be dropped from the list.
        const auto inner = a.instance("NSNull", {});
        cases.push_back({"disallowed member", a.bytes(a.array({a.string("x"), inner}))});
    }
    {
        Archive a;
        // No object 999 was ever added, so the second element points past the end of the table.
        cases.push_back({"dangling reference", a.bytes(a.array({a.string("x"), 999}))});
    }
    {
        Archive a;
        cases.push_back({"dangling root", a.bytes(77)});
    }
    {
        Archive a;
        cases.push_back({"null inside a collection", a.bytes(a.array({Archive::kNull}))});
    }
    {
        Archive a;
        cases.push_back({"null root", a.bytes(Archive::kNull)});
    }
    {
        Archive a;
        // A slot's number has to exist before its contents can mention it. Reserving first and
        // filling afterwards lets the array list its own number.
        const auto slot = a.reserve();
        a.fill(slot, dict({{"$class", uid(a.classNamed("NSArray"))}, {"NS.objects", array({uid(slot)})}}));
        cases.push_back({"array that holds itself", a.bytes(slot)});
    }
    {
        Archive a;
        const auto first = a.reserve();
        // The array needs just the number of the first object, which is still unfilled here. Once
        // filled, the dictionary holds the array and the array holds the dictionary, so the loop
        // closes after two steps.
        const auto second = a.array({first});
        a.fill(first, dict({{"$class", uid(a.classNamed("NSDictionary"))},
                            {"NS.keys", array({uid(a.string("k"))})},
                            {"NS.objects", array({uid(second)})}}));
        cases.push_back({"two objects in a cycle", a.bytes(first)});
    }
    {
        Archive a;
        // Keys and values are paired by position. With keys a and b but the single value c, b has
        // no partner.
        cases.push_back({"keys and values of different counts",
                         a.bytes(a.instance("NSDictionary", {{"NS.keys", array({uid(a.string("a")), uid(a.string("b"))})},
                                                             {"NS.objects", array({uid(a.string("c"))})}}))});
    }
    {
        Archive a;
        // The reference leads to a plain string that spells an allowed class name, not to a class
        // description. Matching on the text alone would let it through.
        cases.push_back({"class reference that is no class",
                         a.bytes(a.add(dict({{"$class", uid(a.string("NSArray"))}, {"NS.objects", array({})}})))});
    }
    {
        // Each level holds the next one twice: 2^30 uses of shared objects.
        Archive a;
        // Each round doubles the leaves: 2 after the first, 4 after the second, 8 after the third.
        // The table grows by one array a round, so the size of the input says nothing about the
        // work of unfolding it.
        auto level = a.string("leaf");
        for (int i = 0; i < 30; ++i)
            level = a.array({level, level});
        cases.push_back({"shared objects used too often", a.bytes(level)});
    }
    {
        Archive a;
        auto level = a.string("leaf");
        // Going five past the limit keeps the case too deep whether or not the leaf or the root
        // counts as a level. There is no sharing and no cycle, so depth is what remains to refuse.
        for (int i = 0; i < KeyedArchive::kMaxDepth + 5; ++i)
            level = a.array({level});
        cases.push_back({"nesting too deep", a.bytes(level)});
    }
    cases.push_back({"plain property list", binary(dict({{"a", str("b")}}))});
    // This one has an object table and a root that resolves to the string x, but it names a
    // different archiver.
    cases.push_back({"another archiver",
                     binary(dict({{"$archiver", str("Other")}, {"$objects", array({str("$null"), str("x")})},
                                  {"$top", dict({{"root", uid(1)}})}}))});
    cases.push_back({"not a property list", "garbage"});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(KeyedArchive::decode(c.bytes));
    }
}

TEST(KeyedArchiveTest, DictionaryWithKeysThatAreNotStringsIsNoStringMap)
{
    Archive a;
    // The one key is the number 1. Decoding still succeeds and gives a dictionary, so callers have
    // to ask hasStringKeys before treating the value as a map from strings.
    const auto value = KeyedArchive::decode(a.bytes(a.dictionary({{a.number(1), a.string("one")}})));
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->isDictionary());
    EXPECT_FALSE(value->hasStringKeys());
}

TEST(KeyedArchiveTest, ReadsWhatTheRealArchiverWrote)
{
    const auto array = fixture("NSKeyedUnarchiver-ArrayTest.plist");
    // The first fixture stands for the whole folder: if it cannot be read, the test is skipped.
    if (!array)
        GTEST_SKIP() << "keyed-archive fixtures not found beside the project";

    const auto baa = KeyedArchive::decode(*array);
    ASSERT_TRUE(baa);
    EXPECT_EQ(*baa, PropertyValue::array({PropertyValue::string("baa"), PropertyValue::string("baa"),
                                          PropertyValue::string("black"), PropertyValue::string("sheep")}));

    const auto url = KeyedArchive::decode(*fixture("NSKeyedUnarchiver-URLTest.plist"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->type(), PropertyValue::Type::url);

    // Outside the allowed classes: a UUID and a null object in the complex
    // archive, a notification object, an ordered set and values.
    for (const char* name : {"NSKeyedUnarchiver-ComplexTest.plist", "NSKeyedUnarchiver-NotificationTest.plist",
                             "NSKeyedUnarchiver-UUIDTest.plist", "NSKeyedUnarchiver-OrderedSetTest.plist",
                             "NSKeyedUnarchiver-RangeTest.plist", "NSKeyedUnarchiver-RectTest.plist",
                             "NSKeyedUnarchiver-EdgeInsetsTest.plist", "NSKeyedUnarchiver-ConcreteValueTest.plist"}) {
        SCOPED_TRACE(name);
        // Past the skip above, an absent file is a failure. The assertion also has to come before
        // the dereference in the next check.
        const auto bytes = fixture(name);
        ASSERT_TRUE(bytes);
        EXPECT_FALSE(KeyedArchive::decode(*bytes));
    }
}
