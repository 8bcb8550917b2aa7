/*
 * Drives a card store through posts, removals, expiry, dismissals, hover holds and reordering.
 * Most rules are written as scenarios: each step's text is parsed and carried out by run, and play
 * compares the reply and the ids shown after it. Fields, signals and moves are checked by direct
 * calls. Times are plain numbers handed to the store, so no test waits, and the results depend on
 * the order of the steps.
 */
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/ReplyText.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

namespace {

using Ids = std::vector<std::string>;

// One step of a scenario, run at time `at`:
//   "post {json}", "remove a", "clear", "clear app", "ping", "watch a"   -> apply, reply checked
//   "dismiss a", "hold a", "release a", "prune", "load a,b"              -> reply must be ""
// `ids` is the list after the step, comma-separated.
struct Step {
    // Seconds, passed to the store as its current time. Steps need not go forward: one scenario
    // dismisses at 200 and posts at 100.
    double at;
    std::string action;
    std::string reply;
    std::string ids;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// An empty text gives an empty list, not a list with one empty id, which is how a step states that
// nothing is shown. Duplicates are kept, so a load can test them.
Ids split(const std::string& text)
{
    Ids ids;
    std::stringstream in(text);
    std::string id;
    while (std::getline(in, id, ','))
        ids.push_back(id);
    return ids;
}

// Keeps the order of the store's list, so comparisons against it check the arrangement as well as
// the membership.
Ids idsOf(const WidgetStore& store)
{
    Ids ids;
    for (const auto& w : store.widgets())
        ids.push_back(w.id);
    return ids;
}

// A text that does not decode marks the test as failed and yields a default widget, so the
// scenario runs on. Text that is not JSON at all throws in the parser instead.
HUDWidget widgetFrom(const std::string& json)
{
    auto decoded = HUDWidget::fromJson(nlohmann::json::parse(json));
    EXPECT_TRUE(decoded.hasValue()) << json << ": " << (decoded ? "" : decoded.error().message);
    return decoded ? decoded.value() : HUDWidget {};
}

// Runs one action; returns the reply of an apply, "" for the others.
std::string run(WidgetStore& store, const std::string& action, double now)
{
    // Splits at the first space only, so JSON that contains spaces stays in one piece.
    const auto space = action.find(' ');
    const std::string verb = action.substr(0, space);
    // The check matters for verbs without an argument: npos + 1 wraps to 0, and the argument would
    // become the whole action, turning a plain clear into a clear of an app named clear.
    const std::string arg = space == std::string::npos ? "" : action.substr(space + 1);
    if (verb == "post")
        return replyText(store.apply(Command::post(widgetFrom(arg)), now));
    if (verb == "remove")
        return replyText(store.apply(Command::remove(arg), now));
    // Without an argument this clears everything and also forgets dismissals; with one it drops
    // the cards of that app alone.
    if (verb == "clear")
        return replyText(store.apply(arg.empty() ? Command::clear() : Command::clear(arg), now));
    if (verb == "ping")
        return replyText(store.apply(Command::ping(), now));
    if (verb == "watch")
        return replyText(store.apply(Command::watch(arg), now));
    if (verb == "dismiss")
        store.dismiss(arg, now);
    else if (verb == "hold")
        store.hold(arg);
    else if (verb == "release")
        store.release(arg, now);
    else if (verb == "prune")
        store.prune(now);
    else if (verb == "load")
        store.load(split(arg));
    else
        ADD_FAILURE() << "unknown action " << action;
    return "";
}

// Each scenario gets a new store, so ranks, holds and dismissals do not leak from one to the next.
// The checks do not stop the run, so one wrong step can make later steps fail as well; the first
// failure is the one to look at.
void play(const Scenario& scenario)
{
    SCOPED_TRACE(scenario.name);
    WidgetStore store;
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        const Step& step = scenario.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.at) + ": " + step.action);
        EXPECT_EQ(run(store, step.action, step.at), step.reply);
        EXPECT_EQ(idsOf(store), split(step.ids));
    }
}

const char* const kStatusA = R"(post {"id":"a","kind":"status"})";
const char* const kStatusB = R"(post {"id":"b","kind":"status"})";

