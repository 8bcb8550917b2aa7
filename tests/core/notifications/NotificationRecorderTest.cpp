#include "core/notifications/NotificationRecorder.h"

#include "core/notifications/NotificationDatabase.h"
#include "core/notifications/NotificationPoll.h"
#include "tests/testkit/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

using Source = DesktopNotification::Source;

namespace {

constexpr double kNow = 1'800'000'000; // seconds since 1970
constexpr const char* kMail = "org.example.Mail";

DesktopNotification notify(std::string appName, std::string title)
{
    DesktopNotification n;
    n.sender = ":1.7";
    n.appName = std::move(appName);
    n.title = std::move(title);
    n.body = "Body";
    return n;
}

// The installed apps, as the desktop's catalogue would name them.
NotificationRecorder::Catalogue catalogue()
{
    NotificationRecorder::Catalogue c;
    static const std::set<std::string> installed {kMail, "org.example.Chat", "org.example.Editor"};
    c.exists = [](const std::string& id) { return installed.contains(id); };
    c.idForName = [](const std::string& name) -> std::optional<std::string> {
        if (name == "mail" || name == "MAIL" || name == "Mail")
            return kMail;
        return std::nullopt;
    };
    // "app-<id>.scope" only: enough to tell the order of the rules.
    c.scopeApps = [](const std::string& cgroup) {
        std::vector<std::string> ids;
        if (cgroup.starts_with("0::/app-"))
            ids.push_back(cgroup.substr(8, cgroup.find(".scope") - 8));
        return ids;
    };
    return c;
}

class NotificationRecorderTest : public testing::Test {
protected:
    void SetUp() override
    {
        bubble.load({{kMail, "Mail"}, {"org.example.Chat", "Chat"}});
        ASSERT_TRUE(writer.open(kNow));
    }

    // The records in the store: (app, title).
    std::vector<std::pair<std::string, std::string>> stored()
    {
        EXPECT_TRUE(writer.flush(kNow)) << "the recorder only queues; its owner flushes once per batch";
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : NotificationDatabase(writer.path()).records(0, std::nullopt, 0, kNow, {}, {}))
            out.emplace_back(r.notification.app, r.notification.title.value_or(""));
        return out;
    }

    TempFolder folder;
    Bubble bubble;
    NotificationStoreWriter writer {folder / "notifications.db", {}};
    NotificationRecorder recorder {bubble, writer, catalogue()};
};

