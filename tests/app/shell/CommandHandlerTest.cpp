/*
 * Feeds JSON command lines to a CommandHandler and checks both the reply text and what the line
 * did to the cards, the watched apps, the orb and the quit callback. The handler works on the
 * rig's own store and controller, so a test can send a line and then read or change the same state
 * directly. Watch changes pass through the bubble's onWatchChange callback, which some tests
 * replace to count saves or make them fail. A separate table holds the handler's reply lines and
 * the testkit's replyText to the same wording.
 */
#include "app/shell/CommandHandler.h"

#include "core/notifications/Bubble.h"
#include "app/orb/BubbleController.h"
#include "core/orb/OrbPhysics.h"
#include "tests/testkit/OrbRig.h"
#include "tests/testkit/ReplyText.h"
#include "core/widgets/WidgetStore.h"

#include <gtest/gtest.h>

#include <system_error>

namespace {

class CommandHandlerTest : public ::testing::Test {
protected:
    // Declaration order matters: the references below point into the rig, and the handler, built
    // last, takes the store and the controller that rig.start() returns.
    OrbRig rig;
    WidgetStore& store = rig.store;
    Bubble& bubble = rig.bubble;
    BubbleController& ui = rig.start();
    // The handler's clock, in seconds. It stands still unless a test changes it, and it is
    // separate from rig.time, which drives the orb's frames.
    double now = 1'000'000.0;
    int quitRequests = 0;
    CommandHandler handler {store, ui, [this] { return now; }, [this] { ++quitRequests; }};
};

TEST_F(CommandHandlerTest, RoutesEachOperationAndAnswersIt)
{
    struct Case {
        std::string line;
        std::string reply;
    };
    // The lines run in order on one handler, so each sees what the earlier ones left. The same
    // notify is unwatched before the watch line and accepted after it, app names match in any
    // letter case, and the second notify with id "1" is not counted again.
    const Case cases[] = {
        {R"({"op":"ping","id":"ignored"})", "pong"},
        {R"({"id":"a","kind":"status","title":"A","ttl":5})", "ok"},
        {R"({"op":"remove"})", R"(error: missing "id")"},
        {R"({"id":"t","kind":"timer"})", "error: timer needs duration or endsAt"},
        {R"({"op":"notify","app":"org.example.Mail"})", "ok (not watched)"},
        {R"({"op":"watch","app":"org.example.Mail"})", "ok"},
        {R"({"op":"watch","app":"ORG.EXAMPLE.MAIL","name":"Other"})", "ok"},
        {R"({"op":"notify","app":"org.example.mail","id":"1","title":"hi"})", "ok"},
        {R"({"op":"notify","app":"org.example.Mail","id":"1"})", "ok (not watched)"},
        {R"({"op":"orb","open":false})", "ok"},
        {R"({"op":"orbscroll","dy":-3})", "ok"},
        {R"({"op":"absorb"})", "ok"},
        {R"({"op":"Ping"})",
         R"(error: unknown op "Ping" (post, remove, clear, ping, quit, notify, orb, watch, unwatch, absorb, orbscroll))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(handler.handle(c.line), c.reply);
    }
    // Only the status card is left: the timer without an end was refused, and the remove without
    // an id took nothing away.
    ASSERT_EQ(store.widgets().size(), 1u);
    EXPECT_EQ(store.widgets()[0].id, "a");
    ASSERT_EQ(bubble.watched().size(), 1u);
    EXPECT_EQ(bubble.watched()[0].name, "org.example.Mail"); // no name: the app text
    EXPECT_EQ(bubble.unreadCount("org.example.Mail"), 1);
    EXPECT_EQ(quitRequests, 0);
}

// The handler alone writes the reply line; the tests below it read answers through
// the testkit's replyText, held here to the same texts.
TEST(CommandHandlerReplyTest, EachAnswerHasItsLine)
{
    struct Case {
        Answer answer;
        std::string line;
    };
    // A Refusal carries its text without the "error: " prefix, which is added when the line is
    // written.
    const Case kCases[] = {
        {Reply::ok, "ok"},
        {Reply::pong, "pong"},
        {Reply::okClosedByUser, "ok (closed by user)"},
        {Reply::okNotWatched, "ok (not watched)"},
        {Refusal {Refusal::Reason::timerWithoutEnd, "timer needs duration or endsAt"},
         "error: timer needs duration or endsAt"},
        {Refusal {Refusal::Reason::notSaved, "could not save the watched apps: /s: x; nothing changed"},
         "error: could not save the watched apps: /s: x; nothing changed"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CommandHandler::reply(c.answer), c.line);
        EXPECT_EQ(replyText(c.answer), c.line);
    }
}

TEST_F(CommandHandlerTest, APostOfACardTheUserClosedIsAnsweredSo)
{
    const std::string line = R"({"id":"a","kind":"status","title":"A"})";
    EXPECT_EQ(handler.handle(line), "ok");
    // The store remembers the dismissal after the card has gone, so the identical line gets a
    // different answer and adds no card.
    store.dismiss("a", now);
    EXPECT_EQ(handler.handle(line), "ok (closed by user)");
    EXPECT_TRUE(store.widgets().empty());
}

TEST_F(CommandHandlerTest, BadLinesChangeNothing)
{
    const std::string reply = handler.handle("not json at all");
    // rfind from position 0 is a starts-with test. The parser's wording is left open, but the size
    // check below demands some text after the prefix.
    EXPECT_EQ(reply.rfind("error: ", 0), 0u) << reply;
    EXPECT_GT(reply.size(), std::string("error: ").size());
    EXPECT_EQ(handler.handle(R"({"op":"watch"})"), R"(error: missing "app")");
    EXPECT_TRUE(store.widgets().empty());
    EXPECT_TRUE(bubble.watched().empty());
}

TEST_F(CommandHandlerTest, PostsAreDatedByTheClockAndTheTickPrunes)
{
    // Posted at 1,000,000 with a ttl of 2, the card ends at 1,000,002. It survives a prune at
    // 1,000,001.9 and goes at exactly 1,000,002, so the end itself counts as expired.
    EXPECT_EQ(handler.handle(R"({"id":"a","kind":"status","ttl":2})"), "ok");
    store.prune(now + 1.9);
    EXPECT_EQ(store.widgets().size(), 1u);
    store.prune(now + 2.0);
    EXPECT_TRUE(store.widgets().empty());
}

TEST_F(CommandHandlerTest, UnwatchForgetsTheAppAndItsNotes)
{
    int saves = 0;
    bubble.onWatchChange = [&](const std::vector<WatchedApp>&) -> Result<void, AtomicFile::Failure> {
        ++saves;
        return {};
    };
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"a.b","name":"AB"})"), "ok");
    EXPECT_EQ(handler.handle(R"({"op":"notify","app":"a.b","id":"n"})"), "ok");
    EXPECT_EQ(handler.handle(R"({"op":"unwatch","app":"A.B"})"), "ok");
    EXPECT_TRUE(bubble.watched().empty());
    EXPECT_TRUE(bubble.items().empty());
    EXPECT_EQ(bubble.unreadCount("a.b"), 0);
    // One save for the watch and one for the unwatch; the notify between them does not touch the
    // watch list.
    EXPECT_EQ(saves, 2);
}

