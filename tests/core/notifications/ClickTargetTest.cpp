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
