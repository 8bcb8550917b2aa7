/*
 * Drives NotificationPoll pass by pass, with times the tests choose, and checks what it remembers,
 * shows, logs and reports. The poll gets its store from a factory, keeps it as its reader while
 * reads succeed and drops it on a failure, so that a later pass asks the factory again; once it
 * has started, its two watermarks, last record number and last delivery, survive that. World
 * receives its effects in a Bubble and in lists of log lines, ripples and commands. Some tests use
 * a real SQLite file, others fake stores whose answers are set directly.
 */
#include "core/notifications/NotificationPoll.h"

#include "tests/testkit/NotificationStoreFile.h"
#include "tests/testkit/PlistBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

using testing::ElementsAre;
using testing::HasSubstr;
using Failure = NotificationDatabase::Failure;

namespace {

constexpr double kNow = 1'800'000'000; // seconds since 1970
// The same moment on the store's clock, which counts seconds from kReferenceDate; delivery dates
// are given relative to this one, poll times relative to kNow.
constexpr double kNow2001 = kNow - NotificationDatabase::kReferenceDate;
constexpr const char* kMail = "org.example.mail";

// A uuid is given where a test must know the notification's id: uuid-late becomes
// usernoted-uuid-late.
std::string note(const std::string& title, std::optional<std::string> uuid = std::nullopt)
{
    return PlistBuilder::record({.title = title, .uuidString = std::move(uuid)});
}

// Everything the poll does outside itself, recorded.
struct World {
    Bubble bubble;
    std::vector<std::string> lines;
    std::vector<Command> applied;
    std::vector<double> ripples;
    bool diagnose = false;
    std::optional<std::string> sheetApp;

    // The hooks are filled in by position, so their order must match NotificationPoll::Hooks. The
    // lambdas reach back through this: the World has to outlive the poll and stay at its address,
    // and a change of diagnose or sheetApp between passes takes effect without making a new poll.
    NotificationPoll::Hooks hooks(std::function<std::unique_ptr<NotificationStore>()> makeStore)
    {
        return {std::move(makeStore),
                [this](const std::string& line) { lines.push_back(line); },
                [this] { return diagnose; },
                [this](const std::string& app) { return sheetApp && *sheetApp == app; },
                [this](double seconds) { ripples.push_back(seconds); },
                [this](const Command& c) { applied.push_back(c); }};
    }
};

// A poll over a real store file.
class NotificationPollTest : public testing::Test {
protected:
    // Only kMail is loaded into the bubble and so watched. The other two apps exist in the store
    // alone and supply records that must be read past but not shown.
    void SetUp() override
    {
        world.bubble.load({{kMail, "Mail"}});
        store.addApp(1, kMail);
        store.addApp(2, "org.example.other");
        store.addApp(3, "org.telegram.desktop");
    }

    // The path is copied into the factory, and each call makes a new NotificationDatabase on it,
    // so a poll that dropped its reader can find the file again once it is back. The poll refers
    // to world, a member of the fixture, which outlives a poll local to a test.
    NotificationPoll makePoll()
    {
        const std::string path = store.path();
        return NotificationPoll(world.bubble, world.hooks([path] { return std::make_unique<NotificationDatabase>(path); }));
    }

