/*
 * Pins the one-line JSON form of each command and the way back through the decoder. A command is
 * built by a factory function, turned into a line that may be absent, and compared as a value
 * after decoding. Posting a widget writes the widget itself without an op, while the other
 * commands name theirs. Numbers that JSON cannot hold cancel the line, but broken text is
 * repaired. The link of a notification is not carried, so notify has a round trip test of its own.
 */
#include "core/model/Command.h"
#include "core/model/Wire.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The slashes show the escaping, and the info entries are given out of order to show that the line
// sorts them.
const AppNotification kNote{.id = "n/1", .app = "org.example", .appName = "Ex/ample", .title = "T",
                            .subtitle = "S", .body = "B", .date = 1700000000.25, .info = {{"b", "2/3"}, {"a", "1"}},
                            .link = "https://example.org/x"};

TEST(CommandTest, WireLines)
{
    // The lines are compared character by character, so key order, escaping and number format are
    // all part of the contract. Keys are in alphabetical order in both forms. A posted widget
    // keeps its slashes plain, while the commands with an op write them as \/. The app name of a
    // notification travels under the key "name", and an empty info is left out. Quotes and line
    // breaks inside a text are escaped, so a command stays on one line.
    struct Case {
        Command command;
        const char* line;
    };
    const Case kCases[] = {
        {Command::post({.id = "a", .kind = WidgetKind::status}), R"({"id":"a","kind":"status"})"},
        {Command::post({.id = "a/b", .kind = WidgetKind::progress, .app = "https://x.org/y", .value = 0.5,
                        .endsAt = 1700000000, .from = Endpoint{"/Volumes/A", std::nullopt}}),
         R"({"app":"https://x.org/y","endsAt":1700000000,"from":{"name":"/Volumes/A"},"id":"a/b",)"
         R"("kind":"progress","value":0.5})"},
        {Command::remove("a"), R"({"id":"a","op":"remove"})"},
        {Command::remove("a/b"), R"({"id":"a\/b","op":"remove"})"},
        {Command::clear(), R"({"op":"clear"})"},
        {Command::clear("org/x"), R"({"app":"org\/x","op":"clear"})"},
        {Command::orb(true), R"({"op":"orb","open":true})"},
        {Command::orb(false, "org.example"), R"({"app":"org.example","op":"orb","open":false})"},
        {Command::watch("org.example"), R"({"app":"org.example","op":"watch"})"},
        {Command::watch("org.example", "Ex \"1\"\n"), R"({"app":"org.example","name":"Ex \"1\"\n","op":"watch"})"},
        {Command::unwatch("org.example"), R"({"app":"org.example","op":"unwatch"})"},
        {Command::orbScroll(0, -3, 0, 0), R"({"dx":0,"dy":-3,"op":"orbscroll","x":0,"y":0})"},
        {Command::orbScroll(1.5, 0.1, -2.25, 1e300), R"({"dx":1.5,"dy":0.1,"op":"orbscroll","x":-2.25,"y":1e+300})"},
        {Command::ping(), R"({"op":"ping"})"},
        {Command::quit(), R"({"op":"quit"})"},
        {Command::absorb(), R"({"op":"absorb"})"},
        {Command::notify(kNote),
         R"({"app":"org.example","body":"B","date":1700000000.25,"id":"n\/1","info":{"a":"1","b":"2\/3"},)"
         R"("name":"Ex\/ample","op":"notify","subtitle":"S","title":"T"})"},
        {Command::notify({.id = "n", .app = "a", .date = 5}), R"({"app":"a","date":5,"id":"n","op":"notify"})"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.command.wireLine(), c.line);
    }
}