TEST_F(NotificationRecorderTest, NamesTheAppByTheFirstRuleThatFindsOne)
{
    struct Case {
        const char* name;
        DesktopNotification n;
        std::string app;
    };
    const auto with = [](auto change) {
        DesktopNotification n = notify("Mail", "t");
        change(n);
        return n;
    };
    const Case cases[] = {
        {"declared app (hint or GTK id) first",
         with([](auto& n) {
             n.declaredApp = "org.example.Chat";
             n.sandboxApp = "org.example.Editor";
         }),
         "org.example.Chat"},
        {"then the Flatpak app id", with([](auto& n) { n.sandboxApp = "org.example.Editor"; }), "org.example.Editor"},
        {"then an installed app of the systemd scope",
         with([](auto& n) { n.cgroup = "0::/app-org.example.Chat.scope"; }), "org.example.Chat"},
        {"a scope naming no installed app is passed",
         with([](auto& n) { n.cgroup = "0::/app-org.nowhere.scope"; }), kMail},
        {"app_name matched by the catalogue, any case", with([](auto& n) { n.appName = "MAIL"; }), kMail},
        {"else app_name itself", with([](auto& n) { n.appName = "Some Tool"; }), "Some Tool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recorder.appOf(c.n), c.app);
    }
}

TEST_F(NotificationRecorderTest, WritesWatchedAppsOnlyAndOnlyNotificationsWithText)
{
    DesktopNotification hinted = notify("whatever", "Hello");
    hinted.declaredApp = "ORG.EXAMPLE.MAIL"; // watched under another spelling
    EXPECT_TRUE(recorder.take(hinted, kNow));
    EXPECT_FALSE(recorder.take(notify("Unwatched Tool", "Secret"), kNow));
    DesktopNotification editor = notify("x", "Draft");
    editor.sandboxApp = "org.example.Editor";
    EXPECT_FALSE(recorder.take(editor, kNow));
    DesktopNotification empty = notify("Mail", "");
    empty.body.clear();
    EXPECT_FALSE(recorder.take(empty, kNow));
    EXPECT_EQ(stored(), (std::vector<std::pair<std::string, std::string>> {{"ORG.EXAMPLE.MAIL", "Hello"}}));
}

// Through the store, the poll gives one badge per notification; one replaced in place
// (by the id the server gave it, or the same GTK or portal id) counts once.
TEST_F(NotificationRecorderTest, ThePollCountsEachNotificationOnceAndReplacementsNotAgain)
{
    std::vector<std::string> lines;
    NotificationPoll poll(bubble, {[this] { return std::make_unique<NotificationDatabase>(writer.path()); },
                                   [&](const std::string& line) { lines.push_back(line); },
                                   [] { return false; },
                                   [](const std::string&) { return false; },
                                   [](double) {},
                                   [](const Command&) {}});
    poll.poll(kNow);
    ASSERT_TRUE(poll.readerStarted());

    DesktopNotification first = notify("Mail", "One");
    first.serial = 10;
    ASSERT_TRUE(recorder.take(first, kNow));
    recorder.take(DesktopNotificationReply {":1.7", 10, 42});
    recorder.take(DesktopNotificationReply {":1.9", 11, 43}); // a reply to someone else's call
    DesktopNotification second = notify("Mail", "Two");
    second.serial = 11;
    ASSERT_TRUE(recorder.take(second, kNow + 1));
    DesktopNotification replacing = notify("Mail", "One, updated");
    replacing.serial = 12;
    replacing.replacesID = 42;
    ASSERT_TRUE(recorder.take(replacing, kNow + 2));
    recorder.take(DesktopNotificationReply {":1.7", 12, 42});
    replacing.serial = 13;
    replacing.title = "One, updated again";
    ASSERT_TRUE(recorder.take(replacing, kNow + 3));

    DesktopNotification gtk;
    gtk.source = Source::gtk;
    gtk.sender = ":1.8";
    gtk.declaredApp = "org.example.Chat";
    gtk.notificationID = "new-message";
    gtk.title = "Ann";
    ASSERT_TRUE(recorder.take(gtk, kNow + 4));
    gtk.title = "Ann (2)";
    ASSERT_TRUE(recorder.take(gtk, kNow + 5));
    DesktopNotification portal = gtk;
    portal.source = Source::portal;
    portal.declaredApp.clear();
    portal.sandboxApp = "org.example.Chat";
    portal.notificationID = "call";
    portal.title = "Call from Bo";
    ASSERT_TRUE(recorder.take(portal, kNow + 6));

    ASSERT_TRUE(writer.flush(kNow + 7));
    poll.poll(kNow + 10);
    EXPECT_EQ(bubble.unreadCount(kMail), 2);
    EXPECT_EQ(bubble.unreadCount("org.example.Chat"), 2);
    EXPECT_EQ(bubble.items().size(), 4U);
}

TEST_F(NotificationRecorderTest, QueuesWithoutWritingUntilTheOwnerFlushes)
{
    ASSERT_TRUE(recorder.take(notify("Mail", "One"), kNow));
    ASSERT_TRUE(recorder.take(notify("Mail", "Two"), kNow));
    EXPECT_EQ(writer.waiting(), 2U);
    EXPECT_TRUE(NotificationDatabase(writer.path()).records(0, std::nullopt, 0, kNow, {}, {}).empty());
    EXPECT_EQ(stored(), (std::vector<std::pair<std::string, std::string>> {{kMail, "One"}, {kMail, "Two"}}));
}

TEST_F(NotificationRecorderTest, TakesTheAppTheBusReaderNamedWithoutAskingAgain)
{
    int asked = 0;
    NotificationRecorder::Catalogue counting = catalogue();
    counting.idForName = [&](const std::string&) -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
    };
    NotificationRecorder named(bubble, writer, counting);
    DesktopNotification n = notify("Unknown Tool", "Named upstream");
    n.app = kMail;
    EXPECT_TRUE(named.take(n, kNow));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(stored(), (std::vector<std::pair<std::string, std::string>> {{kMail, "Named upstream"}}));
}

TEST_F(NotificationRecorderTest, AFloodOfAnUnwatchedAppAsksTheCatalogueOnceAndWritesNothing)
{
    int asked = 0;
    NotificationRecorder::Catalogue counting = catalogue();
    counting.idForName = [&](const std::string&) -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
    };
    NotificationRecorder flooded(bubble, writer, counting);
    for (int i = 0; i < 10'000; ++i)
        EXPECT_FALSE(flooded.take(notify("Spammer", "n" + std::to_string(i)), kNow));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(stored().empty());
}

} // namespace
