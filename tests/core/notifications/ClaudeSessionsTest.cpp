/*
 * Checks the steps that lead from a session file's text to a link: parsing the JSON, picking the
 * session for a notification's title, and building a URL from a valid id. The checks work on
 * values in memory, without session files. The tables put their input in SCOPED_TRACE, so a
 * failure names the row it came from.
 */
#include "core/notifications/ClaudeSessions.h"

#include <gtest/gtest.h>

TEST(ClaudeSessionsTest, ParsesSessionFiles)
{
    struct Case {
        const char* json;
        std::optional<ClaudeSession> expected;
    };
    // A string sessionId starting with "local_" and a string title are required; without either
    // there is no session. The other two fields are optional, and a wrong type reads as their
    // default: "soon" gives 0 and "yes" gives false. An integer such as 17 is accepted as a time,
    // and the unknown key "x" is ignored.
    const Case cases[] = {
        {R"({"sessionId":"local_abc","title":"Fix the build","lastActivityAt":1700.5,"isArchived":true,"x":1})",
         ClaudeSession{"local_abc", "Fix the build", 1700.5, true}},
        {R"({"sessionId":"local_abc","title":"T"})", ClaudeSession{"local_abc", "T", 0, false}},
        {R"({"sessionId":"local_abc","title":"T","lastActivityAt":"soon","isArchived":"yes"})",
         ClaudeSession{"local_abc", "T", 0, false}},
        {R"({"sessionId":"local_abc","title":"T","lastActivityAt":17})", ClaudeSession{"local_abc", "T", 17, false}},
        {R"({"sessionId":"remote_abc","title":"T"})", std::nullopt},
        {R"({"sessionId":5,"title":"T"})", std::nullopt},
        {R"({"sessionId":"local_abc"})", std::nullopt},
        {R"({"sessionId":"local_abc","title":null})", std::nullopt},
        {R"(["local_abc"])", std::nullopt},
        {"{", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ClaudeSessions::parse(c.json), c.expected);
    }
}

TEST(ClaudeSessionsTest, MatchesByTrimmedLowerCaseTitle)
{
    // Four titles become "deploy fix" once trimmed and lowercased. local_d is the latest at 99 but
    // archived, so it is passed over; local_b and local_c tie at 20, and the earlier in the list
    // wins.
    const std::vector<ClaudeSession> sessions = {
        {"local_a", "Deploy Fix", 10, false},
        {"local_b", "  deploy fix\n", 20, false},
        {"local_c", "DEPLOY FIX", 20, false},
        {"local_d", "deploy fix", 99, true},
        {"local_e", "Other", 50, false},
    };
    EXPECT_EQ(ClaudeSessions::match(std::string("\tdeploy FIX "), sessions)->id, "local_b"); // first of the latest
    EXPECT_EQ(ClaudeSessions::match(std::string("other"), sessions)->id, "local_e");
    EXPECT_FALSE(ClaudeSessions::match(std::string("missing"), sessions));
    // A title that trims to nothing matches nothing, just like an absent one.
    EXPECT_FALSE(ClaudeSessions::match(std::string(" \n "), sessions));
    EXPECT_FALSE(ClaudeSessions::match(std::nullopt, sessions));
    // Both titles hold accented letters in opposite case, so lowercasing bytes in the ASCII range
    // alone would not make them equal.
    EXPECT_EQ(ClaudeSessions::match(std::string("\xC3\x89t\xC3\xA9"), {{"local_f", "\xC3\xA9T\xC3\x89", 1, false}})->id,
              "local_f");
}

TEST(ClaudeSessionsTest, ValidIdsAndTheirLinks)
{
    const std::string sixtyFour(64, 'a');
    struct Case {
        std::string id;
        bool valid;
    };
    // After "local_" come 1 to 64 ASCII letters, digits or hyphens. The whole string has to fit: a
    // leading "x" or a trailing newline is enough to refuse it.
    const Case cases[] = {
        {"local_abc", true},
        {"local_A-9", true},
        {"local_" + sixtyFour, true},
        {"local_" + sixtyFour + "b", false},
        {"local_", false},
        {"local_a b", false},
        {"local_a/b", false},
        {"local_\xC3\xA9", false},
        {"xlocal_abc", false},
        {"local_abc\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ClaudeSessions::isValidID(c.id), c.valid);
        // A link exists exactly when the id is valid, so a space or slash in an id cannot end up
        // in a URL.
        EXPECT_EQ(ClaudeSessions::urlForSessionID(c.id).has_value(), c.valid);
    }
    const auto link = ClaudeSessions::url(ClaudeSession{"local_abc", "T", 0, false});
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->starts_with("claude://"));
    EXPECT_TRUE(link->ends_with("?session=local_abc"));
    EXPECT_TRUE(ClaudeSessions::anyWaiting().starts_with("claude://"));
    EXPECT_EQ(ClaudeSessions::anyWaiting().find('?'), std::string::npos);
}
