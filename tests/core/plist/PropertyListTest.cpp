/*
 * Checks PropertyList::read on binary and XML input, both for the values it yields and for the
 * input it refuses. Ordinary lists come from the builder, while handMade assembles binary files
 * from raw object bytes so that references can point anywhere. With those the tests probe cycles,
 * bad references, unusable keys, heavy sharing and deep nesting. Several refusals are paired with
 * a nearby input that must still read, so a reader that rejects too much fails as well.
 */
#include "core/plist/PropertyList.h"

#include "tests/testkit/PlistBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace PlistBuilder;

namespace {

// A binary property list written by hand from raw object bytes, so tests can
// make graphs that no writer would produce (cycles, shared references).
// One-byte offsets are not enough past 255 bytes, so offsets take four bytes
// and references one or two.
std::string handMade(const std::vector<std::string>& objects, std::uint64_t top = 0, unsigned refSize = 1)
{
    std::string out = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (const auto& o : objects) {
        // The offset is taken before the object is appended and counts from the start of the file,
        // so the first object sits at 8, right after the header.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out += o;
    }
    const std::uint64_t table = out.size();
    // Offsets are written high byte first: 264 becomes 00 00 01 08.
    for (const auto off : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((off >> shift) & 0xFF));
    // The trailer is 32 bytes: these six, the two size bytes, then three eight-byte numbers for
    // the object count, the top object and the start of the offset table. A reader finds it from
    // the end of the file, so nothing may follow it.
    out.append(6, '\0');
    out.push_back(4);
    // This must equal the size given to ref for the objects, or the reader splits the references
    // at the wrong places.
    out.push_back(static_cast<char>(refSize));
    auto be64 = [&](std::uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    be64(objects.size());
    be64(top);
    be64(table);
    return out;
}

// Encodes an object number high byte first: ref(5) is the byte 05 and ref(300, 2) is 01 2C. A
// number too large for the size loses its high bytes, so one byte reaches no further than object
// 255.
std::string ref(std::uint64_t index, unsigned size = 1)
{
    std::string out;
    for (int shift = static_cast<int>(size - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((index >> shift) & 0xFF));
    return out;
}

} // namespace

TEST(PropertyListTest, ReadsBinaryAndXmlAlike)
{
    auto make = [] {
        return dict({{"text", str("héllo")},
                     {"count", integer(-3)},
                     {"ratio", real(0.5)},
                     {"flag", boolean(true)},
                     {"blob", data(std::string("\x00\x01", 2))},
                     {"list", array({str("a"), integer(7)})}});
    };
    for (const auto& bytes : {binary(make()), xml(make())}) {
        const auto value = PropertyList::read(bytes);
        ASSERT_TRUE(value);
        ASSERT_TRUE(value->hasStringKeys());
        // The keys are expected in alphabetical order, not in the order they were built, where
        // text came first.
        EXPECT_EQ(value->keys(), (std::vector<std::string>{"blob", "count", "flag", "list", "ratio", "text"}));
        EXPECT_EQ(value->find("text")->text(), "héllo");
        EXPECT_EQ(value->find("count")->integerValue(), -3);
        EXPECT_EQ(value->find("count")->numberText(), "-3");
        EXPECT_EQ(value->find("ratio")->numberText(), "0.5");
        EXPECT_EQ(value->find("flag")->numberText(), "1");
        // The length is passed explicitly because the data starts with a zero byte, which would
        // otherwise end the string at once.
        EXPECT_EQ(value->find("blob")->text(), std::string("\x00\x01", 2));
        EXPECT_EQ(value->find("list")->items().size(), 2u);
    }
}

TEST(PropertyListTest, RefusesWhatIsNoPropertyList)
{
    const std::string good = binary(dict({{"a", str("b")}}));
    const std::vector<std::string> cases = {
        "",
        "hello",
        "{\"json\": 1}",
        "bplist00",
        good.substr(0, good.size() - 1),       // trailer cut
        good.substr(0, good.size() / 2),       // objects cut
        "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
    };
    for (const auto& bytes : cases) {
        // The inputs may hold unprintable bytes, so they are escaped for the trace.
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_FALSE(PropertyList::read(bytes));
    }
}

// In these objects the high half of the first byte gives the type and the low half the count: A1
// is an array of one, D1 a dictionary of one pair, 50 an empty string. A dictionary lists its key
// references before its value references, so in the D1 cases object 1 is the key and object 2 the
// value.
TEST(PropertyListTest, RefusesReferenceCyclesAndOutOfRangeReferences)
{
    // 0: array [1]; 1: array [0]
    EXPECT_FALSE(PropertyList::read(handMade({"\xA1" + ref(1), "\xA1" + ref(0)})));
    // An array that holds itself.
    EXPECT_FALSE(PropertyList::read(handMade({"\xA1" + ref(0)})));
    // A reference past the last object.
    EXPECT_FALSE(PropertyList::read(handMade({"\xA1" + ref(5), "\x50"})));
    // A dictionary whose count runs past the object area.
    EXPECT_FALSE(PropertyList::read(handMade({"\xDF\x10\x7F" + ref(1) + ref(1), "\x50"})));
    // Dictionary keys that libplist cannot take as keys.
    EXPECT_FALSE(PropertyList::read(handMade({"\xD1" + ref(1) + ref(2), std::string("\x10\x05", 2), "\x51x"})));
    // A key with a zero byte in the middle. The literal is split after 53 because the letter a
    // would otherwise be read as another hex digit.
    EXPECT_FALSE(PropertyList::read(handMade({"\xD1" + ref(1) + ref(2), std::string("\x53" "a\0b", 4), "\x51x"})));
    EXPECT_FALSE(PropertyList::read(handMade({"\xD1" + ref(1) + ref(2), std::string("\x61\x00\x00", 3), "\x51x"})));
    // Also a one-character UTF-16 key, but holding 0041 instead of 0000. It reads as A, so the
    // zero character is what rules out the key above.
    const auto keyed = PropertyList::read(handMade({"\xD1" + ref(1) + ref(2), std::string("\x61\x00\x41", 3), "\x51x"}));
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->keys(), std::vector<std::string>{"A"});
    // Sanity: the same layout without the fault reads.
    EXPECT_TRUE(PropertyList::read(handMade({"\xA1" + ref(1), "\x50"})));
}

TEST(PropertyListTest, RefusesSharedReferencesThatWouldUnfoldTooFar)
{
    // Object i is an array holding object i+1 twice: 2^40 values once unfolded,
    // in a file of a few hundred bytes.
    std::vector<std::string> objects;
    // The file stays tiny: 8 bytes of header, 40 arrays of 3 bytes, a 2-byte string, 41 offsets of
    // 4 bytes and the 32-byte trailer make 326 bytes.
    constexpr int kLevels = 40;
    for (int i = 0; i < kLevels; ++i)
        objects.push_back("\xA2" + ref(static_cast<std::uint64_t>(i + 1)) + ref(static_cast<std::uint64_t>(i + 1)));
    objects.push_back("\x51x");
    EXPECT_FALSE(PropertyList::read(handMade(objects)));

    // A little sharing is fine.
    std::vector<std::string> small(objects.end() - 6, objects.end());
    // The copied arrays still carry numbers from the long list, 36 to 40, which do not exist among
    // six objects. They are rewritten to 1 to 5, giving 2^5 = 32 strings once unfolded.
    for (int i = 0; i < 5; ++i)
        small[static_cast<std::size_t>(i)] = "\xA2" + ref(static_cast<std::uint64_t>(i + 1)) + ref(static_cast<std::uint64_t>(i + 1));
    const auto value = PropertyList::read(handMade(small));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->items().size(), 2u);
}