TEST(WidgetStoreTest, PostsRemovesAndClears)
{
    // The id lists carry the point here: an update keeps its place even when the kind changes,
    // while a card that was removed and posted again goes to the end. Clearing by app is
    // case-sensitive, so the card of System outlives a clear of system.
    const Scenario kScenarios[] = {
        { "a re-post updates in place",
          { { 100, kStatusA, "ok", "a" },
            { 101, kStatusB, "ok", "a,b" },
            { 102, R"(post {"id":"a","kind":"progress","value":0.5})", "ok", "a,b" } } },
        { "remove of a missing id is accepted",
          { { 100, kStatusA, "ok", "a" }, { 101, "remove zz", "ok", "a" }, { 102, "remove a", "ok", "" } } },
        { "a re-post after removal goes to the end",
          { { 100, kStatusA, "ok", "a" },
            { 100, kStatusB, "ok", "a,b" },
            { 101, "remove a", "ok", "b" },
            { 102, kStatusA, "ok", "b,a" } } },
        { "clear of an app matches it exactly",
          { { 100, R"(post {"id":"s1","kind":"status","app":"system"})", "ok", "s1" },
            { 100, R"(post {"id":"n","kind":"status"})", "ok", "s1,n" },
            { 100, R"(post {"id":"S","kind":"status","app":"System"})", "ok", "s1,n,S" },
            { 100, R"(post {"id":"s2","kind":"status","app":"system"})", "ok", "s1,n,S,s2" },
            { 101, "clear system", "ok", "n,S" },
            { 102, "clear", "ok", "" } } },
        { "ping and the commands carried out elsewhere change nothing",
          { { 100, kStatusA, "ok", "a" }, { 101, "ping", "pong", "a" }, { 101, "watch a", "ok", "a" } } },
    };
    for (const auto& s : kScenarios)
        play(s);
}

TEST(WidgetStoreTest, ExpiryRules)
{
    // A card is due as soon as the time reaches its expiry, so most cases prune just before it and
    // then exactly on it. Values above 1 are read as percent, so 100 is as finished as 1. A
    // timer's end is the post time plus its duration, and the card goes 6 s later: 100 + 60 + 6 =
    // 166. What a re-post leaves out is kept from the earlier card: the ttl of 5 posted at 100 and
    // renewed at 103 runs to 108.
    const Scenario kScenarios[] = {
        { "a status without ttl never expires",
          { { 100, kStatusA, "ok", "a" }, { 1e9, "prune", "", "a" } } },
        { "ttl: due at the post plus ttl, at or before",
          { { 100, R"(post {"id":"a","kind":"status","ttl":5})", "ok", "a" },
            { 104.9, "prune", "", "a" },
            { 105, "prune", "", "" } } },
        { "a re-post extends the ttl from its own time",
          { { 100, R"(post {"id":"a","kind":"status","ttl":5})", "ok", "a" },
            { 103, R"(post {"id":"a","kind":"status"})", "ok", "a" },
            { 107.9, "prune", "", "a" },
            { 108, "prune", "", "" } } },
        { "a done progress lingers 4 s",
          { { 100, R"(post {"id":"a","kind":"progress","value":1})", "ok", "a" },
            { 103.9, "prune", "", "a" },
            { 104, "prune", "", "" } } },
        { "the earlier of ttl and done linger wins",
          { { 100, R"(post {"id":"a","kind":"progress","value":100,"ttl":2})", "ok", "a" },
            { 101.9, "prune", "", "a" },
            { 102, "prune", "", "" } } },
        { "a done status is not done",
          { { 100, R"(post {"id":"a","kind":"status","value":1})", "ok", "a" }, { 1e6, "prune", "", "a" } } },
        { "an update that finishes a transfer starts its linger",
          { { 100, R"(post {"id":"a","kind":"transfer","value":0.5})", "ok", "a" },
            { 200, "prune", "", "a" },
            { 200, R"(post {"id":"a","kind":"transfer","value":100})", "ok", "a" },
            { 203.9, "prune", "", "a" },
            { 204, "prune", "", "" } } },
        { "a timer goes 6 s after its end",
          { { 100, R"(post {"id":"t","kind":"timer","duration":60})", "ok", "t" },
            { 165.9, "prune", "", "t" },
            { 166, "prune", "", "" } } },
        { "a re-post with a new duration keeps the end",
          { { 100, R"(post {"id":"t","kind":"timer","duration":60})", "ok", "t" },
            { 130, R"(post {"id":"t","kind":"timer","duration":10})", "ok", "t" },
            { 165.9, "prune", "", "t" },
            { 166, "prune", "", "" } } },
        { "a timer with endsAt",
          { { 100, R"(post {"id":"t","kind":"timer","endsAt":150})", "ok", "t" },
            { 155.9, "prune", "", "t" },
            { 156, "prune", "", "" } } },
        { "a new endsAt moves the end",
          { { 100, R"(post {"id":"t","kind":"timer","endsAt":150})", "ok", "t" },
            { 120, R"(post {"id":"t","kind":"timer","endsAt":300})", "ok", "t" },
            { 200, "prune", "", "t" },
            { 306, "prune", "", "" } } },
        { "a timer without an end is refused, also for a non-timer id",
          { { 100, R"(post {"id":"t","kind":"timer"})", "error: timer needs duration or endsAt", "" },
            { 100, kStatusA, "ok", "a" },
            { 101, R"(post {"id":"a","kind":"timer"})", "error: timer needs duration or endsAt", "a" } } },
        { "a timer re-posted without an end keeps the one it has",
          { { 100, R"(post {"id":"t","kind":"timer","duration":60})", "ok", "t" },
            { 110, R"(post {"id":"t","kind":"timer","title":"Tea"})", "ok", "t" },
            { 166, "prune", "", "" } } },
        { "a removed widget takes nothing with it into the next post",
          { { 100, R"(post {"id":"t","kind":"timer","duration":60})", "ok", "t" },
            { 101, "remove t", "ok", "" },
            { 102, R"(post {"id":"t","kind":"timer"})", "error: timer needs duration or endsAt", "" } } },
    };
    for (const auto& s : kScenarios)
        play(s);
}

