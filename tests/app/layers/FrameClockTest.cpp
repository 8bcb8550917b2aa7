#include "app/layers/FrameClock.h"

#include "tests/testkit/FakeTimeSource.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(FrameClockTest, RunsOnlyWhileSubscribed)
{
    FakeTimeSource time;
    FrameClock clock(time);
    EXPECT_FALSE(clock.isRunning());
    std::vector<double> frames;
    auto subscription = clock.subscribe([&](double now) { frames.push_back(now - 1000); });
    EXPECT_TRUE(clock.isRunning());
    EXPECT_TRUE(frames.empty());
    time.advance(0.05);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NEAR(frames[0], 0.016, 1e-9);
    EXPECT_NEAR(frames[2], 0.048, 1e-9);

    subscription.reset();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(time.activeTimerCount(), 0u);
    time.advance(1);
    EXPECT_EQ(frames.size(), 3u);
}

TEST(FrameClockTest, FansOutAndStopsWithTheLastSubscriber)
{
    FakeTimeSource time;
    FrameClock clock(time);
    int a = 0, b = 0;
    std::optional<FrameClock::Subscription> first = clock.subscribe([&](double) { ++a; });
    std::optional<FrameClock::Subscription> second = clock.subscribe([&](double) { ++b; });
    EXPECT_EQ(clock.subscriberCount(), 2u);
    time.advance(0.032);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    first.reset();
    EXPECT_TRUE(clock.isRunning());
    time.advance(0.016);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    // Moving a subscription keeps it.
    FrameClock::Subscription moved = std::move(*second);
    second.reset();
    EXPECT_TRUE(moved.isActive());
    time.advance(0.016);
    EXPECT_EQ(b, 4);
    moved = FrameClock::Subscription();
    EXPECT_FALSE(clock.isRunning());
}

TEST(FrameClockTest, MinimumIntervalSkipsTicks)
{
    FakeTimeSource time;
    FrameClock clock(time);
    int frames = 0, slow = 0;
    auto all = clock.subscribe([&](double) { ++frames; });
    auto thirty = clock.subscribe([&](double) { ++slow; }, 1.0 / 30);
    time.advance(0.016 * 30 + 0.001);
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(slow, 15);
}

TEST(FrameClockTest, SleepsThroughTicksNoSubscriberWants)
{
    FakeTimeSource time;
    FrameClock clock(time);
    std::vector<double> slow;
    auto twelve = clock.subscribe([&](double now) { slow.push_back(now - 1000); }, 1.0 / 12);
    time.advance(0.016);
    ASSERT_EQ(slow.size(), 1u);
    // Its next frame is four ticks away: the timer sleeps until then.
    ASSERT_EQ(time.activeTimerCount(), 1u);
    EXPECT_NEAR(time.activeTimers().front()->interval(), 5 * 0.016, 1e-9);
    EXPECT_TRUE(clock.isRunning());
    time.advance(1 - 0.016);
    // The frames a tick every interval would give: every fifth.
    ASSERT_EQ(slow.size(), 13u);
    for (std::size_t i = 0; i < slow.size(); ++i)
        EXPECT_NEAR(slow[i], 0.016 + 0.08 * static_cast<double>(i), 1e-9) << i;

    // A subscriber at the display rate wakes it for the next tick.
    int every = 0;
    auto all = clock.subscribe([&](double) { ++every; });
    time.advance(0.016);
    EXPECT_EQ(every, 1);
    EXPECT_NEAR(time.activeTimers().front()->interval(), 0.016, 1e-9);
    time.advance(0.016 * 4);
    EXPECT_EQ(every, 5);
    EXPECT_EQ(slow.size(), 14u);
    // Alone again, the slow one lets it sleep; gone, it stops.
    all.reset();
    time.advance(0.016);
    EXPECT_GT(time.activeTimers().front()->interval(), 0.016 * 1.5);
    twelve.reset();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(time.activeTimerCount(), 0u);
}

TEST(FrameClockTest, TimerFiresOnlyAsOftenAsItsSubscribersTakeTicks)
{
    FakeTimeSource time;
    FrameClock clock(time);
    const auto period = [&] {
        const auto timers = time.activeTimers();
        return timers.size() == 1 ? timers.front()->interval() : -1.0;
    };
    std::vector<double> slow, fast;
    std::optional<FrameClock::Subscription> thirty = clock.subscribe([&](double now) { slow.push_back(now); }, 1.0 / 30);
    time.advance(0.0965);
    EXPECT_EQ(slow.size(), 3u);
    EXPECT_NEAR(period(), 0.032, 1e-12) << "every other tick";

    // A subscriber of every tick brings the display rate back; the slow one keeps its rate.
    std::optional<FrameClock::Subscription> every = clock.subscribe([&](double now) { fast.push_back(now); });
    EXPECT_NEAR(period(), 0.016, 1e-12);
    slow.clear();
    time.advance(0.16 + 0.001);
    EXPECT_EQ(fast.size(), 10u);
    EXPECT_EQ(slow.size(), 5u);
    every.reset();
    thirty.reset();
    EXPECT_FALSE(clock.isRunning());
}

TEST(FrameClockTest, ChangesDuringATick)
{
    FakeTimeSource time;
    FrameClock clock(time);
    int late = 0, victim = 0;
    FrameClock::Subscription added, second;
    FrameClock::Subscription self;
    self = clock.subscribe([&](double) {
        second.reset();                                    // ends a later subscriber
        added = clock.subscribe([&](double) { ++late; }); // joins from the next tick
        self.reset();                                      // and ends itself
    });
    second = clock.subscribe([&](double) { ++victim; });
    time.advance(0.016);
    EXPECT_EQ(victim, 0);
    EXPECT_EQ(late, 0);
    time.advance(0.016);
    EXPECT_EQ(late, 1);
    EXPECT_EQ(clock.subscriberCount(), 1u);
}

TEST(FrameClockTest, SubscriptionMayOutliveTheClock)
{
    FakeTimeSource time;
    FrameClock::Subscription subscription;
    {
        FrameClock clock(time);
        subscription = clock.subscribe([](double) {});
    }
    EXPECT_FALSE(subscription.isActive());
    subscription.reset();
    time.advance(1);
}

} // namespace
