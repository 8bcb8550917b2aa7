#include "core/model/Wire.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

constexpr double kNow = 1750000000.5;

Command decoded(std::string_view line)
{
    Decoded<Command> command = Wire::decode(line, kNow);
    EXPECT_TRUE(command) << line << " -> " << (command ? "" : command.error().message);
    return command ? command.value() : Command::absorb();
}

std::string failure(std::string_view line)
{
    Decoded<Command> command = Wire::decode(line, kNow);
    EXPECT_FALSE(command) << line;
    return command ? std::string() : command.error().message;
}

TEST(WireTest, DecodesEveryOperation)
{
    struct Case {
        const char* line;
        Command expected;
    };
    const Case kCases[] = {
        {R"({"id":"a","kind":"status"})", Command::post({.id = "a", .kind = WidgetKind::status})},
        {R"({"op":null,"id":"a","kind":"status"})", Command::post({.id = "a", .kind = WidgetKind::status})},
        {R"({"op":"post","id":"a","kind":"timer","duration":5})",
         Command::post({.id = "a", .kind = WidgetKind::timer, .duration = 5})},
        {R"({"op":"remove","id":"a"})", Command::remove("a")},
        {R"({"op":"clear"})", Command::clear()},
        {R"({"op":"clear","app":null})", Command::clear()},
        {R"({"op":"clear","app":"org.example"})", Command::clear("org.example")},
        {R"({"op":"orb"})", Command::orb(true)},
        {R"({"op":"orb","open":false})", Command::orb(false)},
        {R"({"op":"orb","open":true,"app":"org.example"})", Command::orb(true, "org.example")},
        {R"({"op":"watch","app":"org.example"})", Command::watch("org.example")},
        {R"({"op":"watch","app":"org.example","name":"Example"})", Command::watch("org.example", "Example")},
        {R"({"op":"watch","app":" org.example "})", Command::watch(" org.example ")}, // blanks around are kept
        {R"({"op":"unwatch","app":"org.example"})", Command::unwatch("org.example")},
        {R"({"op":"orbscroll","dy":-3})", Command::orbScroll(0, -3, 0, 0)},
        {R"({"op":"orbscroll","dx":1.5,"dy":2,"x":-4,"y":5e-1})", Command::orbScroll(1.5, 2, -4, 0.5)},
        {R"({"op":"ping"})", Command::ping()},
        {R"({"op":"ping","id":"a"})", Command::ping()},
        {R"({"op":"quit","x":[1,{"y":null}]})", Command::quit()},
        {R"({"op":"absorb"})", Command::absorb()},
        {R"(  {"op" : "ping"}  )", Command::ping()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(decoded(c.line), c.expected);
    }
}

TEST(WireTest, FailureTexts)
{
    struct Case {
        const char* line;
        const char* description;
    };
    const Case kCases[] = {
        {R"({})", R"(missing "id")"},
        {R"({"id":"a"})", R"(missing "kind")"},
        {R"({"op":"remove"})", R"(missing "id")"},
        {R"({"op":"watch"})", R"(missing "app")"},
        {R"({"op":"unwatch"})", R"(missing "app")"},
        // An app id of nothing would be kept and drawn as an empty place in the orb.
        {R"({"op":"watch","app":"","name":"Empty"})", R"("app" must not be empty or blank)"},
        {R"({"op":"watch","app":" \t\u00a0\u2003"})", R"("app" must not be empty or blank)"},
        {R"({"op":"unwatch","app":""})", R"("app" must not be empty or blank)"},
        {R"({"op":"unwatch","app":"\n"})", R"("app" must not be empty or blank)"},
        {R"({"op":"notify"})", R"(missing "app")"},
        {R"({"op":"Ping"})",
         R"(unknown op "Ping" (post, remove, clear, ping, quit, notify, orb, watch, unwatch, absorb, orbscroll))"},
        {R"({"op":""})",
         R"(unknown op "" (post, remove, clear, ping, quit, notify, orb, watch, unwatch, absorb, orbscroll))"},
        // The op is echoed as received: unescaped, quotes and all.
        {R"({"op":"a\"b\\c\/d é"})",
         "unknown op \"a\"b\\c/d \xC3\xA9\" (post, remove, clear, ping, quit, notify, orb, watch, unwatch, "
         "absorb, orbscroll)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(failure(c.line), c.description);
    }
}

