#include "app/shell/NotificationRecording.h"

#include "core/notifications/NotificationDatabase.h"
#include "core/notifications/NotificationPoll.h"
#include "tests/testkit/FakeNotificationServer.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/PrivateSessionBus.h"
#include "tests/testkit/QtTestApp.h"
#include "tests/testkit/TempFolder.h"

#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char* kMail = "org.example.Mail";
constexpr const char* kChat = "org.example.Chat";

std::string ownCgroup()
{
    std::ifstream in("/proc/self/cgroup");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The apps (app, title) in the store, read as the poll reads them.
std::vector<std::pair<std::string, std::string>> stored(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> out;
    try {
        for (const auto& r : NotificationDatabase(path).records(0, std::nullopt, 0, 0, {}, {}))
            out.emplace_back(r.notification.app, r.notification.title.value_or(""));
    } catch (const NotificationDatabase::Failure&) {
    }
    return out;
}

// The main thread's events run until a condition holds (the monitor's start and batches
// come through them); a generous limit makes a hang fail rather than hold.
constexpr int kWaitMs = 20000;

// A private bus with a stand-in notification server, and the recording of a run
// watching Mail and Chat into a store in a fresh folder. The sender's process is
// named through a catalogue whose scope rule the test sets: the test process itself
// sends, so its cgroup stands for an app's.
class NotificationRecordingTest : public testing::Test {
protected:
    void SetUp() override
    {
        (void)qtTestApp();
        if (!bus.isRunning())
            GTEST_SKIP() << bus.problem();
        server = std::make_unique<FakeNotificationServer>(bus.address());
        ASSERT_TRUE(server->isRunning());
        bubble.load({{kMail, "Mail"}, {kChat, "Chat"}});
        static const std::set<std::string> installed {kMail, kChat, "org.example.Other"};
        catalogue.exists = [](const std::string& id) { return installed.contains(id); };
        catalogue.idForName = [](const std::string& name) -> std::optional<std::string> {
            if (QString::fromStdString(name).toLower() == "mail")
                return kMail;
            return std::nullopt;
        };
        // Asked on the monitor's reading thread.
        catalogue.scopeApps = [this](const std::string& cgroup) {
            const std::lock_guard lock(scopeMutex);
            std::vector<std::string> ids;
            if (!scopeApp.empty() && cgroup == ownCgroup())
                ids.push_back(scopeApp);
            return ids;
        };
        startRecording();
        client = std::make_unique<NotificationClient>(bus.address());
    }

    void startRecording()
    {
        recording = std::make_unique<NotificationRecording>(bubble, time, bus.address(), path, catalogue);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recording->isStarting(); }, kWaitMs));
        ASSERT_TRUE(recording->isRecording());
    }

    // A watched notification sent last, and waited for: everything sent before it
    // has been handled once it is in the store.
    void sendMarkerAndWait(const std::string& title = "marker")
    {
        client->notify({.appName = "x", .summary = title, .hints = {{"desktop-entry", kMail}}});
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto s = stored(path);
            return !s.empty() && s.back().second == title;
        }, kWaitMs)) << "the marker never reached the store";
    }

    PrivateSessionBus bus;
    NotificationRecorder::Catalogue catalogue;
    TempFolder folder;
    std::string path = folder / "support/notifications.db";
    FakeTimeSource time;
    Bubble bubble;
    void setScopeApp(std::string app)
    {
        const std::lock_guard lock(scopeMutex);
        scopeApp = std::move(app);
    }

    std::mutex scopeMutex;
    std::string scopeApp; // guarded by scopeMutex
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<NotificationRecording> recording;
    std::unique_ptr<NotificationClient> client;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(NotificationRecordingTest, EveryKindOfNotificationOfAWatchedAppGivesOneBadgeThroughThePoll)
{
    NotificationPoll poll(bubble, {[this] { return std::make_unique<NotificationDatabase>(path); },
                                   [](const std::string&) {}, [] { return false; },
                                   [](const std::string&) { return false; }, [](double) {}, [](const Command&) {}});
    poll.poll(time.wallTime());
    ASSERT_TRUE(poll.readerStarted()) << "the store exists before anything was sent";

    const auto first = client->notify({.appName = "whatever", .summary = "Hello", .body = "Body",
                                       .hints = {{"desktop-entry", std::string(kMail) + ".desktop"}}});
    ASSERT_NE(first, 0U);
    setScopeApp(kChat);
    client->notify({.appName = "chat-helper", .summary = "From the process"});
    client->addPortal("call", "Portal call", "Ring");
    // These two are named before the scope rule changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored(path).size() == 3; }, kWaitMs));
    setScopeApp({});
    client->notify({.appName = "MAIL", .summary = "By name"});
    client->addGtk(kChat, "msg-1", "Ann", "Hi");
    client->notify({.appName = "Other", .summary = "Unwatched", .hints = {{"desktop-entry", "org.example.Other"}}});
    // Replaced in place: by the server's id, and by the same GTK id.
    client->notify({.appName = "whatever", .replaces = first, .summary = "Hello again",
                    .hints = {{"desktop-entry", kMail}}});
    client->addGtk(kChat, "msg-1", "Ann (2)", "Hi again");
    sendMarkerAndWait();

    EXPECT_EQ(stored(path), (Pairs {{kMail, "Hello"},
                                    {kChat, "From the process"},
                                    {kChat, "Portal call"},
                                    {kMail, "By name"},
                                    {kChat, "Ann"},
                                    {kMail, "Hello again"},
                                    {kChat, "Ann (2)"},
                                    {kMail, "marker"}}));
    time.advance(2);
    poll.poll(time.wallTime());
    EXPECT_EQ(bubble.unreadCount(kMail), 3) << "Hello, By name, marker";
    EXPECT_EQ(bubble.unreadCount(kChat), 3) << "the process's, the portal's, Ann";
    for (const auto& item : bubble.items())
        EXPECT_NE(item.app, "org.example.Other");
}