TEST_F(CommandHandlerTest, TheWatchBeyondTheBoundIsRefused)
{
    for (std::size_t n = 0; n < Bubble::kWatchCap; ++n)
        ASSERT_EQ(handler.handle(R"({"op":"watch","app":"org.example.app)" + std::to_string(n) + "\"}"), "ok");
    // The reply spells out the bound as 32, so a change of kWatchCap must change this text too.
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"org.example.more"})"),
              "error: cannot watch org.example.more: 32 apps are watched already, the most there can be");
    // Matches app3 in another letter case, so it needs no new place and is accepted even with the
    // list full.
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"ORG.example.app3"})"), "ok"); // watched already
    EXPECT_EQ(bubble.watched().size(), Bubble::kWatchCap);
    EXPECT_FALSE(bubble.isWatching("org.example.more"));
    // A full ring still settles: the simulation stops, so the orb's frames go quiet.
    EXPECT_TRUE(rig.runToRest(ui.sim()));
}

TEST_F(CommandHandlerTest, AWatchOrUnwatchThatCannotBeSavedSaysSoAndIsNotMade)
{
    // Captured by reference, so flipping it between lines decides whether the next save fails.
    bool full = true;
    bubble.onWatchChange = [&](const std::vector<WatchedApp>&) -> Result<void, AtomicFile::Failure> {
        if (full)
            return AtomicFile::Failure {AtomicFile::Failure::Step::write,
                                        std::make_error_code(std::errc::no_space_on_device), "/s/watch.json",
                                        "the watched apps"};
        return {};
    };
    const std::string refused = "error: could not save the watched apps: /s/watch.json: No space left on device; "
                                "nothing changed";
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"a.b"})"), refused);
    EXPECT_FALSE(bubble.isWatching("a.b"));
    // Had the first refused watch stayed in the list, this one would count as watched already and
    // could be answered "ok" without a save.
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"a.b"})"), refused) << "never \"ok\" while it is not saved";
    full = false;
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"a.b"})"), "ok");
    EXPECT_TRUE(bubble.isWatching("a.b"));
    full = true;
    // A failed save undoes the removal as well: the app must still be watched afterwards.
    EXPECT_EQ(handler.handle(R"({"op":"unwatch","app":"a.b"})"), refused);
    EXPECT_TRUE(bubble.isWatching("a.b"));
}