TEST(CommandTest, NonFiniteNumbersGiveNoLine)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A single bad number is enough to give up the whole line, even when the other three are fine.
    EXPECT_EQ(Command::orbScroll(0, nan, 0, 0).wireLine(), std::nullopt);
    EXPECT_EQ(Command::orbScroll(0, 0, 0, -inf).wireLine(), std::nullopt);
    // The rule holds for the optional fields of a widget and for a notification's date as well.
    EXPECT_EQ(Command::post({.id = "a", .kind = WidgetKind::timer, .endsAt = inf}).wireLine(), std::nullopt);
    EXPECT_EQ(Command::notify({.id = "n", .app = "a", .date = nan}).wireLine(), std::nullopt);
}

TEST(CommandTest, IllFormedTextIsRepairedNotFatal)
{
    std::optional<std::string> line = Command::remove("a\xFF").wireLine();
    ASSERT_TRUE(line);
    // The byte FF cannot occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD. The removed id is
    // then no longer the one that was passed in.
    EXPECT_EQ(*line, "{\"id\":\"a\xEF\xBF\xBD\",\"op\":\"remove\"}");
}

TEST(CommandTest, DecodingTheLineGivesTheCommandBack)
{
    // The values are chosen to be easy to lose: an empty detail that must not turn into an absent
    // one, a third that needs all its digits, very large and very small numbers, and text with
    // quotes and backslashes. Notify is left to the next test, because its line does not give back
    // an equal command when a link is set.
    const Command kCommands[] = {
        Command::post({.id = "w/1", .kind = WidgetKind::transfer, .app = "a", .title = "t\u00e9\"\\", .detail = "",
                       .symbol = "s", .tone = Tone::warning, .value = 1.0 / 3, .eta = 12, .endsAt = 1700000000.125,
                       .duration = 0.5, .from = Endpoint{"This Mac", "laptop"}, .to = Endpoint{"Stick", std::nullopt},
                       .compact = true, .ttl = 1e-9}),
        Command::remove("a/b"),
        Command::remove(std::string("\0\x1f", 2)),
        Command::clear(),
        Command::clear("org.example"),
        Command::orb(true),
        Command::orb(false, "x"),
        Command::watch("a"),
        Command::watch("a", "N/ame"),
        Command::unwatch("a"),
        Command::orbScroll(0.1, -1e-300, 1e300, 0),
        Command::ping(),
        Command::quit(),
        Command::absorb(),
    };
    for (const Command& command : kCommands) {
        std::optional<std::string> line = command.wireLine();
        // A missing line has to stop the test here, before it is dereferenced.
        ASSERT_TRUE(line);
        SCOPED_TRACE(*line);
        Decoded<Command> back = Wire::decode(*line, 0);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, command);
    }
}

TEST(CommandTest, NotifyLineLosesOnlyTheLink)
{
    // Decoding reads the name back into appName, and the date survives exactly because .25 has an
    // exact binary form.
    Decoded<Command> back = Wire::decode(*Command::notify(kNote).wireLine(), 0);
    ASSERT_TRUE(back);
    AppNotification withoutLink = kNote;
    withoutLink.link.reset();
    EXPECT_EQ(*back, Command::notify(withoutLink));
    // Shows that the link takes part in equality; without this, the check above could pass even if
    // the link were ignored.
    EXPECT_NE(*back, Command::notify(kNote));
}

TEST(CommandTest, EqualityIsPerCaseAndPayload)
{
    EXPECT_EQ(Command::ping(), Command::ping());
    EXPECT_NE(Command::ping(), Command::quit());
    EXPECT_NE(Command::orb(true), Command::orb(false));
    EXPECT_NE(Command::orb(true), Command::orb(true, "a"));
    // No app and an empty app are different commands, just as absent and empty texts differ in the
    // payloads.
    EXPECT_NE(Command::clear(), Command::clear(""));
    // Both carry the same text, so only the kind of command tells them apart.
    EXPECT_NE(Command::remove("a"), Command::unwatch("a"));
    EXPECT_EQ(Command::orbScroll(1, 2, 3, 4).kind(), Command::Case::orbScroll);
    EXPECT_EQ(Command::absorb().kind(), Command::Case::absorb);
}

} // namespace