TEST(WidgetStoreTest, DismissalGrace)
{
    // A post is refused while the dismissal is less than 600 s old: at 699 it is, at 700 it is
    // not. The refused post at 699 does not start the time again. An age below zero also counts as
    // less than 600, which is why a dismissal dated ahead refuses. The refusal comes before the
    // check of the timer's end, so the timer without one gets the dismissal's reply and not an
    // error. Dismissing an id that is not shown is remembered as well.
    const Scenario kScenarios[] = {
        { "refused for 600 s",
          { { 100, kStatusA, "ok", "a" },
            { 100, "dismiss a", "", "" },
            { 699, kStatusA, "ok (closed by user)", "" },
            { 700, kStatusA, "ok", "a" } } },
        { "a refusal changes nothing",
          { { 100, kStatusB, "ok", "b" },
            { 100, "dismiss a", "", "b" },
            { 150, kStatusA, "ok (closed by user)", "b" },
            { 699.99, R"(post {"id":"a","kind":"timer"})", "ok (closed by user)", "b" } } },
        { "a remove forgets the dismissal",
          { { 100, kStatusA, "ok", "a" },
            { 100, "dismiss a", "", "" },
            { 110, "remove a", "ok", "" },
            { 110, kStatusA, "ok", "a" } } },
        { "a clear of everything forgets every dismissal",
          { { 100, "dismiss a", "", "" },
            { 100, "dismiss b", "", "" },
            { 110, "clear", "ok", "" },
            { 110, kStatusA, "ok", "a" },
            { 110, kStatusB, "ok", "a,b" } } },
        { "a clear of the card's app does not",
          { { 100, R"(post {"id":"a","kind":"status","app":"x"})", "ok", "a" },
            { 100, "dismiss a", "", "" },
            { 110, "clear x", "ok", "" },
            { 111, R"(post {"id":"a","kind":"status","app":"x"})", "ok (closed by user)", "" } } },
        { "a dismissal dated in the future refuses",
          { { 200, "dismiss a", "", "" }, { 100, kStatusA, "ok (closed by user)", "" } } },
    };
    for (const auto& s : kScenarios)
        play(s);
}