TEST_F(NotificationRecordingTest, BadInputNeitherCrashesNorLosesWatchedNotifications)
{
    client->notifyWithWrongArguments();
    // A hint of another type is passed over: the app comes from app_name.
    client->notify({.appName = "Mail", .summary = "Int hint", .hints = {{"desktop-entry", ""}}, .intHint = true});
    const std::string huge(10 * 1024 * 1024, 'b');
    EXPECT_NE(client->notify({.appName = "x", .summary = "Huge", .body = huge, .hints = {{"desktop-entry", kMail}}}), 0U);
    {
        // A sender gone before its process is asked: the app comes from app_name.
        NotificationClient gone(bus.address());
        gone.notify({.appName = "Mail", .summary = "Vanished"}, /*wait=*/false);
        dbus_connection_flush(gone.connection());
    }
    // A flood from an app that is not watched.
    {
        NotificationClient flood(bus.address());
        for (int i = 0; i < 10'000; ++i)
            flood.notify({.appName = "Spam", .summary = "n", .hints = {{"desktop-entry", "org.example.Other"}}},
                         /*wait=*/false);
        dbus_connection_flush(flood.connection());
    }
    sendMarkerAndWait();
    EXPECT_EQ(stored(path), (Pairs {{kMail, "Int hint"}, {kMail, "Huge"}, {kMail, "Vanished"}, {kMail, "marker"}}));
    const auto records = NotificationDatabase(path).records(0, std::nullopt, 0, 0, {}, {});
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[1].notification.body->size(), NotificationStoreWriter::kMaxText);

    // The store taken away while running: what comes after is there once it can be.
    for (const char* s : {"", "-wal", "-shm"})
        std::filesystem::remove(path + s);
    std::filesystem::create_directory(path);
    client->notify({.appName = "x", .summary = "While a folder", .hints = {{"desktop-entry", kMail}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording->writer().waiting() == 1; }, kWaitMs));
    time.advance(NotificationRecording::kRetrySeconds);
    EXPECT_EQ(recording->writer().waiting(), 1U) << "still a folder";
    std::filesystem::remove(path);
    time.advance(NotificationRecording::kRetrySeconds);
    EXPECT_EQ(stored(path), (Pairs {{kMail, "While a folder"}})) << "written without another notification";
    sendMarkerAndWait("after the folder");
    EXPECT_EQ(stored(path), (Pairs {{kMail, "While a folder"}, {kMail, "after the folder"}}));
    {
        std::ofstream junk(path, std::ios::trunc);
        junk << std::string(4096, 'J');
    }
    sendMarkerAndWait("after junk");
    EXPECT_EQ(stored(path).back(), (std::pair<std::string, std::string> {kMail, "after junk"}));
}

