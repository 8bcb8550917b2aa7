#include "app/orb/NotificationReader.h"

#include "core/notifications/Bubble.h"
#include "core/notifications/NotificationDatabase.h"
#include "tests/testkit/FakeTimeSource.h"

#include <gtest/gtest.h>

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

} // namespace