    World world;
    NotificationStoreFile store;
};

// SQLite's own file system layer, with every open and existence test of a path that
// starts with `prefix` counted; the default layer while it lives.
class SqliteFileCalls final {
public:
    // Copies SQLite's default layer and replaces three of its functions; opens and existence tests
    // are counted, then passed on. SQLite takes plain function pointers, so the lambdas can't
    // capture, and the real layer, prefix and count live in static members. That allows one object
    // at a time: a second would find the counting layer as the default and overwrite all three.
    explicit SqliteFileCalls(std::string prefix)
    {
        s_prefix = std::move(prefix);
        s_count = 0;
        s_real = sqlite3_vfs_find(nullptr);
        m_counting = *s_real;
        m_counting.zName = "sorvane-counting";
        m_counting.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
            count(name);
            // s_real goes in place of the object SQLite passes, so the default functions work on
            // their own layer and not on the copy.
            return s_real->xOpen(s_real, name, file, flags, out);
        };
        m_counting.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
            count(name);
            return s_real->xAccess(s_real, name, flags, out);
        };
        m_counting.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
            return s_real->xFullPathname(s_real, name, size, out);
        };
        // The 1 makes it the default, used by databases opened without naming a layer. Databases
        // opened before this call keep the layer they have.
        sqlite3_vfs_register(&m_counting, 1);
    }
    ~SqliteFileCalls()
    {
        // Removing the default leaves SQLite to pick another, so the real layer is registered
        // again explicitly as the default. A database opened through the copy must be closed by
        // then, because it still points to m_counting.
        sqlite3_vfs_unregister(&m_counting);
        sqlite3_vfs_register(s_real, 1);
    }
    // SQLite holds a pointer to m_counting, and a copied object would take a layer out a second
    // time in its destructor.
    SqliteFileCalls(const SqliteFileCalls&) = delete;
    SqliteFileCalls& operator=(const SqliteFileCalls&) = delete;

    [[nodiscard]] int count() const { return s_count; }

private:
    static void count(const char* name)
    {
        // SQLite opens unnamed temporary files with a null name. Matching by prefix also catches
        // the files it derives from the path, such as its -journal and -wal.
        if (name && std::string_view(name).starts_with(s_prefix))
            ++s_count;
    }
    static inline sqlite3_vfs* s_real = nullptr;
    static inline std::string s_prefix;
    static inline int s_count = 0;
    sqlite3_vfs m_counting {};
};

// Without a store (no session bus to record one) the poll asks once per pass whether
// it is there, instead of having SQLite try the path and its journals every 2 s; what
// it reports is what a failed open reports.
TEST_F(NotificationPollTest, AMissingStoreIsWaitedForWithoutOpeningIt)
{
    store.addRecord(1, 1, note("before"), kNow2001 - 100);
    store.close();
    const std::string aside = store.path() + ".aside";
    std::filesystem::rename(store.path(), aside);
    auto poll = makePoll();
    {
        SqliteFileCalls calls(store.path());
        for (int pass = 0; pass < 5; ++pass)
            poll.poll(kNow + 2 * pass);
        EXPECT_EQ(calls.count(), 0) << "SQLite never tried the missing store";
    }
    EXPECT_FALSE(poll.hasReader());
    EXPECT_THAT(world.lines,
                ElementsAre("could not read the notification database: cannotOpen(\"unable to open database file\")",
                            "cannot open the notification database: unable to open database file"));
    EXPECT_EQ(world.applied.size(), 1u);

    std::filesystem::rename(aside, store.path());
    world.lines.clear();
    poll.poll(kNow + 12);
    EXPECT_TRUE(poll.hasReader());
    // The first start was still due, so record 1 becomes the watermark and the line says "from
    // record", not "again, after record".
    EXPECT_THAT(world.lines, ElementsAre(HasSubstr("reading notifications from record 1")));
}

// A store whose answers and failures the test sets.
struct FakeState {
    std::int64_t newest = 0;
    double newestDelivery = 0;
    std::vector<NotificationStore::Record> records;
    // An empty function means the call succeeds; one that is set runs first and is expected to
    // throw. The state is shared, so it carries over when the poll drops a store and makes the
    // next one.
    std::function<void()> failNewestRecord;
    std::function<void()> failNewestDelivery;
    std::function<void()> failRecords;
    int opened = 0;
};

class FakeStore final : public NotificationStore {
public:
    explicit FakeStore(std::shared_ptr<FakeState> state) : m_state(std::move(state)) {}
    std::int64_t newestRecord() override
    {
        if (m_state->failNewestRecord)
            m_state->failNewestRecord();
        return m_state->newest;
    }
    double newestDelivery(double) override
    {
        if (m_state->failNewestDelivery)
            m_state->failNewestDelivery();
        return m_state->newestDelivery;
    }
    // Ignores the watermarks and bounds it is given, so the tests themselves decide what counts as
    // new. The exchange hands the records out once; the next pass gets none.
    std::vector<Record> records(std::int64_t, std::optional<double>, double, double, const Seen&, const Skipped&) override
    {
        if (m_state->failRecords)
            m_state->failRecords();
        return std::exchange(m_state->records, {});
    }
    std::string summary(double) override { throw Failure::cannotOpen("summary"); }

private:
    std::shared_ptr<FakeState> m_state;
};

} // namespace

