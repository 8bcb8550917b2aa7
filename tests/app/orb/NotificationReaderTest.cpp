#include "app/orb/NotificationReader.h"

#include "core/notifications/Bubble.h"
#include "core/notifications/NotificationDatabase.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/NotificationStoreFile.h"
#include "tests/testkit/QtTestApp.h"
#include "tests/testkit/TempFolder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct CountingStore final : NotificationStore {
    int* polls;
    explicit CountingStore(int* p) : polls(p) {}
    std::int64_t newestRecord() override { return 0; }
    double newestDelivery(double) override { return 0; }
    std::vector<Record> records(std::int64_t, std::optional<double>, double, double, const Seen&, const Skipped&) override
    {
        ++*polls;
        return {};
    }
    std::string summary(double) override { return {}; }
};

} // namespace

TEST(NotificationReaderTest, StartsOnceThereIsSomethingToWatchAndPollsAtOnce)
{
    FakeTimeSource time;
    Bubble bubble;
    int polls = 0;
    int stores = 0;
    std::vector<std::string> lines;
    NotificationReader reader(bubble, time, {[&] {
                                           ++stores;
                                           return std::make_unique<CountingStore>(&polls);
                                       },
                                       [&](const std::string& line) { lines.push_back(line); },
                                       [] { return false; },
                                       [](const std::string&) { return false; },
                                       &NotificationReader::rippleNothingUntilTheOrbExists,
                                       [](const Command&) {}});

    EXPECT_FALSE(reader.startIfNeeded());
    EXPECT_FALSE(reader.isRunning());
    EXPECT_EQ(stores, 0);

    ASSERT_TRUE(bubble.watch("org.example.mail", "Mail"));
    EXPECT_TRUE(reader.startIfNeeded());
    EXPECT_TRUE(reader.isRunning());
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(reader.timer().interval(), 2.0);
    EXPECT_EQ(static_cast<const FakeTimeSource::FakeTimer&>(reader.timer()).precision(), Timer::Precision::Coarse);
    EXPECT_EQ(lines, std::vector<std::string>{"reading notifications from record 0; watching [\"org.example.mail\"]"});

    // A second start changes nothing; the timer keeps running after every unwatch.
    EXPECT_TRUE(reader.startIfNeeded());
    EXPECT_EQ(polls, 1);
    ASSERT_TRUE(bubble.unwatch("org.example.mail"));
    EXPECT_TRUE(reader.isRunning());
    reader.pollNow();
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(stores, 1);
}

namespace {

// A store whose reads fail once `fails` is set.
struct FlakyStore final : NotificationStore {
    const bool* fails;
    explicit FlakyStore(const bool* f) : fails(f) {}
    std::int64_t newestRecord() override { return 0; }
    double newestDelivery(double) override { return 0; }
    std::vector<Record> records(std::int64_t, std::optional<double>, double, double, const Seen&, const Skipped&) override
    {
        if (*fails)
            throw NotificationDatabase::Failure::cannotOpen("gone");
        return {};
    }
    std::string summary(double) override { return {}; }
};

} // namespace

// Nothing records into the store: the reader leaves it alone (what it holds is not
// current) and posts the one card of the run naming why; once recording runs it starts,
// and a later failure of the store posts no second card.
TEST(NotificationReaderTest, ReadsOnlyWhileRecordingAndPostsOneCardPerRun)
{
    FakeTimeSource time;
    Bubble bubble;
    int stores = 0;
    bool storeFails = false;
    std::vector<Command> applied;
    RecordingState recording;
    NotificationReader reader(
        bubble, time,
        {[&]() -> std::unique_ptr<NotificationStore> {
             ++stores;
             return std::make_unique<FlakyStore>(&storeFails);
         },
         [](const std::string&) {}, [] { return false; }, [](const std::string&) { return false; },
         &NotificationReader::rippleNothingUntilTheOrbExists, [&](const Command& c) { applied.push_back(c); }},
        [&] { return recording; });

    ASSERT_TRUE(bubble.watch("org.example.mail", "Mail"));
    EXPECT_FALSE(reader.startIfNeeded()); // the bus has not answered: nothing yet
    EXPECT_TRUE(applied.empty());

    for (const RecordingState& failed : {RecordingState::noSessionBus(), RecordingState::busRefused("no")}) {
        recording = failed;
        EXPECT_FALSE(reader.startIfNeeded());
        time.advance(10);
    }
    EXPECT_EQ(stores, 0);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], Command::post(NotificationPoll::statusCard(RecordingState::noSessionBus())));

    recording = RecordingState::recording();
    EXPECT_TRUE(reader.startIfNeeded());
    EXPECT_EQ(stores, 1);
    storeFails = true;
    reader.pollNow(); // the poll would post its own card: the run has had its one
    EXPECT_FALSE(reader.poll().hasReader());
    EXPECT_EQ(applied.size(), 1u);
}