TEST(WidgetStoreTest, HoverHolds)
{
    const char* const kTtl5 = R"(post {"id":"a","kind":"status","ttl":5})";
    // Holds are counted, so two holds need two releases; after the first one the card still
    // outlives its expiry of 105. The last release at 300 finds the expiry passed and sets a new
    // one 2 s ahead, at 302. If the expiry is still to come, it stays as it is. Holds belong to
    // the id and may come before the card, but dropping the card drops them: after the removal,
    // the card posted at 102 goes at 107 as if it had not been held.
    const Scenario kScenarios[] = {
        { "a held card outlives its expiry, then gets 2 s",
          { { 100, kTtl5, "ok", "a" },
            { 101, "hold a", "", "a" },
            { 101, "hold a", "", "a" },
            { 102, "release a", "", "a" },
            { 200, "prune", "", "a" },
            { 300, "release a", "", "a" },
            { 301.9, "prune", "", "a" },
            { 302, "prune", "", "" } } },
        { "a release before the expiry keeps the expiry",
          { { 100, kTtl5, "ok", "a" },
            { 101, "hold a", "", "a" },
            { 102, "release a", "", "a" },
            { 104.9, "prune", "", "a" },
            { 105, "prune", "", "" } } },
        { "a release without a hold does nothing",
          { { 100, kTtl5, "ok", "a" },
            { 200, "release a", "", "a" },
            { 200, "prune", "", "" } } },
        { "a hold taken before the post counts",
          { { 100, "hold a", "", "" },
            { 100, kTtl5, "ok", "a" },
            { 500, "prune", "", "a" },
            { 500, "release a", "", "a" },
            { 502, "prune", "", "" } } },
        { "dropping a card drops its holds",
          { { 100, "hold a", "", "" },
            { 100, kTtl5, "ok", "a" },
            { 101, "remove a", "ok", "" },
            { 102, kTtl5, "ok", "a" },
            { 107, "prune", "", "" } } },
        { "a held card without expiry stays after release",
          { { 100, kStatusA, "ok", "a" },
            { 101, "hold a", "", "a" },
            { 102, "release a", "", "a" },
            { 1e6, "prune", "", "a" } } },
        { "holds keep only the held card",
          { { 100, kTtl5, "ok", "a" },
            { 100, R"(post {"id":"b","kind":"status","ttl":5})", "ok", "a,b" },
            { 101, "hold b", "", "a,b" },
            { 105, "prune", "", "b" } } },
        { "a dismissal drops a held card",
          { { 100, kTtl5, "ok", "a" }, { 101, "hold a", "", "a" }, { 102, "dismiss a", "", "" } } },
    };
    for (const auto& s : kScenarios)
        play(s);
}

TEST(WidgetStoreTest, Arrangement)
{
    // For an id loaded twice the first place counts: with b,a,b, b comes before a. Cards without a
    // rank line up behind the ranked ones in the order they came, so c stays behind a when b is
    // put in front.
    const Scenario kScenarios[] = {
        { "posts follow the loaded ranks, unranked ids last in arrival order",
          { { 0, "load b,a,b", "", "" },
            { 1, kStatusA, "ok", "a" },
            { 2, R"(post {"id":"c","kind":"status"})", "ok", "a,c" },
            { 3, kStatusB, "ok", "b,a,c" },
            { 4, R"(post {"id":"d","kind":"status"})", "ok", "b,a,c,d" },
            { 5, kStatusA, "ok", "b,a,c,d" } } },
        { "loading sorts what is shown",
          { { 1, kStatusA, "ok", "a" },
            { 1, kStatusB, "ok", "a,b" },
            { 1, R"(post {"id":"c","kind":"status"})", "ok", "a,b,c" },
            { 2, "load c,b", "", "c,b,a" } } },
    };
    for (const auto& s : kScenarios)
        play(s);
}