TEST(WireTest, OtherFailuresAreOneLineDescriptions)
{
    const std::string kLines[] = {
        "",
        "not json",
        R"({"id":"a","kind":"status")",
        R"([{"op":"ping"}])",
        R"("ping")",
        R"(null)",
        R"({"op":5})",
        R"({"op":["ping"]})",
        R"({"op":"remove","id":null})",
        R"({"op":"remove","id":3})",
        R"({"op":"orb","open":"yes"})",
        R"({"op":"orb","open":1})",
        R"({"op":"clear","app":false})",
        R"({"op":"watch","app":"a","name":1})",
        R"({"op":"orbscroll","dx":"1"})",
        R"({"op":"notify","app":"a","info":{"n":1}})",
        R"({"op":"notify","app":"a","info":{"n":null}})",
        R"({"op":"notify","app":"a","info":["x"]})",
        R"({"op":"notify","app":"a","date":"2025-01-01"})",
        R"({"op":"notify","app":null})",
        R"({"id":"a","kind":"status","value":1e400})",
        R"({"op":"ping"} {"op":"ping"})",
        R"({"op":"ping"})" + std::string(1, '\0'),
        "{\"op\":\"ping\",\"x\":\"\xff\xfe\"}",
        "{\"op\":\"ping\",\"x\":\"a\nb\"}",
        "{\"op\":\"ping\",\"x\xC3\":1}",
    };
    for (std::string_view line : kLines) {
        SCOPED_TRACE(line);
        std::string text = failure(line);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_EQ(text.find('\0'), std::string::npos);
    }
}

TEST(WireTest, MalformedJsonDoesNotEchoTheBytesRead)
{
    std::string text = failure("{\"op\":\"ping\"\x01\xff}");
    EXPECT_TRUE(text.starts_with("malformed JSON at byte ")) << text;
    for (char c : text)
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << text;
}

TEST(WireTest, UnknownOpWithLineBreakStaysOneLine)
{
    EXPECT_EQ(failure(R"({"op":"pi\nng"})"),
              R"(unknown op "pi\nng" (post, remove, clear, ping, quit, notify, orb, watch, unwatch, absorb, orbscroll))");
}

