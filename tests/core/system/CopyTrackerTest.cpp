/*
 * Drives CopyTracker with made-up snapshots and clock values through the life of an operation.
 * began registers an id with its start time, update returns a running card when one is due, and
 * ended returns the closing card and forgets the id. The caller passes the time in, so the steps
 * can sit exactly on a limit without waiting. Expected cards are mostly built by CopyWidgets,
 * which leaves these tests to pin when a card is given rather than how it reads.
 */
#include "core/system/CopyTracker.h"

#include "tests/core/system/SystemTestSupport.h"
#include "core/system/CopyWidgets.h"

#include <gtest/gtest.h>

using SystemTestSupport::sameCommands;

namespace {

// With a total of 1000, at(420) stands for 42 %. The fraction stays 0, so a percentage on a card
// can come only from the bytes.
FileProgressSnapshot at(std::int64_t bytes, std::optional<std::string> fileName = "Holiday.mov")
{
    return FileProgressSnapshot {.kind = "NSProgressFileOperationKindCopying", .fileName = std::move(fileName),
                                 .completedBytes = bytes, .totalBytes = 1000, .fraction = 0,
                                 .folderName = "Desktop"};
}

Command running(const FileProgressSnapshot& s)
{
    return Command::post(CopyWidgets::widget("copy-a", s));
}

Command finished(const FileProgressSnapshot& s)
{
    return Command::post(CopyWidgets::finished("copy-a", s));
}

} // namespace

TEST(CopyTrackerTest, FirstCardAfterOneSecondThenOnChangeOrEveryTenSeconds)
{
    // A start far from zero shows that the waits are measured from began and not from the clock's
    // own zero.
    const double t = 5000;
    CopyTracker tracker;
    tracker.began("copy-a", at(0), t);
    EXPECT_EQ(tracker.count(), 1u);

    struct Step {
        double dt;
        std::int64_t bytes;
        bool posts;
    };
    // The rows run in order on one tracker, because a posted card resets both the snapshot
    // compared against and the time counted from. The card at 12.0 is why 12.5, with the same 300
    // bytes, stays silent.
    const Step steps[] = {
        {0.5, 100, false},  // too early for a first card
        {1.0, 100, true},   // the first card
        {1.5, 100, false},  // unchanged and not due
        {10.9, 100, false},
        {11.0, 100, true},  // unchanged but due: 10 s since the last card
        {11.5, 200, true},  // changed
        {12.0, 300, true},
        {12.5, 300, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE("t + " + std::to_string(s.dt));
        const auto snapshot = at(s.bytes);
        // The expected card is built from this step's own snapshot, so posting older data would
        // fail as well.
        EXPECT_TRUE(sameCommands(tracker.update("copy-a", snapshot, t + s.dt),
                                 s.posts ? std::vector<Command> {running(snapshot)} : std::vector<Command> {}));
    }
}

TEST(CopyTrackerTest, AnyChangeOfTheSnapshotRefreshes)
{
    CopyTracker tracker;
    tracker.began("copy-a", at(0), 0);
    ASSERT_EQ(tracker.update("copy-a", at(10), 1).size(), 1u);
    auto renamed = at(10, "Other.mov");
    EXPECT_EQ(tracker.update("copy-a", renamed, 1.5).size(), 1u);
    auto described = renamed;
    // The card would look the same, since a set file name wins over the description. It is posted
    // all the same, because the snapshots are compared and not the cards.
    described.description = "Copying";
    EXPECT_EQ(tracker.update("copy-a", described, 2).size(), 1u);
    EXPECT_EQ(tracker.update("copy-a", described, 2.5).size(), 0u);
}

TEST(CopyTrackerTest, EndingGivesTheFinishedCardFromTheLatestSnapshot)
{
    CopyTracker tracker;
    tracker.began("copy-a", at(0), 0);
    ASSERT_EQ(tracker.update("copy-a", at(500), 1.0).size(), 1u);
    EXPECT_EQ(tracker.update("copy-a", at(950), 1.2).size(), 1u);
    EXPECT_TRUE(sameCommands(tracker.ended("copy-a", 1.3), {finished(at(950))}));
    EXPECT_EQ(tracker.count(), 0u);
    // Ended once: a second end, or an update after it, does nothing.
    EXPECT_TRUE(tracker.ended("copy-a", 1.4).empty());
    EXPECT_TRUE(tracker.update("copy-a", at(1000), 2).empty());

    // A copy that ends short of 90 %: the stopped card, from the last sample.
    tracker.began("copy-a", at(0), 10);
    ASSERT_EQ(tracker.update("copy-a", at(400), 11).size(), 1u);
    ASSERT_EQ(tracker.update("copy-a", at(400), 11.5).size(), 0u);
    ASSERT_EQ(tracker.update("copy-a", at(420), 12).size(), 1u);
    const auto commands = tracker.ended("copy-a", 12.1);
    ASSERT_EQ(commands.size(), 1u);
    // 420 of 1000 bytes is 42 %.
    EXPECT_EQ(commands[0].as<Command::Post>()->widget.detail, "at 42%");
}

TEST(CopyTrackerTest, ShortOperationsAndUnknownIdsLeaveNoTrace)
{
    CopyTracker tracker;
    tracker.began("copy-a", at(0), 0);
    EXPECT_TRUE(tracker.update("copy-a", at(900), 0.5).empty());
    // No card was posted in 0.5 s, so there is none to finish, even with 900 of 1000 bytes copied.
    EXPECT_TRUE(tracker.ended("copy-a", 0.8).empty());
    EXPECT_EQ(tracker.count(), 0u);

    // An id without a began is ignored rather than adopted, so the late time of 100 does not make
    // a card due.
    EXPECT_TRUE(tracker.update("copy-b", at(1), 100).empty());
    EXPECT_TRUE(tracker.ended("copy-b", 100).empty());
    EXPECT_EQ(tracker.count(), 0u);
}

TEST(CopyTrackerTest, BeganAgainStartsAfresh)
{
    CopyTracker tracker;
    tracker.began("copy-a", at(0), 0);
    ASSERT_EQ(tracker.update("copy-a", at(10), 1).size(), 1u);
    // A second began replaces the entry: the start moves to 5, the first card is due at 6, and the
    // card posted at 1 no longer counts when the operation ends.
    tracker.began("copy-a", at(0), 5);
    EXPECT_EQ(tracker.count(), 1u);
    EXPECT_TRUE(tracker.update("copy-a", at(20), 5.5).empty()); // a new operation waits its second again
    EXPECT_TRUE(tracker.ended("copy-a", 5.6).empty());          // and has posted nothing yet
}

TEST(CopyTrackerTest, OperationsAreIndependent)
{
    CopyTracker tracker;
    tracker.began("copy-a", at(0), 0);
    tracker.began("copy-b", at(0), 0.8);
    EXPECT_EQ(tracker.count(), 2u);
    EXPECT_EQ(tracker.update("copy-a", at(1), 1.0).size(), 1u);
    // copy-b began at 0.8 and is 0.2 s old here; its own first second is over at 1.8.
    EXPECT_TRUE(tracker.update("copy-b", at(1), 1.0).empty());
    EXPECT_EQ(tracker.update("copy-b", at(1), 1.8).size(), 1u);
    EXPECT_EQ(tracker.ended("copy-a", 2).size(), 1u);
    EXPECT_EQ(tracker.count(), 1u);
}