TEST_F(NotificationRecordingTest, AnAppWatchedWhileRunningIsRecordedFromThenOn)
{
    const NotificationClient::Notify other {.appName = "x", .summary = "Other's", .hints = {{"desktop-entry", "org.example.Other"}}};
    client->notify(other);
    sendMarkerAndWait("first");
    ASSERT_TRUE(bubble.watch("org.example.Other", "Other"));
    client->notify(other);
    sendMarkerAndWait("second");
    ASSERT_TRUE(bubble.unwatch("org.example.Other"));
    client->notify(other);
    sendMarkerAndWait("third");
    EXPECT_EQ(stored(path), (Pairs {{kMail, "first"}, {"org.example.Other", "Other's"}, {kMail, "second"}, {kMail, "third"}}));
}

TEST_F(NotificationRecordingTest, AMarkedUpBodyIsStoredAsTheServerShowsIt)
{
    struct Case {
        const char* name;
        std::vector<std::string> capabilities;
        std::string body;
    };
    const Case kCases[] = {
        {"a server that reads body markup", {"body", "body-markup"}, "bold & it \u263A"},
        {"a server that shows the body as it is", {"body"}, "<b>bold</b> &amp; <i>it</i> &#x263A;"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        recording.reset();
        server.reset(); // its names go first
        server = std::make_unique<FakeNotificationServer>(bus.address(), c.capabilities);
        ASSERT_TRUE(server->isRunning());
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
        startRecording();
        client->notify({.appName = "Mail", .summary = "<b>Hi</b>", .body = "<b>bold</b> &amp; <i>it</i> &#x263A;"});
        sendMarkerAndWait();
        const auto records = NotificationDatabase(path).records(0, std::nullopt, 0, 0, {}, {});
        ASSERT_EQ(records.size(), 2U);
        EXPECT_EQ(records[0].notification.title, "<b>Hi</b>") << "the summary is plain text";
        EXPECT_EQ(records[0].notification.body, c.body);
    }
}

// Whatever stops the monitor, what was recorded stays byte for byte (with its journal
// files), the state says why in the words the setup window and the card use, and the
// log line names the cause and the remedy.
TEST(NotificationRecordingWithoutBusTest, KeepsTheStoreByteForByteAndSaysWhy)
{
    (void)qtTestApp();
    TempFolder folder;
    // A socket that is no bus: it takes each connection and hangs up at once.
    const std::string hangUp = folder / "hang-up";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un where {};
    where.sun_family = AF_UNIX;
    ASSERT_LT(hangUp.size(), sizeof where.sun_path);
    std::memcpy(where.sun_path, hangUp.c_str(), hangUp.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    std::thread hangingUp([listener] {
        for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0;)
            ::close(fd);
    });

    struct Case {
        const char* name;
        std::string address;
        RecordingState::Phase phase;
        const char* logged;
    };
    const Case cases[] = {
        {"no socket at the address", "unix:path=" + (folder / "no-bus"), RecordingState::Phase::noSessionBus,
         "notifications from the desktop are not recorded: no session bus ("},
        {"a socket that hangs up", "unix:path=" + hangUp, RecordingState::Phase::busRefused,
         "notifications from the desktop are not recorded: the session bus refused a monitor ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "notifications.db";
        const std::string bytes = "left by an earlier run\0with\xff bytes";
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::ofstream stale(path + suffix, std::ios::binary | std::ios::trunc);
            stale << bytes << suffix;
        }
        FakeTimeSource time;
        Bubble bubble;
        bubble.load({{kMail, "Mail"}});
        testing::internal::CaptureStderr();
        NotificationRecording recording(bubble, time, c.address, path);
        // The monitor's start answers off the main thread; the answer lands on it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.isStarting(); }, kWaitMs));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(recording.isRecording());
        EXPECT_EQ(recording.state().phase, c.phase);
        EXPECT_THAT(log, testing::HasSubstr(c.logged));
        EXPECT_THAT(log, testing::HasSubstr("then choose Try Again in Setup\u2026 of the orb menu"));
        EXPECT_EQ(recording.state().message.empty(), c.phase == RecordingState::Phase::noSessionBus);
        time.advance(10 * NotificationRecording::kRetrySeconds);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::ifstream kept(path + suffix, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes + suffix) << suffix;
        }

        // Trying again makes a new monitor, which says "starting" and then answers the same.
        std::vector<RecordingState> seen;
        auto connection = recording.stateChanged.connect([&](const RecordingState& s) { seen.push_back(s); });
        testing::internal::CaptureStderr();
        recording.retry();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.isStarting(); }, kWaitMs));
        (void)testing::internal::GetCapturedStderr();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], RecordingState());
        EXPECT_EQ(seen[1], recording.state());
        EXPECT_EQ(recording.state().phase, c.phase);
    }
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    hangingUp.join();
}