TEST(WireTest, NotifyWithEveryField)
{
    Command command = decoded(R"({"op":"notify","id":"n1","app":"org.example","name":"Example","title":"T",)"
                              R"("subtitle":"S","body":"B","date":1700000000.25,"info":{"k":"v","l":""},)"
                              R"("link":"https://example.org/a"})");
    const AppNotification expected{.id = "n1", .app = "org.example", .appName = "Example", .title = "T",
                                    .subtitle = "S", .body = "B", .date = 1700000000.25,
                                    .info = {{"k", "v"}, {"l", ""}}, .link = "https://example.org/a"};
    EXPECT_EQ(command, Command::notify(expected));
}

TEST(WireTest, NotifyFillsInIdDateAndInfo)
{
    const char* line = R"({"op":"notify","app":"com.anthropic.claudefordesktop"})";
    Command first = decoded(line);
    Command second = decoded(line);
    const auto* a = first.as<Command::Notify>();
    const auto* b = second.as<Command::Notify>();
    ASSERT_TRUE(a && b);
    static const std::regex kPosted("posted-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(a->notification.id, kPosted)) << a->notification.id;
    EXPECT_NE(a->notification.id, b->notification.id);
    EXPECT_EQ(a->notification.date, kNow);
    EXPECT_TRUE(a->notification.info.empty());
    EXPECT_EQ(a->notification.link, std::nullopt);
    EXPECT_EQ(a->notification.appName, std::nullopt);
}

TEST(WireTest, NotifyDropsRefusedLinksOnly)
{
    Command command = decoded(R"x({"op":"notify","id":"n","app":"a","link":"javascript:alert(1)"})x");
    ASSERT_TRUE(command.as<Command::Notify>());
    EXPECT_EQ(command.as<Command::Notify>()->notification.link, std::nullopt);

    command = decoded(R"({"op":"notify","id":"n","app":"a","link":"HTTPS://x.org"})");
    EXPECT_EQ(command.as<Command::Notify>()->notification.link, "HTTPS://x.org");
}

TEST(WireTest, WithoutNowUsesTheWallClock)
{
    Decoded<Command> command = Wire::decode(R"({"op":"notify","app":"a"})");
    ASSERT_TRUE(command);
    EXPECT_GT(command->as<Command::Notify>()->notification.date, 1.7e9);
}

TEST(WireTest, HostileInputs)
{
    // Deep nesting, inside an ignored key or at the top.
    std::string deep = R"({"op":"ping","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_TRUE(failure(deep).starts_with("malformed JSON"));
    EXPECT_TRUE(failure(std::string(1 << 20, '[')).starts_with("malformed JSON"));
    EXPECT_TRUE(failure(std::string(1 << 20, '{')).starts_with("malformed JSON"));

    // Modest nesting in an ignored key is fine, and brackets in strings do not count.
    std::string nested = R"({"op":"ping","x":)" + std::string(200, '[') + std::string(200, ']') + R"(,"s":")" +
                         std::string(5000, '[') + R"("})";
    EXPECT_EQ(decoded(nested), Command::ping());
    std::string escapedQuote = R"({"op":"ping","s":"\")" + std::string(5000, '{') + R"("})";
    EXPECT_EQ(decoded(escapedQuote), Command::ping());

    // Huge and tiny numbers.
    EXPECT_EQ(decoded(R"({"op":"orbscroll","dx":1e308,"dy":-1e-400,"x":123456789012345678901234567890})"),
              Command::orbScroll(1e308, -0.0, 1.2345678901234568e29, 0));
    EXPECT_TRUE(failure(R"({"op":"orbscroll","dx":1e309})").starts_with("malformed JSON"));
    std::string longNumber = R"({"op":"orbscroll","dx":1)" + std::string(100000, '0') + "}";
    EXPECT_TRUE(failure(longNumber).starts_with("malformed JSON"));

    // NUL bytes: escaped inside a string they are part of it; raw they are malformed.
    Command withNul = decoded(R"({"op":"remove","id":"a\u0000b"})");
    EXPECT_EQ(withNul, Command::remove(std::string("a\0b", 3)));
    failure(std::string(R"({"op":"remove","id":"a)") + '\0' + R"(b"})");
    failure(std::string(1, '\0'));
    EXPECT_EQ(failure(std::string(R"({"op":"ping"})") + '\0' + R"({"op":"quit"})"), "malformed JSON at byte 14: NUL byte");

    // Ill-formed UTF-8 is malformed JSON; U+FFFD, as the server repairs it, is fine.
    failure("{\"op\":\"remove\",\"id\":\"\xC0\xAF\"}");
    failure("{\"op\":\"remove\",\"id\":\"\xED\xA0\x80\"}");
    EXPECT_EQ(decoded("{\"op\":\"remove\",\"id\":\"\xEF\xBF\xBD\"}"), Command::remove("\xEF\xBF\xBD"));
    // A lone surrogate escape is refused too.
    failure(R"({"op":"remove","id":"\ud800"})");
    EXPECT_EQ(decoded(R"({"op":"remove","id":"\ud83d\ude00"})"), Command::remove("\xF0\x9F\x98\x80"));
}

TEST(WireTest, DuplicateKeysKeepTheLast)
{
    EXPECT_EQ(decoded(R"({"op":"quit","op":"ping"})"), Command::ping());
}

} // namespace
