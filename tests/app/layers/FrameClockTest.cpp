#include "app/layers/FrameClock.h"

#include "tests/testkit/FakeTimeSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr double kTick = FrameClock::kInterval;
// A little past a tick, so a step of whole ticks is not an ulp short of the last one.
constexpr double kPast = 1e-6;

TEST(FrameClockTest, RunsOnlyWhileSubscribed)
{
    FakeTimeSource time;
    FrameClock clock(time);
    EXPECT_EQ(clock.interval(), 1.0 / 60);
    EXPECT_FALSE(clock.isRunning());
    std::vector<double> frames;
    auto subscription = clock.subscribe([&](double now) { frames.push_back(now); });
    EXPECT_TRUE(clock.isRunning());
    EXPECT_TRUE(frames.empty());
    time.advance(3 * kTick + kPast);
    // Every call on the grid of 1/60 s exactly.
    EXPECT_EQ(frames, (std::vector<double>{60001 / 60.0, 60002 / 60.0, 60003 / 60.0}));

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
    time.advance(2 * kTick + kPast);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    first.reset();
    EXPECT_TRUE(clock.isRunning());
    time.advance(kTick);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    // Moving a subscription keeps it.
    FrameClock::Subscription moved = std::move(*second);
    second.reset();
    EXPECT_TRUE(moved.isActive());
    time.advance(kTick);
    EXPECT_EQ(b, 4);
    moved = FrameClock::Subscription();
    EXPECT_FALSE(clock.isRunning());
}

