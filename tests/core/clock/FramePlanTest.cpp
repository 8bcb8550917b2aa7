#include "core/clock/FramePlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Tick = FramePlan::Tick;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kT0 = 1000;    // media time the tests start at
constexpr Tick kTick0 = 60'000; // its tick

constexpr int kBusy = 1; // 60 a second
constexpr int kCard = 2; // 30
constexpr int kRest = 5; // 12

// The time `ticks` ticks after kT0.
double at(double ticks)
{
    return FramePlan::timeOf(kTick0) + ticks / FramePlan::kTicksPerSecond;
}

// The owner of a plan as the app's clock is one, minus the timer: wakes at the planned tick's
// time (plus a lateness), calls whoever is due, and counts.
struct Owner {
    FramePlan plan;
    std::map<FramePlan::Id, std::vector<Tick>> calls;
    std::vector<Tick> wakes;

    FramePlan::Id subscribe(int divisor, double now = kT0) { return plan.subscribe(now, divisor); }

    // Wakes for every planned tick up to `end` (media time).
    void runUntil(double end)
    {
        while (const auto next = plan.nextWake()) {
            const double now = FramePlan::timeOf(*next);
            if (now > end)
                break;
            wakeAt(now);
        }
    }

    FramePlan::Wake wakeAt(double now)
    {
        FramePlan::Wake wake = plan.wake(now);
        if (!wake.due.empty())
            wakes.push_back(wake.tick);
        for (const auto id : wake.due)
            calls[id].push_back(wake.tick);
        return wake;
    }

    [[nodiscard]] std::size_t count(FramePlan::Id id) { return calls[id].size(); }
};

} // namespace

TEST(FramePlanTest, TenSecondsGiveEachRateItsCallsAndShareTheWakeUps)
{
    struct Case {
        const char* name;
        std::vector<int> divisors;
        std::vector<std::size_t> calls; // per subscriber
        std::size_t wakes;
    };
    const Case cases[] = {
        {"busy", {kBusy}, {600}, 600},
        {"rest loop", {kRest}, {120}, 120},
        {"card", {kCard}, {300}, 300},
        {"busy, card and rest loop: the busy ticks carry the others", {kBusy, kCard, kRest}, {600, 300, 120}, 600},
        // One tick in ten is both a card's and the rest loop's.
        {"card and rest loop share", {kCard, kRest}, {300, 120}, 300 + 120 - 60},
        {"six cards wake together", {kCard, kCard, kCard, kCard, kCard, kCard}, {300, 300, 300, 300, 300, 300}, 300},
        {"six cards and the rest loop", {kCard, kCard, kCard, kCard, kCard, kCard, kRest},
         {300, 300, 300, 300, 300, 300, 120}, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        std::vector<FramePlan::Id> ids;
        for (const int divisor : c.divisors)
            ids.push_back(owner.subscribe(divisor));
        owner.runUntil(kT0 + 10);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& calls = owner.calls[ids[i]];
            EXPECT_EQ(calls.size(), c.calls[i]);
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front(), kTick0 + 1) << "the first call comes with the next tick";
            for (std::size_t k = 1; k < calls.size(); ++k)
                ASSERT_EQ(calls[k] - calls[k - 1], c.divisors[i]) << "call " << k << " off its cadence";
        }
        EXPECT_EQ(owner.wakes.size(), c.wakes);
        // Ten seconds of every tick end on the grid exactly: nothing drifted.
        if (c.divisors.front() == kBusy) {
            EXPECT_EQ(FramePlan::timeOf(owner.wakes.back()), kT0 + 10);
        }
    }
}

// Cards shown one after another, on any tick, fall in with the ticks of the cards before,
// so they keep waking the process together; another rate keeps a count of its own.
TEST(FramePlanTest, ALaterSubscriberFallsInWithTheTicksOfItsRate)
{
    Owner owner;
    const auto busy = owner.subscribe(kBusy);
    std::vector<FramePlan::Id> cards {owner.subscribe(kCard)};
    std::optional<FramePlan::Id> rest;
    for (int k = 0; k < 7; ++k) {
        owner.wakeAt(at(k + 1));
        if (k < 5)
            cards.push_back(owner.subscribe(kCard, at(k + 1) + 0.003));
        else if (k == 5)
            rest = owner.subscribe(kRest, at(k + 1));
    }
    EXPECT_TRUE(owner.plan.unsubscribe(busy));
    owner.runUntil(kT0 + 10);
    for (const auto id : cards) {
        SCOPED_TRACE(id);
        const auto& calls = owner.calls[id];
        ASSERT_FALSE(calls.empty());
        for (const Tick tick : calls)
            EXPECT_EQ((tick - kTick0) % 2, 1) << "a card off the first card's ticks at " << tick;
    }
    // The rest loop subscribed on tick 6: its own ticks are 7, 12, 17 ...
    ASSERT_TRUE(rest);
    EXPECT_EQ(owner.calls[*rest].front(), kTick0 + 7);
    EXPECT_EQ(owner.calls[*rest].back(), kTick0 + 597);
    // From the busy subscriber's end on, a wake-up on a card tick or a rest tick only.
    std::size_t after = 0;
    for (const Tick tick : owner.wakes)
        after += tick > kTick0 + 7 ? 1 : 0;
    EXPECT_EQ(after, 296u + 118u - 59u);
}

