/*
 * Writes the kernel's power supply files into a temporary folder and reads them back through a
 * SysfsPowerFeed. Fake time drives the poll that tells the watcher of changes, while read() can be
 * called at any moment. Absent batteries give no reading, whereas unusable values give a reading
 * of zero.
 */
#include "app/platform/SysfsPowerFeed.h"

#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

namespace {

class SysfsPowerFeedTest : public ::testing::Test {
protected:
    void battery(const std::string& capacity, const std::string& status)
    {
        root.write("BAT0/type", "Battery\n");
        root.write("BAT0/capacity", capacity);
        root.write("BAT0/status", status);
    }
    void mains(bool online)
    {
        root.write("AC/type", "Mains\n");
        root.write("AC/online", online ? "1\n" : "0\n");
    }

    TempFolder root;
    FakeTimeSource time;
};

} // namespace

TEST_F(SysfsPowerFeedTest, ChargesDropsAndFillsThroughThePoll)
{
    battery("50\n", "Discharging\n");
    mains(false);
    SysfsPowerFeed feed(root.path().string(), time, SysfsPowerFeed::Hotplug::none);
    int changes = 0;
    feed.watch([&] { ++changes; });
    EXPECT_EQ(feed.read(), (PowerReading {50, false, false}));

    mains(true);
    battery("51\n", "Charging\n");
    time.advance(SysfsPowerFeed::kPollInterval);
    // Files of both supplies changed within one interval, yet the watcher is told once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(feed.read(), (PowerReading {51, true, true}));

    mains(false);
    battery("15\n", "Discharging\n");
    time.advance(SysfsPowerFeed::kPollInterval);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(feed.read(), (PowerReading {15, false, false}));

    // No time passes before this read: read() sees the new files without waiting for a poll. A
    // full battery on mains is on AC but not charging.
    mains(true);
    battery("100\n", "Full\n");
    EXPECT_EQ(feed.read(), (PowerReading {100, true, false}));
}

TEST_F(SysfsPowerFeedTest, NoBatteryOrNoFolder)
{
    // Mains alone is not enough for a reading.
    mains(true);
    SysfsPowerFeed feed(root.path().string(), time, SysfsPowerFeed::Hotplug::none);
    EXPECT_EQ(feed.read(), std::nullopt);
    SysfsPowerFeed missing(root / "nowhere", time, SysfsPowerFeed::Hotplug::none);
    EXPECT_EQ(missing.read(), std::nullopt);
}

TEST_F(SysfsPowerFeedTest, BadValues)
{
    // 100000 digits fit no integer type; the result must be 0, not a wrapped number.
    const std::string huge(100000, '9');
    for (const std::string& bad : {std::string(), std::string("-7\n"), huge, std::string("full\n"),
                                   std::string("\x01\x02\x03")}) {
        SCOPED_TRACE(bad.substr(0, 20));
        // The same text serves as capacity and status, and there is no AC folder, so all three
        // fields fall back.
        battery(bad, bad);
        SysfsPowerFeed feed(root.path().string(), time, SysfsPowerFeed::Hotplug::none);
        EXPECT_EQ(feed.read(), (PowerReading {0, false, false}));
    }
}

TEST_F(SysfsPowerFeedTest, WithUdevNoDaemonNeeded)
{
    battery("80\n", "Discharging\n");
    SysfsPowerFeed feed(root.path().string(), time);
    feed.watch([] {}); // a monitor that cannot listen stays silent
    EXPECT_EQ(feed.read()->percent, 80);
}
