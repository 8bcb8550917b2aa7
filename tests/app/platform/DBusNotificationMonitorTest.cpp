/*
 * Runs the notification monitor against a private bus with a fake server, and once against a bus
 * that never answers. A client sends notifications, the monitor names and filters them on its
 * reader's thread, and batches of notifications and server replies reach the main thread, where
 * the fixture stores them. The tests let events run until a condition holds and then judge the
 * stored batches. start() comes first in each fixture test, since it creates the client the test
 * sends with.
 */
#include "app/platform/DBusNotificationMonitor.h"

#include "tests/testkit/FakeNotificationServer.h"
#include "tests/testkit/PrivateSessionBus.h"
#include "tests/testkit/QtTestApp.h"
#include "tests/testkit/SilentBus.h"

#include <QCoreApplication>
#include <QTest>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kMail = "org.example.Mail";

// The main thread's events run until a condition holds (the monitor's start and batches
// come through them); a generous limit makes a hang fail rather than hold.
constexpr int kWaitMs = 20000;

// A monitor on a private bus with a stand-in server, wanting Mail only; it keeps
// every batch the main thread gets and the thread each of the reader's questions ran on.
class DBusNotificationMonitorTest : public testing::Test {
protected:
    // A skip or a failed assertion in here leaves only this function, not the test that called it,
    // which is why the callers look at IsSkipped() before they touch the client.
    void start(std::vector<std::string> capabilities)
    {
        (void)qtTestApp();
        if (!bus.isRunning())
            GTEST_SKIP() << bus.problem();
        server = std::make_unique<FakeNotificationServer>(bus.address(), std::move(capabilities));
        ASSERT_TRUE(server->isRunning());
        monitor = std::make_unique<DBusNotificationMonitor>(bus.address());
        DBusNotificationMonitor::Filter filter;
        filter.catalogue.idForName = [this](const std::string& name) -> std::optional<std::string> {
            // Adds one only for a lookup made on the main thread, so a count still at 0 after
            // notifications came through shows that the names were resolved elsewhere.
            questionsOnMain += std::this_thread::get_id() == mainThread ? 1 : 0;
            return name == "Mail" ? std::optional<std::string>(kMail) : std::nullopt;
        };
        filter.isWanted = [](const std::string& app) { return app == kMail; };
        monitor->setFilter(std::move(filter));
        // Two levels: the outer optional is empty until the monitor reports, the inner one is
        // empty when it started well and holds the problem text when it did not.
        std::optional<std::optional<std::string>> outcome;
        monitor->start([this](const auto& batch) { batches.push_back(batch); },
                       [&](const std::optional<std::string>& problem) { outcome = problem; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs));
        ASSERT_EQ(*outcome, std::nullopt);
        // Created only after the monitor has reported its start, so nothing the client sends can
        // be missed for being too early.
        client = std::make_unique<NotificationClient>(bus.address());
    }

    // Everything the main thread got, in order.
    std::vector<DBusNotificationMonitor::Event> events() const
    {
        std::vector<DBusNotificationMonitor::Event> all;
        for (const auto& batch : batches)
            all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }

    // Drops the other kind of event, the server's replies, and keeps the order of arrival.
    std::vector<DesktopNotification> notifications() const
    {
        std::vector<DesktopNotification> out;
        for (const auto& event : events())
            if (const auto* n = std::get_if<DesktopNotification>(&event))
                out.push_back(*n);
        return out;
    }

    // A Mail notification sent last and waited for: all before it have been read.
    void sendMarkerAndWait()
    {
        // The running number keeps a later wait from being satisfied by an earlier marker. The
        // check looks at the last notification only, so nothing else that Mail sends may follow
        // the marker.
        const std::string title = "marker " + std::to_string(++markers);
        client->notify({.appName = "Mail", .summary = title});
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto n = notifications();
            return !n.empty() && n.back().title == title;
        }, kWaitMs));
    }

    int markers = 0;

    // Declared before the server, monitor and client that are given its address, so it is
    // destroyed after them.
    PrivateSessionBus bus;
    std::thread::id mainThread = std::this_thread::get_id();
    int questionsOnMain = 0;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<DBusNotificationMonitor> monitor;
    std::unique_ptr<NotificationClient> client;
    std::vector<std::vector<DBusNotificationMonitor::Event>> batches;
};