TEST_F(NotificationPollTest, FirstStartTakesTheWatermarksAndShowsNothingOld)
{
    store.exec("BEGIN");
    for (int i = 1; i <= 500; ++i)
        store.addRecord(i, 1, note("old " + std::to_string(i)), kNow2001 - 1000 + i);
    store.exec("COMMIT");

    auto poll = makePoll();
    poll.poll(kNow);
    EXPECT_EQ(poll.lastRecord(), 500);
    // Record 500 was delivered at kNow2001 - 1000 + 500.
    EXPECT_EQ(poll.lastDelivered(), kNow2001 - 500);
    EXPECT_TRUE(poll.readerStarted());
    EXPECT_TRUE(world.bubble.items().empty());
    EXPECT_THAT(world.lines, ElementsAre("reading notifications from record 500; watching [\"org.example.mail\"]"));
}

// The first pass over the empty store only sets the watermarks, so both records count as new on
// the second. The unwatched one moves lastRecord to 2 and is logged while diagnosing, but gives no
// item, ripple or unread count.
TEST_F(NotificationPollTest, NewRecordOfAWatchedAppRipplesAndCountsAsUnread)
{
    auto poll = makePoll();
    poll.poll(kNow);
    store.addRecord(1, 1, note("hello"), kNow2001);
    store.addRecord(2, 2, note("not watched"), kNow2001);
    world.diagnose = true;
    poll.poll(kNow + 2);

    ASSERT_EQ(world.bubble.items().size(), 1u);
    EXPECT_EQ(world.bubble.items()[0].title, "hello");
    EXPECT_EQ(world.bubble.items()[0].appName, "Mail");
    EXPECT_EQ(world.bubble.unreadCount(kMail), 1);
    EXPECT_THAT(world.ripples, ElementsAre(0.7));
    EXPECT_EQ(poll.lastRecord(), 2);
    EXPECT_THAT(world.lines, testing::Contains("record 1 \u2192 ok"));
    EXPECT_THAT(world.lines, testing::Contains("record 2 \u2192 ok (not watched)"));

    // While the sheet shows the app, a new notification is read at once.
    world.sheetApp = kMail;
    store.addRecord(3, 1, note("seen at once"), kNow2001 + 1);
    poll.poll(kNow + 4);
    EXPECT_EQ(world.bubble.items().size(), 2u);
    EXPECT_EQ(world.bubble.unreadCount(kMail), 1);
    EXPECT_EQ(world.ripples.size(), 2u);
}

TEST_F(NotificationPollTest, LateDeliveryOfAnOlderRecordIsReadOnce)
{
    store.addRecord(10, 1, note("first"), kNow2001 - 100);
    auto poll = makePoll();
    poll.poll(kNow);
    ASSERT_EQ(poll.lastRecord(), 10);

    // A lower number, delivered after the watermark: read through the delivery condition.
    store.addRecord(5, 1, note("late", "uuid-late"), kNow2001 - 10);
    // Far in the future: neither read nor moving the delivery watermark.
    store.addRecord(4, 1, note("future"), kNow2001 + 3600);
    poll.poll(kNow + 2);
    ASSERT_EQ(world.bubble.items().size(), 1u);
    EXPECT_EQ(world.bubble.items()[0].id, "usernoted-uuid-late");
    // Record 4, an hour ahead, would otherwise push the watermark past everything delivered before
    // then.
    EXPECT_EQ(poll.lastDelivered(), kNow2001 - 10);

    // Read again on a later poll (same delivery window), it is refused by its id.
    store.exec("UPDATE record SET delivered_date = " + std::to_string(kNow2001 - 5) + " WHERE rec_id = 5");
    // The changed date, 5 s before now, is past the watermark of 10 s before now, so the store
    // returns the row again and only its id shows that it is known.
    poll.poll(kNow + 4);
    EXPECT_EQ(world.bubble.items().size(), 1u);
    EXPECT_EQ(world.bubble.unreadCount(kMail), 1);
}

