/*
 * Checks what a click on a notification opens and what is logged about it. ClickTarget::of yields
 * a kind, the value to open and a diagnostic line; a link is preferred, and the app is the
 * fallback. The session list is empty throughout, so the results rest on the notification alone.
 */
#include "core/notifications/ClickTarget.h"

#include <gtest/gtest.h>

TEST(ClickTargetTest, OpensTheLinkElseTheApp)
{
    const auto noSessions = [] { return std::vector<ClaudeSession>{}; };
    const AppNotification linked{.id = "n", .app = "org.example.mail", .link = "https://x.org"};
    const AppNotification plain{.id = "n", .app = "org.example.mail"};
    EXPECT_EQ(ClickTarget::of(linked, noSessions),
              (ClickTarget{ClickTarget::Kind::url, "https://x.org", "opening org.example.mail at https://x.org"}));
    EXPECT_EQ(ClickTarget::of(plain, noSessions),
              (ClickTarget{ClickTarget::Kind::app, "org.example.mail", "opening org.example.mail (no place to go to)"}));
}

// The log shows where a click went, never what the link's query or fragment carries.
TEST(ClickTargetTest, TheDiagnosticLineLeavesOutTheQueryAndFragment)
{
    const auto noSessions = [] { return std::vector<ClaudeSession>{}; };
    const struct {
        const char* link;
        const char* shown;
    } kCases[] = {
        {"https://x.org/inbox?token=s3cret&u=1#msg-2", "https://x.org/inbox"},
        {"https://x.org/a#frag?not-a-query", "https://x.org/a"},
        {"https://x.org/a?", "https://x.org/a"},
        {"mailto:someone@x.org", "mailto:someone@x.org"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.link);
        const AppNotification linked{.id = "n", .app = "org.example.mail", .link = c.link};
        const auto target = ClickTarget::of(linked, noSessions);
        EXPECT_EQ(target.value, c.link); // opened whole
        EXPECT_EQ(target.diagnostic, std::string("opening org.example.mail at ") + c.shown);
    }
}