TEST(WidgetStoreTest, RunTimeFields)
{
    WidgetStore store;
    EXPECT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"p","kind":"progress","value":0.2})")), 100)), "ok");
    // Points into the store's own list, so it is looked up again after the next post instead of
    // being reused.
    const HUDWidget* p = store.widget("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->updatedAt, 100);
    EXPECT_EQ(p->startedAt, 100);
    // The value and time of the first post are kept as the starting point of the rate estimate;
    // later posts move the current value but not these two.
    EXPECT_EQ(p->startValue, 0.2);
    EXPECT_EQ(p->expiresAt, std::nullopt);

    // 40 is read as percent and stored as 0.4, which the estimate further down builds on.
    EXPECT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"p","kind":"progress","value":40,"eta":9})")), 110)), "ok");
    p = store.widget("p");
    EXPECT_EQ(p->updatedAt, 110);
    EXPECT_EQ(p->startedAt, 100);
    EXPECT_EQ(p->startValue, 0.2);
    EXPECT_EQ(p->eta, 9);
    EXPECT_EQ(p->remaining(110), 9);

    // An update without "eta" clears it; the rate estimate takes over: (1 - 0.4) / (0.2 / 10).
    EXPECT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"p","kind":"progress"})")), 110)), "ok");
    ASSERT_TRUE(store.widget("p")->remaining(110));
    EXPECT_DOUBLE_EQ(*store.widget("p")->remaining(110), 30);
    // The estimate of 30 s belongs to the last update at 110; by 115 five of those seconds have
    // passed.
    EXPECT_DOUBLE_EQ(*store.widget("p")->remaining(115), 25);

    struct Case {
        const char* json;
        std::optional<double> startValue;
    };
    // A value above 1 is divided by 100 and the result is kept within 0 and 1: 250 becomes 2.5 and
    // then 1, 1.5 becomes 0.015, and -0.2 becomes 0. A status card gets no starting point at all.
    const Case kCases[] = {
        { R"({"id":"v","kind":"progress","value":250})", 1.0 },
        { R"({"id":"v","kind":"progress","value":-0.2})", 0.0 },
        { R"({"id":"v","kind":"progress","value":1.5})", 0.015 },
        { R"({"id":"v","kind":"status"})", std::nullopt },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.json);
        // A new store for each case: in a shared one the second post of v would be an update and
        // keep the first starting value.
        WidgetStore s;
        ASSERT_EQ(replyText(s.apply(Command::post(widgetFrom(c.json)), 7)), "ok");
        EXPECT_EQ(s.widget("v")->startValue, c.startValue);
        EXPECT_EQ(s.widget("v")->startedAt, c.startValue ? std::optional<double>(7) : std::nullopt);
    }

    // A timer starts at its first accepted post; a later value does not restart it.
    WidgetStore timers;
    ASSERT_EQ(replyText(timers.apply(Command::post(widgetFrom(R"({"id":"t","kind":"timer","duration":60})")), 50)), "ok");
    EXPECT_EQ(timers.widget("t")->startedAt, 50);
    EXPECT_EQ(timers.widget("t")->endsAt, 110);
    EXPECT_EQ(timers.widget("t")->duration, 60); // carried until the next post
    // The end at 50 + 60 = 110 plus the 6 s a finished timer stays.
    EXPECT_EQ(timers.widget("t")->expiresAt, 116);
    ASSERT_EQ(replyText(timers.apply(Command::post(widgetFrom(R"({"id":"t","kind":"timer","value":0.5})")), 60)), "ok");
    EXPECT_EQ(timers.widget("t")->startedAt, 50);
    EXPECT_EQ(timers.widget("t")->startValue, std::nullopt);
    // The duration was not in the second post and is gone, but the end worked out from it remains,
    // so the timer still runs to 110.
    EXPECT_EQ(timers.widget("t")->duration, std::nullopt);

    // Run-time fields handed in by a poster are not taken over.
    HUDWidget forged = widgetFrom(R"({"id":"f","kind":"progress","value":0.5})");
    // Set on the widget directly, past the decoding, so that it is the store that has to replace
    // them. A start of 1 or an expiry of 2 taken over at 300 would upset the estimate or drop the
    // card at the next prune.
    forged.startedAt = 1;
    forged.startValue = 0.9;
    forged.expiresAt = 2;
    ASSERT_EQ(replyText(store.apply(Command::post(forged), 300)), "ok");
    EXPECT_EQ(store.widget("f")->startedAt, 300);
    EXPECT_EQ(store.widget("f")->startValue, 0.5);
    EXPECT_EQ(store.widget("f")->expiresAt, std::nullopt);
}