TEST_F(NotificationPollTest, StoreThatDisappearsIsReportedOnceAndPickedUpAgain)
{
    store.addRecord(1, 1, note("before"), kNow2001 - 100);
    auto poll = makePoll();
    poll.poll(kNow);
    world.lines.clear();

    const std::string aside = store.path() + ".aside";
    store.close();
    std::filesystem::rename(store.path(), aside);
    poll.poll(kNow + 2);
    poll.poll(kNow + 4);
    EXPECT_FALSE(poll.hasReader());
    EXPECT_THAT(world.lines,
                ElementsAre("could not read the notification database: cannotOpen(\"unable to open database file\")",
                            "cannot open the notification database: unable to open database file"));
    ASSERT_EQ(world.applied.size(), 1u);
    // The message x differs from the real one and the cards are still equal, because the card
    // doesn't carry the message.
    EXPECT_EQ(world.applied[0], Command::post(NotificationPoll::statusCard(Failure::cannotOpen("x"))));
    EXPECT_FALSE(std::filesystem::exists(store.path())); // never created by the reader

    std::filesystem::rename(aside, store.path());
    store.open();
    // Record 2 is past the kept watermarks, 1 and kNow2001 - 100, so it is shown; a fresh first
    // start would have taken it as the watermark and passed over it.
    store.addRecord(2, 1, note("while away"), kNow2001 - 50);
    world.lines.clear();
    poll.poll(kNow + 6);
    EXPECT_THAT(world.lines, ElementsAre("reading notifications again, after record 1"));
    ASSERT_EQ(world.bubble.items().size(), 1u);
    EXPECT_EQ(world.bubble.items()[0].title, "while away");
}

TEST_F(NotificationPollTest, NoStoreTroubleStopsThePoll)
{
    store.addRecord(1, 1, note("before"), kNow2001 - 100);
    auto poll = makePoll();
    poll.poll(kNow);

    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const std::string path = store.path();
    const std::string saved = path + ".saved";
    // Each spoil is undone by its mend, so the cases can run in a row on one poll. 'missing' and
    // 'not a database' move the file aside, which leaves an open reader on the old file under
    // another name. The truncated cases copy it first and shorten the original in place, so the
    // file shrinks underneath an open reader. Fifty bytes is less than the 100 of an SQLite
    // header.
    const Case cases[] = {
        {"locked by its writer",
         [&] { store.exec("BEGIN EXCLUSIVE"); store.exec("INSERT INTO record VALUES (99, 1, x'00', 1.0)"); },
         [&] { store.exec("ROLLBACK"); }},
        {"missing", [&] { store.close(); std::filesystem::rename(path, saved); },
         [&] { std::filesystem::rename(saved, path); store.open(); }},
        {"not a database",
         [&] { store.close(); std::filesystem::rename(path, saved); std::ofstream(path) << std::string(4096, 'x'); },
         [&] { std::filesystem::rename(saved, path); store.open(); }},
        {"truncated to nothing",
         [&] { store.close(); std::filesystem::copy_file(path, saved); std::filesystem::resize_file(path, 0); },
         [&] { std::filesystem::remove(path); std::filesystem::rename(saved, path); store.open(); }},
        {"truncated inside its header",
         [&] { store.close(); std::filesystem::copy_file(path, saved); std::filesystem::resize_file(path, 50); },
         [&] { std::filesystem::remove(path); std::filesystem::rename(saved, path); store.open(); }},
    };
    // Numbers start above the 99 of the rolled back insert and rise with each case, so every added
    // record is past the record watermark.
    std::int64_t rec = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        EXPECT_NO_THROW(poll.poll(kNow + 2));
        // The first pass meets the trouble with a reader open, this one meets it again, and
        // neither may throw.
        EXPECT_NO_THROW(poll.poll(kNow + 4));
        EXPECT_FALSE(poll.hasReader());
        c.mend();
        store.addRecord(++rec, 1, note(c.name), kNow2001);
        poll.poll(kNow + 6);
        EXPECT_TRUE(poll.hasReader());
        ASSERT_FALSE(world.bubble.items().empty());
        // The bubble lists the newest first, so the record just added is at index 0.
        EXPECT_EQ(world.bubble.items()[0].title, c.name);
    }
    // One card for the whole run.
    EXPECT_EQ(world.applied.size(), 1u);
}