// A bus that comes up after the start: "Try Again" then records, into the store that
// was kept, after what it held.
TEST(NotificationRecordingWithoutBusTest, TryAgainRecordsOnceTheBusIsThere)
{
    (void)qtTestApp();
    TempFolder folder;
    const std::string path = folder / "notifications.db";
    FakeTimeSource time;
    Bubble bubble;
    bubble.load({{kMail, "Mail"}});
    std::optional<PrivateSessionBus> bus;
    // The address the bus will have, before it listens there.
    const std::string address = "unix:path=" + (folder / "late-bus");
    NotificationRecorder::Catalogue catalogue;
    catalogue.exists = [](const std::string& id) { return id == kMail; };
    catalogue.idForName = [](const std::string&) { return std::optional<std::string>(); };
    catalogue.scopeApps = [](const std::string&) { return std::vector<std::string>(); };
    testing::internal::CaptureStderr();
    NotificationRecording recording(bubble, time, address, path, catalogue);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.isStarting(); }, kWaitMs));
    ASSERT_EQ(recording.state().phase, RecordingState::Phase::noSessionBus);
    recording.retry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.isStarting(); }, kWaitMs));
    (void)testing::internal::GetCapturedStderr();
    ASSERT_FALSE(recording.isRecording());

    bus.emplace();
    if (!bus->isRunning())
        GTEST_SKIP() << bus->problem();
    // The bus now listens where the address leads.
    std::filesystem::create_symlink(bus->address().substr(std::string_view("unix:path=").size()),
                                    folder / "late-bus");
    std::vector<RecordingState> seen;
    auto connection = recording.stateChanged.connect([&](const RecordingState& s) { seen.push_back(s); });
    recording.retry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recording.isStarting(); }, kWaitMs));
    EXPECT_TRUE(recording.isRecording());
    EXPECT_EQ(seen, (std::vector<RecordingState> {RecordingState(), RecordingState::recording()}));

    // Recording, a retry changes nothing; a notification now reaches the store.
    recording.retry();
    EXPECT_EQ(seen.size(), 2u);
    FakeNotificationServer server(bus->address());
    NotificationClient client(bus->address());
    client.notify({.appName = "x", .summary = "after the retry", .hints = {{"desktop-entry", kMail}}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stored(path).empty(); }, kWaitMs));
    EXPECT_EQ(stored(path), (Pairs {{kMail, "after the retry"}}));
}

} // namespace