// The owner's steps against one plan, and what each answers.
namespace {

struct Step {
    enum class Event { subscribe, unsubscribe, skip, wake, next } event;
    const char* name = "";    // subscribe, unsubscribe, skip: whose
    double t = 0;              // subscribe, skip, wake: in ticks after kT0 (skip: a time as is if not finite)
    double now = 0;            // skip: when, in ticks after kT0
    int divisor = kBusy;       // subscribe
    Tick tick = 0;             // wake: the tick run; next: the planned one (0: none), all after kTick0
    std::vector<const char*> due; // wake
    bool known = true;         // unsubscribe: whether it was subscribed
};

using E = Step::Event;

Step subscribe(const char* name, int divisor, double t = 0) { return {E::subscribe, name, t, 0, divisor, 0, {}}; }
Step unsubscribe(const char* name, bool known = true) { return {E::unsubscribe, name, 0, 0, kBusy, 0, {}, known}; }
Step skip(const char* name, double until, double now) { return {E::skip, name, until, now, kBusy, 0, {}}; }
Step wake(double t, Tick tick, std::vector<const char*> due) { return {E::wake, "", t, 0, kBusy, tick, std::move(due)}; }
Step next(Tick tick) { return {E::next, "", 0, 0, kBusy, tick, {}}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
};

void run(const Case& c)
{
    SCOPED_TRACE(c.name);
    FramePlan plan;
    std::map<std::string, FramePlan::Id> ids;
    std::map<FramePlan::Id, std::string> names;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (s.event) {
        case E::subscribe: {
            const auto id = plan.subscribe(at(s.t), s.divisor);
            ids[s.name] = id;
            names[id] = s.name;
            break;
        }
        case E::unsubscribe:
            EXPECT_EQ(plan.unsubscribe(ids.count(s.name) ? ids[s.name] : 999), s.known);
            EXPECT_FALSE(plan.contains(ids.count(s.name) ? ids[s.name] : 999));
            break;
        case E::skip:
            plan.skipUntil(ids.count(s.name) ? ids[s.name] : 999, std::isfinite(s.t) ? at(s.t) : s.t, at(s.now));
            break;
        case E::wake: {
            const FramePlan::Wake w = plan.wake(at(s.t));
            EXPECT_EQ(w.tick - kTick0, s.tick);
            std::vector<std::string> due;
            for (const auto id : w.due)
                due.push_back(names[id]);
            EXPECT_EQ(due, std::vector<std::string>(s.due.begin(), s.due.end()));
            break;
        }
        case E::next: {
            const auto planned = plan.nextWake();
            if (s.tick == 0)
                EXPECT_EQ(planned, std::nullopt);
            else
                EXPECT_EQ(planned, kTick0 + s.tick);
            break;
        }
        }
    }
}

} // namespace

