/*
 * Pins the order in which DeepLink::url looks for a place to go: the notification's own link, then
 * a session id in its info, then a session matched by title, then a body that says input is
 * awaited. The session list is passed as a function, so it is read only when the earlier steps
 * give nothing. The tests count its calls to prove that: 0 for the early answers, 1 once sessions
 * are needed.
 */
#include "core/notifications/DeepLink.h"

#include "core/model/AppNotification.h"
#include "core/notifications/ClaudeSessions.h"

#include <gtest/gtest.h>

namespace {

const std::string kClaude(DeepLink::claudeBundleID);

// An argument written as {} leaves that text absent rather than empty, because it makes an empty
// optional.
AppNotification note(std::string app, std::optional<std::string> title = std::nullopt,
                     std::optional<std::string> body = std::nullopt, std::map<std::string, std::string> info = {},
                     std::optional<std::string> link = std::nullopt)
{
    return AppNotification{.id = "n", .app = std::move(app), .title = std::move(title), .body = std::move(body),
                           .info = std::move(info), .link = std::move(link)};
}

// A sessions function that counts its calls.
struct Sessions {
    std::vector<ClaudeSession> list;
    int calls = 0;
    // The returned function holds a pointer to this object, so the object must outlive it; the
    // count can then be read after url() returns.
    std::function<std::vector<ClaudeSession>()> function()
    {
        return [this] {
            ++calls;
            return list;
        };
    }
};

} // namespace

TEST(DeepLinkTest, OwnLinkWinsEvenForTheAssistant)
{
    Sessions sessions{{{"local_abc", "T", 1, false}}};
    EXPECT_EQ(DeepLink::url(note(kClaude, "T", {}, {}, "https://example.org/x"), sessions.function()),
              "https://example.org/x");
    EXPECT_EQ(DeepLink::url(note("org.example.mail", "T", {}, {}, "mailto:a@b"), sessions.function()), "mailto:a@b");
    EXPECT_EQ(sessions.calls, 0);
}

TEST(DeepLinkTest, OtherAppsWithoutALinkOpenNothingHere)
{
    Sessions sessions;
    // The body would count as waiting if it came from the assistant; from another app it gives no
    // link, and the sessions are not read.
    EXPECT_EQ(DeepLink::url(note("org.example.mail", "T", "waiting for your input"), sessions.function()), std::nullopt);
    EXPECT_EQ(sessions.calls, 0);
}

TEST(DeepLinkTest, SessionIdInTheInfoNeedsNoSessionFiles)
{
    Sessions sessions;
    EXPECT_EQ(DeepLink::url(note(kClaude, "T", {}, {{"sessionId", "local_abc"}}), sessions.function()),
              ClaudeSessions::urlForSessionID("local_abc"));
    EXPECT_EQ(sessions.calls, 0);
}

TEST(DeepLinkTest, AssistantNotificationsAreMatchedToSessions)
{
    // 65 characters after the prefix, one more than a valid id may have.
    const std::string longId = "local_" + std::string(65, 'a');
    struct Case {
        const char* name;
        AppNotification notification;
        std::vector<ClaudeSession> sessions;
        std::optional<std::string> expected;
    };
    // In the first row the title trims to "fix build": local_arch has the highest activity, 9, but
    // is archived, so local_new with 5 beats local_old with 1. In the third row the title match
    // settles the outcome: the space in its id rules out a link, and the waiting body is not tried
    // as a second chance.
    const Case cases[] = {
        {"invalid id in the info falls back to the title",
         note(kClaude, " Fix Build ", {}, {{"sessionId", longId}}),
         {{"local_old", "fix build", 1, false}, {"local_new", "FIX BUILD", 5, false}, {"local_arch", "fix build", 9, true}},
         ClaudeSessions::urlForSessionID("local_new")},
        {"equal activity: the first read wins",
         note(kClaude, "fix"),
         {{"local_first", "Fix", 3, false}, {"local_second", "fix", 3, false}},
         ClaudeSessions::urlForSessionID("local_first")},
        {"matched session with an id the pattern refuses gives nothing, even when waiting",
         note(kClaude, "Fix", "Claude is WAITING FOR YOUR INPUT"),
         {{"local_bad id", "fix", 1, false}},
         std::nullopt},
        {"no match, body waiting for input in any case",
         note(kClaude, "Other", "Session is Waiting For Your Input now"),
         {{"local_abc", "fix", 1, false}},
         ClaudeSessions::anyWaiting()},
        {"no match, no title, nothing waiting", note(kClaude), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row starts the count at 0 again.
        Sessions sessions{c.sessions};
        EXPECT_EQ(DeepLink::url(c.notification, sessions.function()), c.expected);
        // This holds for the last row as well: the list is fetched even when the notification has
        // no title to match.
        EXPECT_EQ(sessions.calls, 1);
    }
}
