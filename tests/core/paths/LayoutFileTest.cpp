/*
 * Checks that LayoutFile turns a JSON object with an "order" array of strings into a list and
 * back. The loading test feeds hand-written contents and expects an empty list for a document of
 * the wrong shape. The others save into a temporary folder and load or read the result, covering
 * long lists, folder creation, exact output bytes and failing saves.
 */
#include "core/paths/LayoutFile.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Order = std::vector<std::string>;

TEST(LayoutFileTest, LoadsOnlyAnArrayOfStrings)
{
    struct Case {
        const char* name;
        const char* content; // nullptr: no file
        Order expected;
    };
    const Case kCases[] = {
        { "duplicates kept", R"({"order": ["a", "b", "a"]})", { "a", "b", "a" } },
        { "any valid form", "\n { \"extra\": 1,\n  \"order\" : [\"x\"] }\n", { "x" } },
        { "empty array", R"({"order": []})", {} },
        { "non-string element", R"({"order": ["a", 1]})", {} },
        { "null element", R"({"order": ["a", null]})", {} },
        { "order not an array", R"({"order": "a"})", {} },
        { "top-level array", R"(["a"])", {} },
        { "no order key", R"({"Order": ["a"]})", {} },
        { "empty file", "", {} },
        { "malformed", R"({"order": ["a")", {} },
        { "trailing garbage", R"({"order": ["a"]} x)", {} },
        { "missing file", nullptr, {} },
    };
    // The folder is made anew for each case, so the missing-file case cannot pick up a layout.json
    // written by the case before it.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        if (c.content)
            tmp.write("layout.json", c.content);
        EXPECT_EQ(LayoutFile::load(tmp / "layout.json"), c.expected);
    }
}

TEST(LayoutFileTest, KeepsLongListsWhole)
{
    TempFolder tmp;
    Order order;
    for (int i = 0; i < 150; ++i)
        order.push_back("id-" + std::to_string(i));
    LayoutFile::save(order, tmp / "layout.json");
    EXPECT_EQ(LayoutFile::load(tmp / "layout.json"), order);
}

TEST(LayoutFileTest, SaveRoundTripsAndCreatesTheFolder)
{
    TempFolder tmp;
    const std::string path = tmp / "new/folder/layout.json";
    LayoutFile::save({ "x" }, path);
    EXPECT_EQ(LayoutFile::load(path), Order { "x" });

    LayoutFile::save({ "b", "a/\"q\"", "\xC3\xA9" }, path);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The list mixes a slash, quotes and a two-byte UTF-8 character, so escaping has to
    // survive both directions.
    EXPECT_EQ(LayoutFile::load(path), (Order { "b", "a/\"q\"", "\xC3\xA9" }));
    // Pretty-printed with the single key, one element per line.
    LayoutFile::save({ "b", "a" }, path);
    EXPECT_EQ(tmp.read("new/folder/layout.json"), "{\n  \"order\": [\n    \"b\",\n    \"a\"\n  ]\n}\n");
}

TEST(LayoutFileTest, SavesWhatItCanAndNeverThrows)
{
    TempFolder tmp;
    const std::string path = tmp / "layout.json";
    LayoutFile::save({ "kept" }, path);
    // The byte FF cannot occur in UTF-8, so the string has no exact JSON form.
    LayoutFile::save({ "bad \xFF utf-8", "b" }, path); // written with U+FFFD, the list kept
    EXPECT_EQ(LayoutFile::load(path), (Order { "bad \xEF\xBF\xBD utf-8", "b" }));

    // A parent that is a file: nothing is written, nothing throws.
    tmp.write("plain", "x");
    LayoutFile::save({ "a" }, tmp / "plain/layout.json");
    EXPECT_EQ(tmp.read("plain"), "x");
}

} // namespace
