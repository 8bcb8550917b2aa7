/*
 * Sends a burst of table changes through a MountWatcher to a DiskSource, with a canned volume
 * reader and a clock the test moves by hand. The number of checks and the logged line show that
 * the burst is folded into one check, made once kSettleSeconds has passed.
 */
#include "app/platform/MountWatcher.h"

#include "app/system/DiskSource.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/QtTestApp.h"

#include <gtest/gtest.h>

namespace {

class OneVolume final : public VolumeReader {
public:
    int reads = 0;
    void read(Volumes done) override
    {
        ++reads;
        done({VolumeUsage {"u", "Data", 1000, 50, false}});
    }
    void mountPoints(Points done) override { done({}); }
};

} // namespace

TEST(MountWatcherTest, BurstOfMountsIsOneDiskCheckAndOneLine)
{
    (void)qtTestApp();
    FakeTimeSource time;
    MountWatcher mounts(time);
    OneVolume volumes;
    int checks = 0;
    std::string lines;
    auto disk = std::make_shared<DiskSource>(
        DiskPolicy(0.8, 0.02, 0.05), volumes, mounts, time, [&](const std::vector<Command>&) { ++checks; },
        [&](std::string_view line) { lines += line; });
    disk->start();
    ASSERT_EQ(checks, 1);
    // The start has already made the first check; clearing here lets the later comparison cover
    // the burst alone.
    lines.clear();

    // A container starting: fifty table changes in a moment.
    for (int i = 0; i < 50; ++i)
        mounts.tableChanged();
    EXPECT_EQ(checks, 1); // nothing read inside the burst
    time.advance(MountWatcher::kSettleSeconds);
    EXPECT_EQ(checks, 2);
    // 50 of 1000 left is 95 % used, over the policy's 0.8.
    EXPECT_EQ(lines, "sorvane: disk [\"Data 95%\"]\n");

    // A later change is told again, once.
    time.advance(5);
    mounts.tableChanged();
    mounts.tableChanged();
    time.advance(MountWatcher::kSettleSeconds);
    EXPECT_EQ(checks, 3);
}