TEST_F(NotificationPollTest, StoreReplacedByAnotherIsReadWithTheWatermarksKept)
{
    store.addRecord(7, 1, note("old"), kNow2001 - 100);
    auto poll = makePoll();
    poll.poll(kNow);

    NotificationStoreFile other;
    other.addApp(1, kMail);
    other.addRecord(3, 1, note("low number, old time"), kNow2001 - 200);
    other.addRecord(8, 1, note("past the watermark"), kNow2001 - 150);
    other.close();
    store.close();
    // The other database is written over the existing file, so the path and the watermarks, 7 and
    // kNow2001 - 100, stay while the content changes. Record 3 is behind both; record 8, though
    // delivered at kNow2001 - 150, passes by its number.
    std::filesystem::copy_file(other.path(), store.path(), std::filesystem::copy_options::overwrite_existing);
    poll.poll(kNow + 2);
    ASSERT_EQ(world.bubble.items().size(), 1u);
    EXPECT_EQ(world.bubble.items()[0].title, "past the watermark");
}

TEST_F(NotificationPollTest, DiagnosticLinesShowShapesNeverTexts)
{
    auto poll = makePoll();
    poll.poll(kNow);
    world.diagnose = true;
    PlistBuilder::Archive a;
    const auto usda = a.bytes(a.dictionary({{a.string("payload"), a.string("Wombatish")}}));
    store.addRecord(1, 1, PlistBuilder::record({.title = "Marmalade", .subtitle = "Xylophone", .body = "Quokka77", .usda = usda}),
                    kNow2001);
    // App 3 isn't watched but is described while diagnosing, unlike app 2, whose record 3 must not
    // get such a line.
    store.addRecord(2, 3, PlistBuilder::record({.body = "Telegrams"}), kNow2001);
    store.addRecord(3, 2, PlistBuilder::record({.body = "Unwatched"}), kNow2001);
    store.addRecord(4, 1, PlistBuilder::record({.title = ""}), kNow2001); // cannot be read
    // These 14 passes and the one at the start make 15, the pass on which the summary is written;
    // the first counts although diagnose was still off.
    for (int i = 2; i <= 15; ++i)
        poll.poll(kNow + i);

    EXPECT_THAT(world.lines,
                testing::Contains("record 1 from org.example.mail, watched: true; top: [\"app\", \"req\"] req: [body: "
                                  "String, subt: String, titl: String, usda: archive {payload: String(Aaaaaaaaa)}]"));
    EXPECT_THAT(world.lines, testing::Contains(testing::StartsWith("record 2 from org.telegram.desktop, watched: false; ")));
    EXPECT_THAT(world.lines, testing::Not(testing::Contains(testing::StartsWith("record 3 from"))));
    EXPECT_THAT(world.lines, testing::Contains("record 4 from org.example.mail could not be read: top: [\"app\", \"req\"] "
                                               "req: [titl: String]"));
    EXPECT_THAT(world.lines, testing::Contains(testing::StartsWith("database: 4 records, newest 4 delivered ")));
    for (const auto& line : world.lines)
        for (const char* secret : {"Marmalade", "Xylophone", "Quokka", "Wombat", "Telegrams", "Unwatched"})
            EXPECT_THAT(line, testing::Not(HasSubstr(secret)));
}