TEST(WidgetStoreTest, ChangedDurations)
{
    WidgetStore store;
    store.setDoneLinger(1);
    store.setGraceSeconds(10);
    ASSERT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"a","kind":"progress","value":1})")), 100)), "ok");
    EXPECT_EQ(store.widget("a")->expiresAt, 101);
    ASSERT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"t","kind":"timer","endsAt":200})")), 100)), "ok");
    // The time a timer stays after its end follows the linger: 3 s with a linger of 1, against 6 s
    // with the usual 4, so it is the linger plus 2. Changing one changes both.
    EXPECT_EQ(store.widget("t")->expiresAt, 203);
    store.dismiss("a", 100);
    // With the grace cut to 10, the dismissal at 100 still refuses at 109.9 and lets the post
    // through at 110.
    EXPECT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"a","kind":"status"})")), 109.9)), "ok (closed by user)");
    EXPECT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"a","kind":"status"})")), 110)), "ok");
}

TEST(WidgetStoreTest, PruneForgetsOldDismissals)
{
    WidgetStore store;
    store.dismiss("old", 100);
    store.dismiss("new", 650);
    store.prune(700); // "old" is 600 s old: forgotten; "new" is kept
    // Raised after the prune on purpose. Under the longer grace a dismissal from 100 that was
    // still remembered would refuse at 701, so the accepted post proves that the entry was deleted
    // and not merely out of date.
    store.setGraceSeconds(10'000);
    EXPECT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"old","kind":"status"})")), 701)), "ok");
    EXPECT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"new","kind":"status"})")), 701)), "ok (closed by user)");
}

TEST(WidgetStoreTest, DismissTellsOnDismissAlways)
{
    WidgetStore store;
    Ids told;
    // The handler looks the card up while the signal is being sent, which fixes the order: the
    // store drops the card first and tells afterwards.
    const Connection connection = store.dismissed.connect([&](const std::string& id) {
        told.push_back(id);
        EXPECT_EQ(store.widget(id), nullptr) << "told after the card has gone";
    });
    ASSERT_EQ(replyText(store.apply(Command::post(widgetFrom(R"({"id":"a","kind":"status"})")), 1)), "ok");
    store.dismiss("a", 2);
    // There is no card to drop here, but listeners are told all the same, and in the order of the
    // calls.
    store.dismiss("never-shown", 3);
    EXPECT_EQ(told, (Ids { "a", "never-shown" }));
    EXPECT_TRUE(store.widgets().empty());
}

TEST(WidgetStoreTest, AnnouncesEveryChangeWithTheNewList)
{
    WidgetStore store;
    std::vector<Ids> seen;
    // Reads the store from inside the handler, so the store must have finished its change before
    // it announces. Announcing earlier would let listeners see a list that differs from the one
    // they are handed.
    const Connection announcements = store.widgetsChanged.connect([&](const std::vector<HUDWidget>& list) {
        Ids ids;
        for (const auto& w : list)
            ids.push_back(w.id);
        EXPECT_EQ(ids, idsOf(store)); // the store already holds what is announced
        seen.push_back(std::move(ids));
    });

    (void)store.apply(Command::post(widgetFrom(R"({"id":"a","kind":"status","ttl":1})")), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Ids { "a" });

    seen.clear();
    (void)store.apply(Command::remove("zz"), 0);
    (void)store.apply(Command::clear("nobody"), 0);
    (void)store.apply(Command::ping(), 0);
    // The card is due at 1, so this prune drops nothing and must stay silent, as must the commands
    // before it that found nothing to change.
    store.prune(0.5);
    store.hold("a");
    store.release("a", 0.5); // the expiry is still ahead
    EXPECT_TRUE(seen.empty()) << "nothing changed";

    store.hold("a");
    // The expiry of 1 has passed by 5, so the release moves it to 5 + 2 = 7. The list of ids stays
    // the same, but a changed expiry counts as a change and is announced once.
    store.release("a", 5); // the expiry moves
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(store.widget("a")->expiresAt, 7);

    seen.clear();
    // An empty load leaves the one card where it is; the announcement comes from the call itself
    // and not from a difference in the list.
    store.load({}); // announced even when nothing moves
    EXPECT_EQ(seen.size(), 1u);

    seen.clear();
    (void)store.apply(Command::post(widgetFrom(R"({"id":"a","kind":"status"})")), 6);
    EXPECT_EQ(seen.size(), 1u) << "an update in place is one change";
    // The post at 6 names no ttl, so the earlier ttl of 1 applies again from the new time: 6 + 1 =
    // 7, the same moment the release had set.
    EXPECT_EQ(store.widget("a")->expiresAt, 7) << "the merge keeps the ttl";
    store.prune(7);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), Ids {});
    // The prune has already removed the card, so the list does not change and the count stays at
    // 2.
    store.dismiss("a", 8);
    EXPECT_EQ(seen.size(), 2u) << "nothing left to drop";
}