TEST_F(CommandHandlerTest, AWatchOfAnEmptyAppIsAnError)
{
    int saves = 0;
    bubble.onWatchChange = [&](const std::vector<WatchedApp>&) -> Result<void, AtomicFile::Failure> {
        ++saves;
        return {};
    };
    // A blank app is refused before any save is tried, and giving a name does not make up for it.
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"","name":"Empty"})"),
              R"(error: "app" must not be empty or blank)");
    EXPECT_EQ(handler.handle(R"({"op":"unwatch","app":"  "})"), R"(error: "app" must not be empty or blank)");
    EXPECT_TRUE(bubble.watched().empty());
    EXPECT_EQ(saves, 0);
}

TEST_F(CommandHandlerTest, OrbScrollMovesTheIconsByTheRawAmountsAndWakesTheOrbAtRest)
{
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"a.one"})"), "ok");
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"a.two"})"), "ok");
    // The simulation must have stopped first, or finding it running after the scroll would prove
    // nothing.
    ASSERT_TRUE(rig.runToRest(ui.sim()));
    ASSERT_FALSE(ui.sim().isRunning());

    // The same gesture given straight to a copy of the physics: no wheel scaling
    // (x8, /0.85) and no sign rule may come between.
    const OrbPhysics atRest = ui.sim().physics();
    OrbPhysics expected = atRest;
    expected.scroll({3.5, -12}, {-20, 7.25});
    EXPECT_EQ(handler.handle(R"({"op":"orbscroll","dx":3.5,"dy":-12,"x":-20,"y":7.25})"), "ok");
    EXPECT_EQ(ui.sim().physics(), expected);
    EXPECT_TRUE(ui.sim().isRunning());
    ASSERT_TRUE(ui.sim().timerIsBusy());

    // The next frame moves the icons away from where the calm orb keeps them.
    const double before = rig.time.media;
    // Subtracting two clock readings repeats the rounding in the simulation's own time step, which
    // can differ slightly from busyInterval. The comparison after the frame is exact, so that
    // difference would matter.
    const double dt = (before + OrbSim::busyInterval) - before;
    OrbPhysics still = atRest;
    // Both copies get the same agitation and step, and only one was scrolled, so any difference
    // between their bodies comes from the scroll.
    for (OrbPhysics* physics : {&expected, &still}) {
        physics->setAgitation(BubbleController::kCalmAgitation);
        physics->step(dt);
    }
    rig.time.advance(OrbSim::busyInterval);
    EXPECT_EQ(ui.sim().physics(), expected);
    EXPECT_NE(ui.sim().physics().bodies(), still.bodies());
}

TEST_F(CommandHandlerTest, OrbOpensTheSheetOnTheGivenAppOrTheFirstChoiceAndCloses)
{
    EXPECT_EQ(handler.handle(R"({"op":"watch","app":"a.one"})"), "ok");
    // The app asked for need not be watched: x.y is selected although only a.one is on the list.
    EXPECT_EQ(handler.handle(R"({"op":"orb","open":true,"app":"x.y"})"), "ok");
    EXPECT_TRUE(ui.isOpen());
    EXPECT_EQ(ui.selectedApp(), "x.y");
    EXPECT_EQ(handler.handle(R"({"op":"orb","open":false})"), "ok");
    EXPECT_FALSE(ui.isOpen());
    EXPECT_EQ(ui.selectedApp(), std::nullopt);
    // With neither "open" nor "app", the closed sheet opens. The earlier choice was cleared on
    // closing, so the selection falls to a.one, the one watched app.
    EXPECT_EQ(handler.handle(R"({"op":"orb"})"), "ok");
    EXPECT_TRUE(ui.isOpen());
    EXPECT_EQ(ui.selectedApp(), "a.one");
}

TEST_F(CommandHandlerTest, QuitOnlyAsksForTheTermination)
{
    // The callback only counts here, so handle returns and its reply can still be read after the
    // request to quit.
    EXPECT_EQ(handler.handle(R"({"op":"quit"})"), "ok");
    EXPECT_EQ(quitRequests, 1);
}

} // namespace
