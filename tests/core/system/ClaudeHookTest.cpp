/*
 * Feeds hook events as JSON text to ClaudeHook::command and compares the optional Command that
 * comes back: a post of a card, a removal, or nothing. The card id is "claude-" plus the session
 * id, so the events of one session address one card. The card's title, and the worktree named in a
 * "Finished" detail, come from the working directory, whose splitting is also tested directly
 * through ClaudeHook::names.
 */
#include "core/system/ClaudeHook.h"

#include "tests/core/system/SystemTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The waiting flag sets symbol and tone together, so a row cannot expect a mixed card; both kinds
// share one ttl.
HUDWidget card(const std::string& id, const std::string& title, const std::string& detail, bool waiting)
{
    return HUDWidget {.id = id, .kind = WidgetKind::status, .app = "claude", .title = title, .detail = detail,
                      .symbol = waiting ? "exclamationmark.bubble" : "checkmark.bubble",
                      .tone = waiting ? Tone::warning : Tone::success, .ttl = 43200.0};
}

} // namespace

TEST(ClaudeHookTest, EventsBecomeCardsAndRemovals)
{
    struct Case {
        const char* json;
        std::optional<Command> command;
    };
    // A wrong type in an optional field does not drop the event: a message of 42 reads as "Waiting
    // for you", and a cwd that is an array gives the title "Claude". The session id goes into the
    // card id unaltered, so "s 1/x" becomes "claude-s 1/x".
    const Case cases[] = {
        {R"({"hook_event_name":"Notification","session_id":"s1","cwd":"/Users/a/code/app",)"
         R"("message":"Permission needed"})",
         Command::post(card("claude-s1", "app", "Permission needed", true))},
        {R"({"hook_event_name":"Notification","session_id":"s1","cwd":"/Users/a/code/app","message":""})",
         Command::post(card("claude-s1", "app", "Waiting for you", true))},
        {R"({"hook_event_name":"Notification","session_id":"s1","cwd":"/Users/a/code/app"})",
         Command::post(card("claude-s1", "app", "Waiting for you", true))},
        {R"({"hook_event_name":"Notification","session_id":"s1","message":42})",
         Command::post(card("claude-s1", "Claude", "Waiting for you", true))},
        {R"({"hook_event_name":"Stop","session_id":"s2","cwd":"/Users/a/code/app/.claude/worktrees/fix-login"})",
         Command::post(card("claude-s2", "app", "Finished \u00B7 fix-login", false))},
        {R"({"hook_event_name":"Stop","session_id":"s2","cwd":"/x/.claude/worktrees"})",
         Command::post(card("claude-s2", "x", "Finished", false))},
        {R"({"hook_event_name":"Stop","session_id":"s2","cwd":["/a"]})",
         Command::post(card("claude-s2", "Claude", "Finished", false))},
        {R"({"hook_event_name":"UserPromptSubmit","session_id":"s1"})", Command::remove("claude-s1")},
        {R"({"hook_event_name":"PostToolUse","session_id":"s1","cwd":7})", Command::remove("claude-s1")},
        {R"({"hook_event_name":"SessionEnd","session_id":"s 1/x"})", Command::remove("claude-s 1/x")},
        {R"({"session_id":"s1","hook_event_name":"Stop","extra":{"deep":[1,2,3]}})",
         Command::post(card("claude-s1", "Claude", "Finished", false))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ClaudeHook::command(c.json), c.command);
    }
}

TEST(ClaudeHookTest, MalformedOrUnknownEventsGiveNothing)
{
    // Unlike message and cwd, the event name and session id are required, and a missing or wrongly
    // typed one gives no command. Event names compare with case, so "stop" is not "Stop". A
    // top-level array is refused even when it holds a valid event.
    const char* cases[] = {
        R"({"hook_event_name":"PostToolUse","session_id":""})",
        R"({"hook_event_name":"PreToolUse","session_id":"s1"})",
        R"({"hook_event_name":"stop","session_id":"s1"})",
        R"({"hook_event_name":"Stop"})",
        R"({"hook_event_name":"Stop","session_id":null})",
        R"({"hook_event_name":"Stop","session_id":12})",
        R"({"hook_event_name":["Stop"],"session_id":"s1"})",
        R"({"session_id":"s1"})",
        R"([{"hook_event_name":"Stop","session_id":"s1"}])",
        "42",
        "\"Stop\"",
        "null",
        "",
        "not json",
        R"({"hook_event_name":"Stop","session_id":"s1")",
        "{\"hook_event_name\":\"Stop\",\"session_id\":\"\xff\xfe\"}",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(ClaudeHook::command(json), std::nullopt);
    }
    // Bytes after a NUL are still part of the input, not the end of it.
    const std::string withNul("{\"hook_event_name\":\"Stop\",\"session_id\":\"s1\"}\0junk", 50);
    // The length of 50 covers 44 bytes of valid JSON, the NUL, "junk" and the literal's own ending
    // NUL. A parser that stopped at the first NUL would see a complete Stop event and return a
    // card.
    EXPECT_EQ(ClaudeHook::command(withNul), std::nullopt);
    // Deep nesting is refused or parsed, never a crash.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The top level is an array rather than an object, so the answer is the same whether the
    // parser gives up on the depth or gets through it.
    EXPECT_EQ(ClaudeHook::command(deep), std::nullopt);
}

TEST(ClaudeHookTest, NamesFromTheWorkingDirectory)
{
    struct Case {
        std::optional<std::string> cwd;
        ClaudeHook::Names names;
    };
    // Empty parts are dropped, so "//a//b//" is just a and b. A worktree needs ".claude" right
    // before the first "worktrees" and a part before that: in
    // /Users/a/code/app/.claude/worktrees/fix-login/src the title is app, two parts before
    // "worktrees", and the worktree is fix-login, the part after it. Where the pattern does not
    // fit, the last part is the title, as in /Users/a/worktrees/b.
    const Case cases[] = {
        {"/Users/a/code/app", {"app", std::nullopt}},
        {"/Users/a/code/app/", {"app", std::nullopt}},
        {"/Users/a/code/app/.claude/worktrees/fix-login", {"app", "fix-login"}},
        {"/Users/a/code/app/.claude/worktrees/fix-login/src", {"app", "fix-login"}},
        {"/x/.claude/worktrees", {"x", std::nullopt}},
        {"/.claude/worktrees/a", {"a", std::nullopt}}, // "worktrees" at position 1
        {"/worktrees/a", {"a", std::nullopt}},
        {"/Users/a/worktrees/b", {"b", std::nullopt}},
        // Only the first "worktrees" counts.
        {"/p/q/worktrees/r/.claude/worktrees/s", {"s", std::nullopt}},
        {"relative/app", {"app", std::nullopt}},
        {"//a//b//", {"b", std::nullopt}},
        {"/", {"Claude", std::nullopt}},
        {"", {"Claude", std::nullopt}},
        {std::nullopt, {"Claude", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd.value_or("(none)"));
        EXPECT_EQ(ClaudeHook::names(c.cwd), c.names);
    }
}