TEST_F(NotificationPollTest, RecordThatCannotBeReadIsLoggedForWatchedAppsEvenWithoutDiagnostics)
{
    auto poll = makePoll();
    poll.poll(kNow);
    world.lines.clear();
    store.addRecord(1, 1, "garbage", kNow2001);
    // The same unreadable data for an app that isn't watched gives no line, yet moves lastRecord.
    store.addRecord(2, 2, "garbage", kNow2001);
    poll.poll(kNow + 2);
    EXPECT_THAT(world.lines, ElementsAre("record 1 from org.example.mail could not be read: not a property list (7 bytes)"));
    EXPECT_EQ(poll.lastRecord(), 2); // passed, never read again
}

TEST(NotificationPollFakeTest, SummaryEveryFifteenthPollWhileDiagnosing)
{
    World world;
    world.bubble.load({{kMail, "Mail"}});
    std::vector<std::int64_t> summarised;
    // calls counts the records calls of one store object, so the numbers noted down go on to 45
    // only if the poll keeps the same store throughout; a new one would start from 0.
    struct Summarising final : NotificationStore {
        std::vector<std::int64_t>* out;
        std::int64_t calls = 0;
        std::int64_t newestRecord() override { return 0; }
        double newestDelivery(double) override { return 0; }
        std::vector<Record> records(std::int64_t, std::optional<double>, double, double, const Seen&, const Skipped&) override
        {
            ++calls;
            return {};
        }
        std::string summary(double) override
        {
            out->push_back(calls + 1);
            return "summary";
        }
    };
    NotificationPoll poll(world.bubble, world.hooks([&] {
        auto s = std::make_unique<Summarising>();
        s->out = &summarised;
        return s;
    }));
    world.diagnose = true;
    for (int i = 0; i < 45; ++i)
        poll.poll(kNow + 2 * i);
    // The rhythm follows the number of passes, not the clock: they are 2 s apart here and 1 s
    // apart in the diagnostic lines test, with a summary on the fifteenth in both.
    EXPECT_THAT(summarised, ElementsAre(15, 30, 45));
    world.diagnose = false;
    for (int i = 0; i < 15; ++i)
        poll.poll(kNow);
    EXPECT_EQ(summarised.size(), 3u);
}

TEST(NotificationPollFakeTest, FailureTextsAreLoggedWhenTheyChangeAndTheCardGoesUpOnce)
{
    World world;
    world.bubble.load({{kMail, "Mail"}});
    auto state = std::make_shared<FakeState>();
    NotificationPoll poll(world.bubble, world.hooks([state] { return std::make_unique<FakeStore>(state); }));

    const Failure locked = Failure::cannotOpen("database is locked");
    const Failure shape = Failure::unexpectedSchema("no such table: record");
    // Four passes, each failing on its first question. The repeated shape failure isn't logged
    // again, locked is a new text, and shape after it counts as new once more, as a text is
    // compared with the last one only. The line about another shape appears once, as the card
    // does.
    for (const auto* f : {&shape, &shape, &locked, &shape}) {
        state->failNewestRecord = [f] { throw *f; };
        poll.poll(kNow);
    }
    EXPECT_THAT(world.lines,
                ElementsAre("could not read the notification database: unexpectedSchema(\"no such table: record\")",
                            "notification database has another shape: no such table: record",
                            "could not read the notification database: cannotOpen(\"database is locked\")",
                            "could not read the notification database: unexpectedSchema(\"no such table: record\")"));
    ASSERT_EQ(world.applied.size(), 1u);
    const auto* post = world.applied[0].as<Command::Post>();
    ASSERT_TRUE(post);
    EXPECT_EQ(post->widget, (HUDWidget{.id = "notifications-access",
                                       .kind = WidgetKind::status,
                                       .app = "system",
                                       .title = "Can't make sense of the notification database",
                                       .detail = "notifications.db is not Sorvane's store; see the log",
                                       .symbol = "exclamationmark.triangle",
                                       .tone = Tone::error,
                                       .ttl = 25}));
    EXPECT_FALSE(poll.readerStarted());
}

