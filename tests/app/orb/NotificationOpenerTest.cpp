/*
 * Opens notifications through workspaces that record or refuse, and checks which call each one
 * leads to and what reaches stderr. A link goes to openURL, while a notification without one asks
 * for its app to be raised. The log's folder is shared by the whole process, so the two tests that
 * log set it first, then drain the log and reset it before their temporary folder goes.
 */
#include "app/orb/NotificationOpener.h"

#include "app/panels/Workspace.h"
#include "core/support/Log.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// The opener's log line for each target, only while the "diagnose" marker exists.
TEST(NotificationOpenerTest, LogsWhatItOpensOnlyWhileDiagnosing)
{
    TempFolder dir;
    const std::string support = dir / "support";
    Log::setFolder([support] { return support; });
    FakeOrb::WorkspaceLog log;
    FakeOrb::RecordingWorkspace workspace(&log);

    AppNotification linked;
    linked.app = "org.example.mail";
    linked.id = "1";
    linked.link = "https://example.org/m";
    AppNotification plain = linked;
    plain.link.reset();

    testing::internal::CaptureStderr();
    NotificationOpener::open(linked, workspace); // no marker: nothing logged
    // Written between two opens in the same process: the marker is looked for anew, so the very
    // next open logs.
    dir.write("support/diagnose", "");
    NotificationOpener::open(linked, workspace);
    NotificationOpener::open(plain, workspace);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sorvane: opening org.example.mail at https://example.org/m\n"
              "sorvane: opening org.example.mail (no place to go to)\n");
    // Two openings against one logged line for the link: without the marker the open is silent,
    // but still happens.
    EXPECT_EQ(log.urls, std::vector<std::string>(2, "https://example.org/m"));
    EXPECT_EQ(log.apps, std::vector<std::string> {"org.example.mail"});

    // Comes before the reset, so that pending lines are dealt with while the folder is set and
    // still exists.
    ASSERT_TRUE(Log::drain(std::chrono::seconds(10)));
    Log::setFolder(nullptr);
}

// A link or app that nothing on the desktop takes is said in the log, not dropped unseen.
TEST(NotificationOpenerTest, LogsWhatNothingTookWhileDiagnosing)
{
    class RefusingWorkspace final : public Workspace {
    public:
        bool openURL(const std::string&) override { return false; }
        // raiseOrOpenApp is left as the base class has it; the last expected line shows that it
        // too reports a refusal here.
        bool openApp(const std::string&) override { return false; }
    };
    TempFolder dir;
    const std::string support = dir / "support";
    Log::setFolder([support] { return support; });
    dir.write("support/diagnose", "");
    RefusingWorkspace workspace;

    AppNotification linked;
    linked.app = "org.example.mail";
    linked.id = "1";
    linked.link = "https://example.org/m";
    AppNotification plain = linked;
    plain.link.reset();

    testing::internal::CaptureStderr();
    NotificationOpener::open(linked, workspace);
    NotificationOpener::open(plain, workspace);
    // The target is named before it is tried, so each refusal follows its own opening line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sorvane: opening org.example.mail at https://example.org/m\n"
              "sorvane: nothing took https://example.org/m\n"
              "sorvane: opening org.example.mail (no place to go to)\n"
              "sorvane: nothing took org.example.mail\n");

    ASSERT_TRUE(Log::drain(std::chrono::seconds(10)));
    Log::setFolder(nullptr);
}

// A notification without a link brings its app forward instead of opening it anew; a
// link is opened as it is.
TEST(NotificationOpenerTest, BringsTheAppForwardRatherThanOpeningItAgain)
{
    class Recording final : public Workspace {
    public:
        bool openURL(const std::string& url) override
        {
            urls.push_back(url);
            return true;
        }
        bool openApp(const std::string& app) override
        {
            opened.push_back(app);
            return true;
        }
        // Overridden to keep raising apart from openApp, so `opened` stays empty unless the opener
        // calls openApp itself.
        bool raiseOrOpenApp(const std::string& app) override
        {
            raised.push_back(app);
            return true;
        }
        std::vector<std::string> urls, opened, raised;
    };
    Recording workspace;
    AppNotification plain;
    plain.app = "org.example.mail";
    plain.id = "1";
    AppNotification linked = plain;
    linked.link = "https://example.org/m";
    NotificationOpener::open(plain, workspace);
    NotificationOpener::open(linked, workspace);
    EXPECT_EQ(workspace.raised, std::vector<std::string> {"org.example.mail"});
    EXPECT_EQ(workspace.urls, std::vector<std::string> {"https://example.org/m"});
    EXPECT_TRUE(workspace.opened.empty());
}

} // namespace