TEST(WidgetStoreTest, LoadKeepsTheFirstHundred)
{
    WidgetStore store;
    Ids order;
    for (int i = 0; i < 150; ++i)
        order.push_back("w" + std::to_string(i));
    store.load(order);
    // Of 150 loaded ids the ranks end at w99; the rest are dropped from the arrangement, not from
    // what may be posted.
    ASSERT_EQ(store.order().size(), WidgetStore::kOrderCap);
    EXPECT_EQ(store.order().back(), "w99");
    // w120 has no rank: it stays behind w99 whatever the arrival order.
    (void)store.apply(Command::post(widgetFrom(R"({"id":"w120","kind":"status"})")), 0);
    (void)store.apply(Command::post(widgetFrom(R"({"id":"w99","kind":"status"})")), 0);
    (void)store.apply(Command::post(widgetFrom(R"({"id":"w0","kind":"status"})")), 0);
    EXPECT_EQ(idsOf(store), (Ids { "w0", "w99", "w120" }));
}

// Starts each test with a, b and c shown in that order and records each arrangement the store
// hands out for saving. That lets a test tell an arrangement that is merely remembered from one
// that has been committed.
class WidgetStoreMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.onOrderCommit = [this](const Ids& order) { commits.push_back(order); };
        for (const char* id : { "a", "b", "c" })
            (void)store.apply(Command::post(HUDWidget { .id = id, .kind = WidgetKind::status }), 0);
    }
    WidgetStore store;
    std::vector<Ids> commits;
};

TEST_F(WidgetStoreMoveTest, MovesToTheDraggedPlace)
{
    struct Case {
        const char* name;
        // The store's move takes either the id to go in front of or an index, so the cases spell
        // out a string or a long to pick the intended one.
        std::function<void(WidgetStore&)> move;
        Ids expected;
    };
    // The card is taken out first and then put in, so moving a in front of c gives b,a,c. An index
    // past either end is held to the nearest end: 99 puts the card last and -5 puts it first. An
    // id that is not shown, as the card or as the target, leaves the list alone.
    const Case kCases[] = {
        { "c before a", [](WidgetStore& s) { s.move("c", std::string("a")); }, { "c", "a", "b" } },
        { "a before c", [](WidgetStore& s) { s.move("a", std::string("c")); }, { "b", "a", "c" } },
        { "a before b (no change)", [](WidgetStore& s) { s.move("a", std::string("b")); }, { "a", "b", "c" } },
        { "a before a", [](WidgetStore& s) { s.move("a", std::string("a")); }, { "a", "b", "c" } },
        { "before a missing target", [](WidgetStore& s) { s.move("a", std::string("z")); }, { "a", "b", "c" } },
        { "a missing id", [](WidgetStore& s) { s.move("z", std::string("a")); }, { "a", "b", "c" } },
        { "a to 99", [](WidgetStore& s) { s.move("a", 99L); }, { "b", "c", "a" } },
        { "c to -5", [](WidgetStore& s) { s.move("c", -5L); }, { "c", "a", "b" } },
        { "b to 1", [](WidgetStore& s) { s.move("b", 1L); }, { "a", "b", "c" } },
        { "missing to 0", [](WidgetStore& s) { s.move("z", 0L); }, { "a", "b", "c" } },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases use their own store and not the fixture's, so each one starts again from
        // a,b,c.
        WidgetStore s;
        for (const char* id : { "a", "b", "c" })
            ASSERT_EQ(replyText(s.apply(Command::post(HUDWidget { .id = id, .kind = WidgetKind::status }), 0)), "ok");
        c.move(s);
        EXPECT_EQ(idsOf(s), c.expected);
    }
}