// Each card names what went wrong in this desktop's terms: the store file that will not
// open, or why nothing records into it, and where to look next.
TEST(NotificationPollFakeTest, TheAccessCardNamesTheCause)
{
    struct Case {
        const char* name;
        HUDWidget card;
        const char* title;
        const char* detail;
        const char* symbol;
        Tone tone;
    };
    const Case cases[] = {
        {"store", NotificationPoll::statusCard(Failure::cannotOpen("x")), "Can't read notifications yet",
         "notifications.db in the support folder won't open; see the log", "lock", Tone::warning},
        {"no bus", NotificationPoll::statusCard(RecordingState::noSessionBus()), "No session bus",
         "Notifications aren't recorded; Setup\u2026 in the orb menu says what to do", "exclamationmark.triangle",
         Tone::warning},
        {"refused", NotificationPoll::statusCard(RecordingState::busRefused("AccessDenied")),
         "The session bus said no", "Notifications aren't recorded; Setup\u2026 in the orb menu says what to do",
         "exclamationmark.triangle", Tone::warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // id, kind, app and ttl are the same for each cause; title, detail, symbol and tone come
        // from the case.
        EXPECT_EQ(c.card, (HUDWidget {.id = "notifications-access",
                                      .kind = WidgetKind::status,
                                      .app = "system",
                                      .title = c.title,
                                      .detail = c.detail,
                                      .symbol = c.symbol,
                                      .tone = c.tone,
                                      .ttl = 25}));
    }
}

TEST(NotificationPollFakeTest, FailedFirstStartIsRetriedFromScratch)
{
    World world;
    world.bubble.load({{kMail, "Mail"}});
    auto state = std::make_shared<FakeState>();
    state->newest = 40;
    state->failNewestDelivery = [] { throw Failure::cannotOpen("gone"); };
    NotificationPoll poll(world.bubble, world.hooks([state] { return std::make_unique<FakeStore>(state); }));
    poll.poll(kNow);
    // The record number was taken before the delivery question failed, but the start as a whole
    // doesn't count and no reader is kept.
    EXPECT_EQ(poll.lastRecord(), 40);
    EXPECT_FALSE(poll.readerStarted());
    EXPECT_FALSE(poll.hasReader());

    state->failNewestDelivery = nullptr;
    // The store has moved on from 40 to 45 in between; the retry takes 45 as its watermark, so
    // records 41 to 45 aren't announced as new.
    state->newest = 45;
    state->newestDelivery = 123;
    poll.poll(kNow);
    EXPECT_EQ(poll.lastRecord(), 45);
    EXPECT_EQ(poll.lastDelivered(), 123);
    EXPECT_TRUE(poll.readerStarted());
    EXPECT_THAT(world.lines.back(), testing::StartsWith("reading notifications from record 45"));
}

TEST(NotificationPollFakeTest, FailureOfTheRecordsDropsTheReaderButKeepsTheWatermarks)
{
    World world;
    world.bubble.load({{kMail, "Mail"}});
    auto state = std::make_shared<FakeState>();
    state->newest = 9;
    state->newestDelivery = 50;
    NotificationPoll poll(world.bubble, world.hooks([state] { return std::make_unique<FakeStore>(state); }));
    poll.poll(kNow);
    // This is not a Failure but another standard exception: it is caught too, and its text is
    // logged.
    state->failRecords = [] { throw std::runtime_error("disk on fire"); };
    poll.poll(kNow);
    EXPECT_FALSE(poll.hasReader());
    EXPECT_EQ(world.lines.back(), "could not read the notification database: disk on fire");
    EXPECT_TRUE(world.applied.empty()); // only the reader's own failures put up the card

    state->failRecords = nullptr;
    state->newest = 100; // ignored on a restart
    AppNotification n{.id = "usernoted-x", .app = kMail, .title = "t", .date = kNow};
    // Number 12 is past 9 and becomes lastRecord, while lastDelivered stays at the fake's 50.
    state->records = {{12, n}};
    poll.poll(kNow);
    EXPECT_EQ(world.lines.back(), "reading notifications again, after record 9");
    EXPECT_EQ(poll.lastRecord(), 12);
    EXPECT_EQ(poll.lastDelivered(), 50);
    EXPECT_EQ(world.bubble.items().size(), 1u);
}