TEST(FramePlanTest, WakeUpsSkipsAndChangesBetweenTicks)
{
    const Case cases[] = {
        {"nobody subscribed: no wake-up, and waking runs nobody",
         {next(0), wake(3, 3, {}), next(0), subscribe("card", kCard, 3.5), next(4)}},
        {"a subscriber between ticks is first called on the next",
         {subscribe("card", kCard, 0.4), next(1), wake(1, 1, {"card"}), next(3)}},
        {"woken a millisecond early, the planned tick runs",
         {subscribe("card", kCard), wake(1 - 0.06, 1, {"card"}), next(3), wake(3 - 0.06, 3, {"card"}), next(5)}},
        {"woken late within a tick, the planned tick runs",
         {subscribe("card", kCard), wake(1.9, 1, {"card"}), next(3)}},
        {"woken six ticks late: the latest tick runs once for everyone due, and the grid goes on",
         {subscribe("busy", kBusy), subscribe("rest", kRest), subscribe("card", kCard), wake(7.2, 7, {"busy", "rest", "card"}),
          next(8), wake(8, 8, {"busy"}), wake(9, 9, {"busy", "card"}), wake(10, 10, {"busy"}),
          wake(11, 11, {"busy", "rest", "card"})}},
        {"a late wake-up calls nobody whose next tick it did not reach",
         {subscribe("rest", kRest), wake(1, 1, {"rest"}), subscribe("card", kCard, 1.5), wake(3.5, 3, {"card"}),
          next(4), wake(4, 4, {"card"}), wake(6, 6, {"rest", "card"})}},
        {"a skip of whole frames ends on one of the subscriber's ticks",
         {subscribe("card", kCard), wake(1, 1, {"card"}), skip("card", 1 + 12, 1), next(13), wake(13, 13, {"card"}), next(15)}},
        {"a skip ending between its ticks keeps the cadence",
         {subscribe("card", kCard), wake(1, 1, {"card"}), skip("card", 1 + 12.6, 1), next(15)}},
        {"a skip a rounding short of a tick ends on that tick",
         {subscribe("card", kCard), wake(1, 1, {"card"}), skip("card", 13 - 1e-8, 1), next(13)}},
        {"a skip in the past, -infinity or NaN ends a skip",
         {subscribe("card", kCard), wake(1, 1, {"card"}), skip("card", 40, 1), next(41), skip("card", -3, 1), next(3),
          skip("card", 40, 1), skip("card", -kInf, 1), next(3), skip("card", 40, 1), skip("card", kNaN, 1), next(3)}},
        {"a skip cut short after ticks went by ends on the next own tick still to come",
         {subscribe("card", kCard), wake(1, 1, {"card"}), skip("card", 40, 1), skip("card", -kInf, 12.5), next(13),
          skip("card", 40, 1), skip("card", 5, 13.5), next(15)}},
        {"a skip for good: no wake-up until it ends",
         {subscribe("card", kCard), skip("card", kInf, 0), next(0), wake(5, 5, {}), next(0), skip("card", 0, 0.5), next(1)}},
        {"one skipping does not hold the others, and joins their ticks after",
         {subscribe("rest", kRest), subscribe("card", kCard), wake(1, 1, {"rest", "card"}), skip("card", 8, 1),
          next(6), wake(6, 6, {"rest"}), next(9), wake(9, 9, {"card"}), wake(11, 11, {"rest", "card"})}},
        {"a subscriber added during a tick is called from the next one, even woken early",
         {subscribe("card", kCard), wake(1 - 0.06, 1, {"card"}), subscribe("busy", kBusy, 1 - 0.06), next(2),
          wake(2, 2, {"busy"}), wake(3, 3, {"card", "busy"})}},
        {"ended during a tick: not planned for again",
         {subscribe("busy", kBusy), subscribe("rest", kRest), wake(1, 1, {"busy", "rest"}), unsubscribe("busy"), next(6),
          unsubscribe("busy", false), unsubscribe("rest"), next(0)}},
        {"ending one of a rate leaves the others their ticks; a new one falls in",
         {subscribe("a", kCard), subscribe("b", kCard), wake(1, 1, {"a", "b"}), unsubscribe("a"),
          subscribe("c", kCard, 1.2), next(3), wake(3, 3, {"b", "c"})}},
        {"the last of a rate gone, a new one starts its own count",
         {subscribe("a", kCard), wake(1, 1, {"a"}), unsubscribe("a"), subscribe("b", kCard, 1.5), next(2)}},
        {"an unknown subscriber's skip and end change nothing",
         {subscribe("card", kCard), skip("nobody", 30, 0), unsubscribe("nobody", false), next(1)}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(FramePlanTest, IntervalsAndTimesTurnIntoTicks)
{
    struct Case {
        double minInterval;
        int divisor;
    };
    const Case cases[] = {
        {0, 1}, {-1, 1}, {kNaN, 1}, {-kInf, 1}, {0.001, 1}, {1.0 / 60, 1}, {1.0 / 30, 2}, {1.0 / 12, 5},
        {1.0 / 24, 3}, // two and a half ticks: the nearest, away from zero
        {0.016, 1}, {0.032, 2}, {1, 60}, {1e9, FramePlan::kMaxDivisor}, {kInf, FramePlan::kMaxDivisor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minInterval);
        EXPECT_EQ(FramePlan::divisorFor(c.minInterval), c.divisor);
    }

    // Tick times read back as their ticks, wherever the media clock stands (a machine up for a
    // year: 1.9e9 ticks), and a time within rounding of a tick counts as it.
    for (const Tick tick : {Tick {0}, Tick {-7}, kTick0, Tick {60} * 86400 * 365, Tick {1'892'160'001}}) {
        SCOPED_TRACE(tick);
        const double t = FramePlan::timeOf(tick);
        EXPECT_EQ(FramePlan::tickAt(t), tick);
        EXPECT_EQ(FramePlan::firstTickFrom(t), tick);
        EXPECT_EQ(FramePlan::tickAt(std::nextafter(t, -kInf)), tick);
        EXPECT_EQ(FramePlan::firstTickFrom(std::nextafter(t, kInf)), tick);
        EXPECT_EQ(FramePlan::tickAt(t + 0.5 / 60), tick);
        EXPECT_EQ(FramePlan::firstTickFrom(t + 0.5 / 60), tick + 1);
    }
    // Times beyond any clock are clamped rather than overflowing; one that is not a number
    // is the earliest of all (a skip until NaN skips nothing).
    EXPECT_EQ(FramePlan::firstTickFrom(kNaN), FramePlan::firstTickFrom(-1e300));
    EXPECT_LT(FramePlan::firstTickFrom(-1e300), FramePlan::firstTickFrom(-1e12));
    EXPECT_GT(FramePlan::tickAt(1e300), FramePlan::tickAt(1e12));
    EXPECT_EQ(FramePlan::tickAt(kInf), FramePlan::tickAt(1e300));
}