TEST_F(WidgetStoreMoveTest, RemembersTheArrangementWithoutCommitting)
{
    store.load({ "x", "b", "y", "x" });
    // Of the loaded ids only b is shown, so it comes first; a and c have no rank and keep their
    // order behind it.
    EXPECT_EQ(idsOf(store), (Ids { "b", "a", "c" }));
    store.move("c", std::string("b"));
    EXPECT_EQ(idsOf(store), (Ids { "c", "b", "a" }));
    // A move remembers the shown cards in their new order, followed by the loaded ids that are not
    // shown. The second x is carried along, since duplicates are not removed here.
    EXPECT_EQ(store.order(), (Ids { "c", "b", "a", "x", "y", "x" }));
    // Neither the load nor the move hands anything out for saving; that waits for commitOrder, so
    // a drag can pass through several moves and be saved once.
    EXPECT_TRUE(commits.empty());

    // The remembered arrangement orders later posts: "x" goes between "a" and "y".
    (void)store.apply(Command::post(HUDWidget { .id = "z", .kind = WidgetKind::status }), 1);
    (void)store.apply(Command::post(HUDWidget { .id = "x", .kind = WidgetKind::status }), 1);
    // x has a place in the remembered order and goes before z, although z was posted first; z has
    // no rank and stays last. y is not shown, so its place is simply skipped.
    EXPECT_EQ(idsOf(store), (Ids { "c", "b", "a", "x", "z" }));

    store.commitOrder();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], (Ids { "c", "b", "a", "x", "y", "x" }));

    // Hands out an empty arrangement at once, without a separate commit, so that what was saved is
    // replaced too. The cards on show keep their places, and with the ranks gone a new card goes
    // to the end.
    store.forgetArrangement();
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_TRUE(commits[1].empty());
    EXPECT_TRUE(store.order().empty());
    EXPECT_EQ(idsOf(store), (Ids { "c", "b", "a", "x", "z" })) << "not re-sorted";
    (void)store.apply(Command::post(HUDWidget { .id = "a2", .kind = WidgetKind::status }), 2);
    EXPECT_EQ(idsOf(store).back(), "a2");
}

TEST_F(WidgetStoreMoveTest, RememberedArrangementIsCapped)
{
    Ids order;
    for (int i = 0; i < 100; ++i)
        order.push_back("o" + std::to_string(i));
    store.load(order);
    // Moves a to the end of the three shown cards. They take the first places of the remembered
    // order, which leaves 97 for the loaded ids: o0 to o96 stay, and o97 to o99 fall off the end.
    store.move("a", 2L);
    ASSERT_EQ(store.order().size(), WidgetStore::kOrderCap);
    EXPECT_EQ((Ids { store.order().begin(), store.order().begin() + 4 }), (Ids { "b", "c", "a", "o0" }));
    EXPECT_EQ(store.order().back(), "o96");
}

TEST(WidgetStoreTest, ManyWidgetsStayConsistent)
{
    // Interleaved posts, removes and prunes over many ids: the lookup by id must
    // always find the widget at its place in the list.
    WidgetStore store;
    // Two ranks make w7 and w3 go in at the front while other cards are appended, so later cards
    // change their places and the lookup has to follow.
    store.load({ "w7", "w3" });
    // 37 ids over 500 rounds mix new posts with updates, and the ttl runs from 0 to 4, so cards
    // leave both by prune and by removal. The removals touch w0 to w12 and sometimes name a card
    // that is not there.
    for (int i = 0; i < 500; ++i) {
        const std::string id = "w" + std::to_string(i % 37);
        (void)store.apply(Command::post(HUDWidget { .id = id, .kind = WidgetKind::status, .ttl = double(i % 5) }), i);
        if (i % 11 == 0)
            (void)store.apply(Command::remove("w" + std::to_string(i % 13)), i);
        if (i % 7 == 0)
            store.prune(i);
        // Compares addresses, not contents: the lookup must lead to this very element, so one that
        // points at an old place fails even if the two cards look alike.
        for (const auto& w : store.widgets())
            ASSERT_EQ(store.widget(w.id), &w);
    }
    const auto ids = idsOf(store);
    // A set drops repeats, so equal sizes mean that no id is in the list twice.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

} // namespace
