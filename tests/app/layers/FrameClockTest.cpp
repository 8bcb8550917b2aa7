#include "app/layers/FrameClock.h"

#include "tests/testkit/FakeTimeSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The orb's rest frames (12 a second) beside one or two cards at 30 Hz, the second joining
// a tick after the first: every call comes on a tick that wakes the process for a card
// anyway, and each subscriber keeps the number of calls it gets alone.
TEST(FrameClockTest, SlowSubscribersShareWakeUpsAndKeepTheirRates)
{
    const double span = 6;
    const double intervals[] = {1.0 / 12, 1.0 / 30, 1.0 / 30};
    // Call times of the first `count` subscribers above, or of the one `alone`.
    const auto calls = [&](std::size_t count, int alone) {
        FakeTimeSource time;
        FrameClock clock(time);
        std::vector<std::vector<double>> at(count);
        std::vector<FrameClock::Subscription> subscriptions;
        for (std::size_t i = 0; i < count; ++i) {
            if (alone >= 0 && i != static_cast<std::size_t>(alone))
                continue;
            subscriptions.push_back(clock.subscribe([&at, i](double now) { at[i].push_back(now); }, intervals[i]));
            time.advance(0.016);
        }
        time.advance(span);
        return at;
    };

    for (const std::size_t count : {2u, 3u}) {
        SCOPED_TRACE(count - 1);
        const auto shared = calls(count, -1);
        const auto onCardTick = [&](std::size_t of, double now) {
            for (std::size_t card = 1; card < count; ++card)
                if (card != of && std::any_of(shared[card].begin(), shared[card].end(),
                                              [&](double t) { return std::abs(t - now) < 1e-9; }))
                    return true;
            return false;
        };
        for (std::size_t i = 1; i < shared[0].size(); ++i)
            EXPECT_TRUE(onCardTick(0, shared[0][i])) << "rest frame " << i << " woke the process on its own";
        if (count == 3) {
            for (std::size_t i = 1; i < shared[2].size(); ++i)
                EXPECT_TRUE(onCardTick(2, shared[2][i])) << "card frame " << i << " woke the process on its own";
        }

        for (std::size_t i = 0; i < count; ++i) {
            const auto alone = calls(count, static_cast<int>(i))[i];
            // Alone, each started earlier by the ticks the others' subscriptions took.
            EXPECT_NEAR(static_cast<double>(shared[i].size()), static_cast<double>(alone.size()), 1) << i;
            // Falling in with the others' ticks once may take one tick early; never again.
            int early = 0;
            for (std::size_t k = 1; k < shared[i].size(); ++k)
                early += shared[i][k] - shared[i][k - 1] < 0.016 * 1.5 ? 1 : 0;
            EXPECT_LE(early, 1) << i;
        }
    }
}

// A 30 Hz subscriber that skips ticks after its calls (and once has a skip cut short between
// ticks), beside the orb's rest frames: every call it gets is the first of the calls it had
// without skipping from the skip's end on, so what it shows lands on the same ticks; and the
// process wakes less.
TEST(FrameClockTest, SkippedTicksKeepTheCallsOnTheirTicks)
{
    const double span = 4;
    const double skips[] = {0.2, 0.05, 0.5, 0.013, 0.11, 0.9, 0.033, 0.3};
    const double cutShortAt = 1.5071; // between two ticks, inside the skip of 0.9 s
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
                calls.card.push_back(now - 1000);
                if (skipping)
                    card.skipUntil(now + skips[next++ % std::size(skips)]);
            },
            1.0 / 30);
        time.advance(0.016);
        auto orb = clock.subscribe([&](double now) { calls.orb.push_back(now - 1000); }, 1.0 / 12);
        time.advance(cutShortAt - 0.016);
        if (skipping)
            card.skipUntil(-INFINITY);
        time.advance(span - cutShortAt);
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
    ASSERT_EQ(skipped.card.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(skipped.card[i], expected[i], 1e-9) << i;
    EXPECT_TRUE(cutMattered) << "a skip was on when it was cut short";

    // The rest frames keep their rate; the ticks that wake the process are fewer.
    EXPECT_NEAR(static_cast<double>(skipped.orb.size()), static_cast<double>(plain.orb.size()), 1);
    const auto wakes = [](const Run& calls) {
        std::vector<double> all = calls.card;
        all.insert(all.end(), calls.orb.begin(), calls.orb.end());
        std::sort(all.begin(), all.end());
        return std::unique(all.begin(), all.end(), [](double a, double b) { return std::abs(a - b) < 1e-9; }) - all.begin();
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
    FrameClock::Subscription card = clock.subscribe([&](double now) { calls.push_back(now - 1000); }, 1.0 / 30);
    time.advance(0.016);
    ASSERT_EQ(calls.size(), 1u);
    card.skipUntil(time.mediaTime() + 0.3);
    // The tick at 0.048 was taken already; from there the timer sleeps until 0.336, the first
    // of the subscriber's own ticks (every other one from 0.016) from 0.316 on.
    time.advance(0.033);
    ASSERT_EQ(time.activeTimerCount(), 1u);
    EXPECT_NEAR(time.activeTimers().front()->interval(), 18 * 0.016, 1e-9);
    time.advance(0.168);
    EXPECT_EQ(calls.size(), 1u);
    // Cut short at 0.217: its own ticks fall every other tick from 0.016, the next at 0.24.
    card.skipUntil(-INFINITY);
    time.advance(0.1);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_NEAR(calls[1], 0.016 + 14 * 0.016, 1e-9);
    // Skips of no length, or in the past, change nothing.
    card.skipUntil(time.mediaTime() - 1);
    card.skipUntil(std::nan(""));
    const std::size_t before = calls.size();
    time.advance(0.032 * 10);
    EXPECT_EQ(calls.size(), before + 10);
}

// A card shown beside cards that skip ticks cannot be joined to their ticks one tick early
// (their skipped ticks wake nobody, and it skips too): it takes their ticks from its first
// call on, so when both come out of their skips they are called on the same wake-ups.
TEST(FrameClockTest, ANewSubscriberFallsInWithTheTicksOfItsRate)
{
    FakeTimeSource time;
    FrameClock clock(time);
    std::vector<double> calls;
    const auto skipping = [&](FrameClock::Subscription& self, double skip) {
        return [&self, &calls, skip](double now) {
            calls.push_back(now - 1000);
            self.skipUntil(now + skip);
        };
    };
    FrameClock::Subscription first, second;
    first = clock.subscribe(skipping(first, 0.5), 1.0 / 30);
    time.advance(0.405); // between two ticks, while the first skips
    second = clock.subscribe(skipping(second, 0.3), 1.0 / 30);
    time.advance(2);
    ASSERT_GE(calls.size(), 8u);
    EXPECT_LE(calls[1], 0.405 + 0.032 + 1e-9) << "one tick later at most";
    for (std::size_t i = 2; i < calls.size(); ++i) {
        const double ticks = (calls[i] - calls[1]) / 0.032;
        EXPECT_NEAR(ticks, std::round(ticks), 1e-6) << "call at " << calls[i] << " off the shared ticks";
    }
}

} // namespace
