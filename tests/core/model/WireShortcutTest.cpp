#include "core/model/WireShortcut.h"

#include "core/model/Wire.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr double kNow = 1750000000.5;

// Whatever the shortcut answers, the full decoder answers the same, failures included.
void expectSameAsTree(std::string_view line)
{
    SCOPED_TRACE(line);
    const Decoded<Command> tree = Wire::decodeThroughTree(line, kNow);
    const Decoded<Command> quick = Wire::decode(line, kNow);
    ASSERT_EQ(tree.hasValue(), quick.hasValue()) << (tree ? quick.error().message : tree.error().message);
    if (tree)
        EXPECT_EQ(quick.value(), tree.value());
    else
        EXPECT_EQ(quick.error().message, tree.error().message);
}

TEST(WireShortcutTest, TakesTheLinesOfAStream)
{
    const char* kLines[] = {
        R"({"op":"post","id":"stream-7","kind":"progress","title":"Copying","value":0.57})",
        R"({"id":"a","kind":"timer","duration":60,"app":"org.example","detail":"d","symbol":"s","tone":"warning",)"
        R"("eta":3,"endsAt":1750000060,"compact":true,"ttl":5,"from":null,"to":null})",
        R"({"op":"remove","id":"a"})",
        R"({"op":"ping"})",
        R"({"op":"quit","x":[1,{"y":null}]})",
        R"({"op":"absorb"})",
    };
    for (const char* line : kLines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(WireShortcut::decoded(line).has_value());
        expectSameAsTree(line);
    }
}

TEST(WireShortcutTest, AnswersAsTheFullDecoder)
{
    const std::string kLines[] = {
        // Numbers of every form, negative zero and underflow among them.
        R"({"id":"a","kind":"progress","value":-0,"eta":-0.0,"ttl":1e-400,"endsAt":-1e-400,"duration":1E+2})",
        R"({"id":"a","kind":"progress","value":18446744073709551615,"eta":-9223372036854775808,"ttl":0.1e-310})",
        R"({"id":"a","kind":"progress","value":0.30000000000000004,"eta":123456789.123456789})",
        // Escapes in keys and values, and duplicate keys (the last counts).
        R"({"\u0069d":"a\u0000b\ud83d\ude00\/","kind":"status","title":"x","title":"y","kind":"timer","endsAt":5})",
        R"({"op":"ping","op":"remove","id":"z"})",
        R"({"op":"remove","op":"ping"})",
        // Nulls: absent for the optional keys, failures for the required ones.
        R"({"op":null,"id":"a","kind":"status","app":null,"tone":null,"value":null,"compact":null})",
        R"({"id":null,"kind":"status"})",
        R"({"id":"a","kind":null})",
        R"({"op":"remove","id":null})",
        // Wrong types and unknown names: the full decoder's failure texts.
        R"({"id":5,"kind":"status"})",
        R"({"id":"a","kind":"Status"})",
        R"({"id":"a","kind":"status","tone":"loud"})",
        R"({"id":"a","kind":"status","title":["x"]})",
        R"({"id":"a","kind":"status","value":"1"})",
        R"({"id":"a","kind":"status","compact":1})",
        R"({"id":"a","kind":"status","ttl":true})",
        R"({"op":7})",
        R"({"op":"Ping"})",
        R"({})",
        // Endpoints and the other ops take the full decoder.
        R"({"id":"a","kind":"transfer","from":{"name":"A"},"to":{"name":"B","symbol":"s"}})",
        R"({"id":"a","kind":"transfer","from":"A"})",
        R"({"id":"a","kind":"transfer","to":{}})",
        R"({"op":"clear","app":"x"})",
        R"({"op":"watch","app":"x","name":"X"})",
        R"({"op":"orbscroll","dx":1,"dy":-2.5})",
        // What simdjson refuses and the full decoder reads or refuses its own way.
        "\xEF\xBB\xBF{\"op\":\"ping\"}",
        R"({"op":"orbscroll","dx":123456789012345678901234567890})",
        R"({"id":"a","kind":"status","value":1e309})",
        R"({"op":"ping"} {"op":"ping"})",
        R"({"op":"ping",})",
        R"([{"op":"ping"}])",
        R"("ping")",
        "{\"op\":\"ping\",\"x\":\"\xff\"}",
        "{\"op\":\"ping\",\"x\":\"\x1f\"}",
        R"({"op":"remove","id":"\udc00"})",
        "",
        " \t",
    };
    for (const std::string& line : kLines)
        expectSameAsTree(line);
}

TEST(WireShortcutTest, LongLinesTakeTheFullDecoder)
{
    const std::string title(WireShortcut::kMaxLineBytes, 'x');
    const std::string line = R"({"id":"a","kind":"status","title":")" + title + R"("})";
    EXPECT_FALSE(WireShortcut::decoded(line).has_value());
    const Decoded<Command> command = Wire::decode(line, kNow);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->as<Command::Post>()->widget.title, title);
}

} // namespace