TEST_F(DBusNotificationMonitorTest, AFloodUnderNewNamesNeverReachesTheMainThread)
{
    start({"body"});
    if (IsSkipped())
        return;
    // The result is passed as the replaced id further down, so the second Mail call updates this
    // notification across the whole flood.
    const auto first = client->notify({.appName = "Mail", .summary = "Hello"});
    {
        NotificationClient flood(bus.address());
        // tool-0 to tool-4999 are 5000 different names that the catalogue does not know, so no
        // earlier lookup can answer for a later one. Not waiting for replies lets the calls pile
        // up.
        for (int i = 0; i < 5'000; ++i)
            flood.notify({.appName = "tool-" + std::to_string(i), .summary = "n"}, /*wait=*/false);
        // Pushes out the calls still queued in this client before the end of the block destroys
        // it.
        dbus_connection_flush(flood.connection());
    }
    client->notify({.appName = "Mail", .replaces = first, .summary = "Hello again"});
    sendMarkerAndWait();
    // The server's answer to the marker follows its call on the bus, and may reach the main
    // thread in a later batch.
    const auto replyCount = [this] {
        std::size_t count = 0;
        for (const auto& event : events())
            count += std::holds_alternative<DesktopNotification>(event) ? 0 : 1;
        return count;
    };
    (void)QTest::qWaitFor([&] { return replyCount() >= 3; }, kWaitMs);

    std::vector<std::string> titles;
    // The wait above may run out without failing, because this count is checked afterwards. Three
    // replies belong to Hello, Hello again and marker 1; the flood's calls add none.
    std::size_t replies = 0;
    for (const auto& event : events()) {
        if (const auto* n = std::get_if<DesktopNotification>(&event)) {
            titles.push_back(n->title);
            EXPECT_EQ(n->app, kMail) << "named on the reader's thread";
        } else {
            ++replies;
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string> {"Hello", "Hello again", "marker 1"}));
    EXPECT_EQ(replies, 3U) << "the server's ids for Mail's calls only, so a replacement is known again";
    EXPECT_EQ(questionsOnMain, 0) << "the names are looked up on the reader's thread";
}

TEST_F(DBusNotificationMonitorTest, TheMainThreadTakesABoundedBatchPerTurn)
{
    start({"body"});
    if (IsSkipped())
        return;
    // Kept open throughout: the bus drops what a sender that went had still queued.
    NotificationClient flood(bus.address());
    for (int i = 0; i < 2'000; ++i)
        flood.notify({.appName = "Mail", .summary = "n"}, /*wait=*/false);
    dbus_connection_flush(flood.connection());
    // Asks for exactly 2000, so a lost notification and a doubled one both end in a timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications().size() == 2'000; }, kWaitMs)) << notifications().size();
    // The limit applies to the events of a batch, the server's replies included, and not just to
    // its notifications.
    for (const auto& batch : batches)
        EXPECT_LE(batch.size(), DBusNotificationMonitor::kMaxPerTurn);
}

TEST_F(DBusNotificationMonitorTest, ANotifyBodyArrivesAsTheServerShowsIt)
{
    struct Case {
        const char* name;
        std::vector<std::string> capabilities;
        // The body expected from the monitor; the body sent is the same in both cases.
        std::string body;
    };
    const Case kCases[] = {
        {"a server that reads body markup", {"body", "body-markup", "actions"}, "bold & it"},
        {"a server that shows the body as it is", {"body", "actions"}, "<b>bold</b> &amp; <i>it</i>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The users of the bus go before the server, and the old batches go too, because the
        // indexes below count from the first notification of this round. The marker number runs
        // on: the first round uses 1 and 2, the second 3 and 4.
        client.reset();
        monitor.reset();
        server.reset();
        batches.clear();
        start(c.capabilities);
        if (IsSkipped())
            return;
        client->notify({.appName = "Mail", .summary = "<b>Title</b> &amp;", .body = "<b>bold</b> &amp; <i>it</i>"});
        // A second body gives the monitor another occasion to ask for the capabilities, which the
        // count of 1 below rules out.
        client->notify({.appName = "Mail", .summary = "Second", .body = "&lt;kept&gt;"});
        sendMarkerAndWait();
        const auto n = notifications();
        ASSERT_EQ(n.size(), 3U);
        EXPECT_EQ(n[0].body, c.body);
        EXPECT_EQ(n[0].title, "<b>Title</b> &amp;") << "the summary is plain text either way";
        EXPECT_EQ(server->capabilityQuestions(), 1) << "asked once";
        // GTK's and the portal's bodies are plain text: never touched.
        client->addGtk(kMail, "id", "T", "<b>plain</b>");
        sendMarkerAndWait();
        // Two Mail notifications, a marker, the GTK one at index 3 and the second marker make
        // five.
        ASSERT_EQ(notifications().size(), 5U);
        EXPECT_EQ(notifications()[3].body, "<b>plain</b>");
    }
}

TEST(DBusNotificationMonitorWithoutBusTest, ABusThatNeverAnswersIsGivenUpWithoutHoldingTheMainThread)
{
    (void)qtTestApp();
    SilentBus silent;
    ASSERT_TRUE(silent.isListening());
    DBusNotificationMonitor monitor(silent.address());
    std::optional<std::optional<std::string>> outcome;
    QElapsedTimer clock;
    clock.start();
    monitor.start([](const auto&) {}, [&](const std::optional<std::string>& problem) { outcome = problem; });
    // No events have run since start(), so a report here could only have come from inside the
    // call.
    EXPECT_FALSE(outcome.has_value()) << "start() returns before the bus could answer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(**outcome, "the session bus does not answer");
    EXPECT_FALSE(monitor.isReading());
    // Another one goes while its start still waits on the bus: the late answer finds
    // no object and is dropped.
    auto gone = std::make_unique<DBusNotificationMonitor>(silent.address());
    bool called = false;
    gone->start([](const auto&) {}, [&](const auto&) { called = true; });
    gone.reset();
    // Started after the one that is gone and on the same silent bus, so waiting for its report
    // gives the dropped answer time to show up.
    DBusNotificationMonitor witness(silent.address());
    std::optional<std::optional<std::string>> witnessed;
    witness.start([](const auto&) {}, [&](const std::optional<std::string>& problem) { witnessed = problem; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessed.has_value(); }, kWaitMs));
    EXPECT_FALSE(called);
}

} // namespace