// Over ten seconds each minimum interval gets its rate, and the timer fires once per tick
// that someone takes, never for nobody.
TEST(FrameClockTest, RatesOverTenSecondsAndOneWakeUpPerTickTaken)
{
    struct Case {
        const char* name;
        std::vector<double> intervals;
        std::vector<int> calls;
        int wakes;
    };
    const Case cases[] = {
        {"busy", {0}, {600}, 600},
        {"rest loop", {1.0 / 12}, {120}, 120},
        {"card", {1.0 / 30}, {300}, 300},
        {"1/24 s is the nearest whole number of ticks, 3", {1.0 / 24}, {200}, 200},
        {"busy, card and rest loop", {1.0 / 60, 1.0 / 30, 1.0 / 12}, {600, 300, 120}, 600},
        {"card and rest loop share one tick in ten", {1.0 / 30, 1.0 / 12}, {300, 120}, 360},
        {"six cards and the rest loop", {1.0 / 30, 1.0 / 30, 1.0 / 30, 1.0 / 30, 1.0 / 30, 1.0 / 30, 1.0 / 12},
         {300, 300, 300, 300, 300, 300, 120}, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTimeSource time;
        FrameClock clock(time);
        std::vector<int> calls(c.intervals.size());
        std::set<double> wakes;
        std::vector<FrameClock::Subscription> subscriptions;
        for (std::size_t i = 0; i < c.intervals.size(); ++i)
            subscriptions.push_back(clock.subscribe(
                [&, i](double now) {
                    ++calls[i];
                    wakes.insert(now);
                },
                c.intervals[i]));
        const auto starts = time.startCount();
        time.advance(10 + kPast);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(static_cast<int>(wakes.size()), c.wakes);
        // Each wake-up arms the timer once, for the next tick taken.
        EXPECT_EQ(static_cast<int>(time.startCount() - starts), c.wakes);
    }
}

TEST(FrameClockTest, SleepsThroughTicksNoSubscriberWants)
{
    FakeTimeSource time;
    FrameClock clock(time);
    std::vector<double> slow;
    auto twelve = clock.subscribe([&](double now) { slow.push_back(now); }, 1.0 / 12);
    time.advance(kTick + kPast);
    ASSERT_EQ(slow.size(), 1u);
    // Its next frame is five ticks away: the timer sleeps until then.
    ASSERT_EQ(time.activeTimerCount(), 1u);
    EXPECT_NEAR(time.activeTimers().front()->interval(), 5 * kTick, 1e-5);
    EXPECT_TRUE(clock.isRunning());
    time.advance(1 - kTick);
    ASSERT_EQ(slow.size(), 12u);
    for (std::size_t i = 0; i < slow.size(); ++i)
        EXPECT_EQ(slow[i], (60001 + 5 * static_cast<double>(i)) / 60) << i;

    // A subscriber at the display rate wakes it on every tick, the slow one's among them.
    int every = 0;
    auto all = clock.subscribe([&](double) { ++every; });
    time.advance(4 * kTick);
    EXPECT_EQ(every, 4);
    EXPECT_EQ(slow.size(), 13u);
    EXPECT_NEAR(time.activeTimers().front()->interval(), kTick, 1e-12);
    // Alone again, the slow one lets it sleep until its next tick; gone, it stops.
    all.reset();
    EXPECT_NEAR(time.activeTimers().front()->interval(), 2 * kTick, 1e-5);
    twelve.reset();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(time.activeTimerCount(), 0u);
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
    time.advance(kTick + kPast);
    EXPECT_EQ(victim, 0);
    EXPECT_EQ(late, 0);
    time.advance(kTick);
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

// A 30 Hz subscriber that skips ticks after its calls (and once has a skip cut short between
// ticks), beside the orb's rest frames: every call it gets is the first of the calls it had
// without skipping from the skip's end on, so what it shows lands on the same ticks; and the
// process wakes less.
TEST(FrameClockTest, SkippedTicksKeepTheCallsOnTheirTicks)
{
    const double span = 4;
    const double skips[] = {0.2, 0.05, 0.5, 0.013, 0.11, 0.9, 0.033, 0.3};
    const double cutShortAt = 1000 + 1.5071; // between two ticks, inside the skip of 0.9 s
    struct Run {
        std::vector<double> card, orb;
    };
    const auto run = [&](bool skipping) {
        FakeTimeSource time;
        FrameClock clock(time);
        Run calls;
        std::size_t next = 0;
        FrameClock::Subscription card;
        card = clock.subscribe(
            [&](double now) {
                calls.card.push_back(now);
                if (skipping)
                    card.skipUntil(now + skips[next++ % std::size(skips)]);
            },
            1.0 / 30);
        time.advance(kTick + kPast);
        auto orb = clock.subscribe([&](double now) { calls.orb.push_back(now); }, 1.0 / 12);
        time.advance(cutShortAt - time.media);
        if (skipping)
            card.skipUntil(-INFINITY);
        time.advance(1000 + span - time.media);
        return calls;
    };
    const Run plain = run(false);
    const Run skipped = run(true);

    // The calls the skips leave, picked from the plain run's.
    std::vector<double> expected;
    double until = -INFINITY;
    std::size_t next = 0;
    bool cut = false;
    bool cutMattered = false;
    for (const double t : plain.card) {
        if (!cut && t > cutShortAt) {
            cut = true;
            cutMattered = t < until - 1e-9;
            until = -INFINITY;
        }
        if (t < until - 1e-9)
            continue;
        expected.push_back(t);
        until = t + skips[next++ % std::size(skips)];
    }
    EXPECT_EQ(skipped.card, expected);
    EXPECT_TRUE(cutMattered) << "a skip was on when it was cut short";

    // The rest frames keep their ticks; the ticks that wake the process are fewer.
    EXPECT_EQ(skipped.orb, plain.orb);
    const auto wakes = [](const Run& calls) {
        std::set<double> all(calls.card.begin(), calls.card.end());
        all.insert(calls.orb.begin(), calls.orb.end());
        return all.size();
    };
    EXPECT_LT(wakes(skipped), wakes(plain) * 3 / 4);
}

// While a lone subscriber skips, the timer sleeps until its call instead of ticking for
// nobody; cutting the skip short wakes it for the subscriber's next own tick.
TEST(FrameClockTest, TimerSleepsThroughASkip)
{
    FakeTimeSource time;
    FrameClock clock(time);
    std::vector<double> calls;
    FrameClock::Subscription card = clock.subscribe([&](double now) { calls.push_back(now); }, 1.0 / 30);
    time.advance(kTick + kPast);
    ASSERT_EQ(calls.size(), 1u);
    card.skipUntil(calls[0] + 0.3);
    // Its own ticks are the odd ones from 60001; the first from 0.3 s on is 60019.
    ASSERT_EQ(time.activeTimerCount(), 1u);
    EXPECT_NEAR(time.activeTimers().front()->interval(), 18 * kTick, 1e-5);
    time.advance(0.2);
    EXPECT_EQ(calls.size(), 1u);
    // Cut short at 1000.2167 (tick 60013): the next of its own ticks is 60015.
    card.skipUntil(-INFINITY);
    time.advance(0.1);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], 60015 / 60.0);
    // Skips of no length, or in the past, change nothing.
    card.skipUntil(time.mediaTime() - 1);
    card.skipUntil(std::nan(""));
    const std::size_t before = calls.size();
    time.advance(20 * kTick);
    EXPECT_EQ(calls.size(), before + 10);
}

} // namespace