TEST(PropertyListTest, RefusesNestingDeeperThanTheLimit)
{
    // Builds exactly depth nested arrays: depth - 1 arrays of one element and an empty one at the
    // bottom, so chain(1) is a lone empty array. References take two bytes because the longest
    // chain has 20000 objects.
    auto chain = [](int depth) {
        std::vector<std::string> objects;
        for (int i = 0; i < depth - 1; ++i)
            objects.push_back("\xA1" + ref(static_cast<std::uint64_t>(i + 1), 2));
        objects.push_back("\xA0");
        return handMade(objects, 0, 2);
    };
    EXPECT_TRUE(PropertyList::read(chain(PropertyList::kMaxDepth)));
    EXPECT_FALSE(PropertyList::read(chain(PropertyList::kMaxDepth + 1)));
    EXPECT_FALSE(PropertyList::read(chain(20000)));

    // Each array is closed again, so the document is well formed and its depth is the reason to
    // refuse it.
    std::string deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 5000; ++i)
        deepXml += "<array>";
    for (int i = 0; i < 5000; ++i)
        deepXml += "</array>";
    deepXml += "</plist>";
    EXPECT_FALSE(PropertyList::read(deepXml));
}

TEST(PropertyListTest, RepairsStringsThatAreNotUtf8)
{
    // The stray byte FF becomes U+FFFD and the text around it stays. The literal is split before b
    // because b is also a hex digit.
    const auto value = PropertyList::read(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>t</key><string>a\xFF" "b</string></dict></plist>");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->find("t")->text(), "a\xEF\xBF\xBD" "b");
}