namespace {

// Makes the store the reader reads, with the tables it asks for, at `path`.
void makeStore(const std::string& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, NotificationStoreFile::kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

// Where nothing has made the store yet, the reader tries it once (its line and its card,
// as before) and then waits for the file: no tick opens it while it is missing, and
// reading starts on the turn it appears, its folder made first.
TEST(NotificationReaderTest, WaitsForAMissingStoreAndReadsOnceItAppears)
{
    qtTestApp();
    FakeTimeSource time;
    Bubble bubble;
    TempFolder dir;
    const std::string folder = dir / "support";
    const std::string file = folder + "/notifications.db";
    int opens = 0;
    std::vector<std::string> lines;
    std::vector<Command> applied;
    NotificationReader reader(bubble, time,
                              {[&]() -> std::unique_ptr<NotificationStore> {
                                   ++opens;
                                   return std::make_unique<NotificationDatabase>(file);
                               },
                               [&](const std::string& line) { lines.push_back(line); }, [] { return false; },
                               [](const std::string&) { return false; },
                               &NotificationReader::rippleNothingUntilTheOrbExists,
                               [&](const Command& c) { applied.push_back(c); }},
                              {}, file);

    ASSERT_TRUE(bubble.watch("org.example.mail", "Mail"));
    EXPECT_TRUE(reader.startIfNeeded());
    EXPECT_EQ(opens, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("could not read the notification database: cannotOpen(")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("cannot open the notification database: ")) << lines[1];
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].as<Command::Post>()->widget.title, "Can't read notifications yet");
    EXPECT_TRUE(reader.isRunning());
    EXPECT_TRUE(reader.isWaitingForStore());
    EXPECT_FALSE(reader.timer().isActive());

    time.advance(60);
    reader.pollNow(); // a pass asked for by hand while waiting opens nothing either
    EXPECT_EQ(opens, 1);

    // The folder comes first: the watch moves down to it, still without a try.
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.isWaitingForStore() && reader.watchedFolder() == folder; }));
    time.advance(10);
    EXPECT_EQ(opens, 1);

    makeStore(file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opens == 2; }));
    EXPECT_FALSE(reader.isWaitingForStore());
    EXPECT_TRUE(reader.poll().hasReader());
    EXPECT_TRUE(reader.timer().isActive());
    EXPECT_EQ(lines.back(), "reading notifications from record 0; watching [\"org.example.mail\"]");
    EXPECT_EQ(applied.size(), 1u);
    time.advance(2);
    EXPECT_TRUE(reader.poll().hasReader());
    EXPECT_EQ(opens, 2);
}

// A store of the caller's own, with no file named, is tried on every pass, as before.
TEST(NotificationReaderTest, AStoreWithoutAFileIsTriedEveryPass)
{
    FakeTimeSource time;
    Bubble bubble;
    int stores = 0;
    const bool fails = true;
    NotificationReader reader(bubble, time,
                              {[&]() -> std::unique_ptr<NotificationStore> {
                                   ++stores;
                                   return std::make_unique<FlakyStore>(&fails);
                               },
                               [](const std::string&) {}, [] { return false; },
                               [](const std::string&) { return false; },
                               &NotificationReader::rippleNothingUntilTheOrbExists, [](const Command&) {}});
    ASSERT_TRUE(bubble.watch("org.example.mail", "Mail"));
    EXPECT_TRUE(reader.startIfNeeded());
    time.advance(6);
    EXPECT_EQ(stores, 4);
    EXPECT_FALSE(reader.isWaitingForStore());
}
