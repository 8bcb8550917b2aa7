/*
 * Checks the controller apart from presses: which apps are watched, which one the sheet shows, how
 * long ripples last, and when the orb wakes or the sheet closes by itself. Tests fill `bubble`,
 * build the controller over it with make(), call its methods and then compare the controller's
 * state with the unread counts in `bubble`. Timers and the leaving watch share one fake clock, so
 * nothing expires until a test advances it. App names match loosely for watching but exactly for
 * the sheet, and several tests depend on that difference.
 */
#include "app/orb/BubbleController.h"

#include "app/layers/FrameClock.h"
#include "core/notifications/Bubble.h"
#include "app/orb/NotificationReader.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/ReplyText.h"

#include <gtest/gtest.h>

namespace {

// The title is derived from the id and the link stays unset, so tests that need a link add it
// themselves.
AppNotification note(const std::string& app, const std::string& id)
{
    AppNotification n;
    n.app = app;
    n.id = id;
    n.title = "title " + id;
    return n;
}

// The controller is declared after the bubble, store and frame clock it is built on, so it is
// destroyed before them; the connection to its signal goes first of all.
class BubbleControllerTest : public ::testing::Test {
protected:
    BubbleControllerTest() { FakeOrb::application(); }

    // Builds the controller over whatever the test put into `bubble` first.
    BubbleController& make()
    {
        auto p = rig.platform();
        // Looked up at each call, so a test can set the frame after the controller exists.
        p.barFrame = [this] { return barFrame; };
        ui = std::make_unique<BubbleController>(bubble, store, rig.time, frames, std::move(p));
        // Connected after construction, so `changes` leaves out anything signalled by the
        // constructor.
        changedConnection = ui->changed.connect([this] { ++changes; });
        return *ui;
    }

    FakeOrb::Rig rig;
    FrameClock frames {rig.time};
    WidgetStore store;
    Bubble bubble;
    QRectF barFrame;
    std::unique_ptr<BubbleController> ui;
    int changes = 0;
    Connection changedConnection;
};

TEST_F(BubbleControllerTest, ConstructionPutsTheWatchedAppsOnTheRingAndWakesTheOrb)
{
    bubble.load({{"a.one", "One"}, {"a.two", "Two"}});
    auto& c = make();
    // The ring takes the apps in the order they were loaded, with one physics body for each.
    EXPECT_EQ(c.sim().ids(), (std::vector<std::string> {"a.one", "a.two"}));
    EXPECT_EQ(c.sim().physics().bodies().size(), 2u);
    EXPECT_TRUE(c.sim().isRunning());
    EXPECT_FALSE(c.reader().isRunning()); // started by the delegate, not here
    EXPECT_EQ(c.sim().agitation(), BubbleController::kCalmAgitation);
}

TEST_F(BubbleControllerTest, AgitationFollowsDropThenRippleThenOpenSheet)
{
    struct Case {
        bool dropping, splash, open;
        double agitation;
    };
    // The flags rank and do not add up: with all three set the drop alone gives 1.0, and a ripple
    // over an open sheet gives 0.9, not 0.9 + 0.45.
    const Case cases[] = {
        {true, true, true, 1.0},   {true, false, false, 1.0}, {false, true, true, 0.9},
        {false, true, false, 0.9}, {false, false, true, 0.45}, {false, false, false, 0.16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dropping << c.splash << c.open);
        EXPECT_EQ(BubbleController::agitationFor(c.dropping, c.splash, c.open), c.agitation);
    }

    // The simulation reads the controller's live state.
    auto& c = make();
    c.setOpen(true, std::nullopt);
    EXPECT_EQ(c.sim().agitation(), 0.45);
    c.ripple(0.7);
    EXPECT_EQ(c.sim().agitation(), 0.9);
    // Closing the sheet does not calm the orb while the ripple is running, since the ripple
    // outranks the sheet.
    c.setOpen(false, std::nullopt);
    EXPECT_EQ(c.sim().agitation(), 0.9);
}

TEST_F(BubbleControllerTest, WatchAddsTheIconTurnsToItAndStartsTheReaderOnce)
{
    auto& c = make();
    EXPECT_FALSE(c.reader().isRunning());

    (void)c.watch("a.one", std::nullopt);
    (void)c.watch("a.two", "Two");
    (void)c.watch("a.three", "Three");
    EXPECT_EQ(c.sim().ids(), (std::vector<std::string> {"a.one", "a.two", "a.three"}));
    ASSERT_EQ(bubble.watched().size(), 3u);
    // Watched without a name, the app is listed under its identifier.
    EXPECT_EQ(bubble.watched()[0].name, "a.one");
    EXPECT_TRUE(c.reader().isRunning());
    // Three apps were added but the reader started with the first one, and the clock has not moved
    // since, so there is one opening and one read.
    EXPECT_EQ(rig.storeOpenings, 1);
    EXPECT_EQ(rig.storeReads, 1); // one poll at the start, the rest on the timer
    EXPECT_EQ(rig.haptics, std::vector<Haptics::Pattern>(3, Haptics::Pattern::levelChange));

    // The settle spring aims at the last app watched.
    OrbPhysics reference = c.sim().physics();
    reference.turnTo(2);
    EXPECT_EQ(c.sim().physics().target(), reference.target());

    // Already watched under another spelling: no haptic, no turn.
    const auto target = c.sim().physics().target();
    (void)c.watch("A.ONE", "Other");
    EXPECT_EQ(rig.haptics.size(), 3u);
    EXPECT_EQ(c.sim().physics().target(), target);
    EXPECT_EQ(c.sim().ids().size(), 3u);
    // The reader is already running, so asking again must not cause another read.
    c.startDatabaseIfNeeded();
    EXPECT_EQ(rig.storeReads, 1);
}

TEST_F(BubbleControllerTest, UnwatchRemovesTheIconAndClosesTheSheetShowingIt)
{
    bubble.load({{"a.one", "One"}, {"a.two", "Two"}});
    auto& c = make();

    c.setOpen(true, "a.two");
    (void)c.unwatch("a.one"); // the sheet shows another app: stays
    EXPECT_EQ(c.sim().ids(), (std::vector<std::string> {"a.two"}));
    EXPECT_TRUE(c.isOpen());

    (void)c.unwatch("A.TWO"); // removed, but the sheet's app is compared exactly
    EXPECT_TRUE(c.sim().ids().empty());
    EXPECT_TRUE(c.isOpen());

    // The sheet accepts an app that is not watched, which sets up the case below where unwatching
    // has nothing to remove.
    c.setOpen(true, "a.three");
    (void)c.unwatch("a.three"); // not watched: still closes the sheet showing it
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.selectedApp(), std::nullopt);
    // The last shown app survives the close, while the current selection is emptied.
    EXPECT_EQ(c.lastSelectedApp(), "a.three");
    EXPECT_FALSE(c.isWatchingForLeaving());
}

TEST_F(BubbleControllerTest, NotifyForAnUnwatchedAppChangesNothing)
{
    bubble.load({{"a.one", "One"}});
    auto& c = make();
    // Counted from here, so that signals from the setup do not matter.
    const int before = changes;
    EXPECT_EQ(replyText(c.notify(note("b.other", "1"))), "ok (not watched)");
    EXPECT_EQ(changes, before);
    EXPECT_FALSE(c.splash());
    EXPECT_FALSE(c.splashTimer().isActive());
    EXPECT_TRUE(bubble.items().empty());

    // An accepted notification ripples for 0.7 s and, with no sheet open, stays unread.
    EXPECT_EQ(replyText(c.notify(note("a.one", "1"))), "ok");
    EXPECT_TRUE(c.splash());
    EXPECT_EQ(c.splashTimer().interval(), 0.7);
    EXPECT_EQ(bubble.unreadCount("a.one"), 1);
    EXPECT_EQ(replyText(c.notify(note("a.one", "1"))), "ok (not watched)"); // id already held
}

TEST_F(BubbleControllerTest, NotifyForTheAppOnTheOpenSheetIsReadAtOnce)
{
    bubble.load({{"a.one", "One"}, {"a.two", "Two"}});
    auto& c = make();
    // With the sheet on a.one, its notification never adds to the unread count, while the one for
    // a.two does. Being open is not enough; the app must be the one shown.
    c.setOpen(true, "a.one");
    EXPECT_EQ(replyText(c.notify(note("a.one", "1"))), "ok");
    EXPECT_EQ(replyText(c.notify(note("a.two", "2"))), "ok");
    EXPECT_EQ(bubble.unreadCount("a.one"), 0);
    EXPECT_EQ(bubble.unreadCount("a.two"), 1);
}

TEST_F(BubbleControllerTest, ARippleRestartsWithTheNewDurationAndEnds)
{
    auto& c = make();
    c.ripple(1.2);
    EXPECT_TRUE(c.splash());
    EXPECT_EQ(c.splashTimer().interval(), 1.2);
    // A restart replaces the running timer. Keeping the later end would leave the ripple on for
    // the full 1.2 s.
    c.ripple(0.2); // sooner than the old end: the new one counts
    EXPECT_TRUE(c.splashTimer().isActive());
    EXPECT_EQ(c.splashTimer().interval(), 0.2);
    rig.time.advance(0.19);
    EXPECT_TRUE(c.splash());
    rig.time.advance(0.01); // fires once, then stays quiet
    EXPECT_FALSE(c.splash());
    EXPECT_FALSE(c.splashTimer().isActive());

    // A zero-length ripple must still end. Advancing by nothing is enough to run a timer that is
    // already due.
    c.ripple(0);
    rig.time.advance(0);
    EXPECT_FALSE(c.splash());
    EXPECT_FALSE(c.splashTimer().isActive());
}

TEST_F(BubbleControllerTest, SetOpenPicksTheNewestGroupElseTheFirstWatchedApp)
{
    bubble.load({{"a.one", "One"}, {"a.two", "Two"}});
    auto& c = make();

    // No notifications are held yet, so the choice falls to the first watched app.
    c.setOpen(true, std::nullopt);
    EXPECT_EQ(c.selectedApp(), "a.one");
    c.setOpen(false, std::nullopt);

    // Given straight to the bubble, so no ripple starts. Passing false leaves both unread, which
    // the counts below rely on.
    ASSERT_TRUE(bubble.accept(note("a.one", "1"), false));
    ASSERT_TRUE(bubble.accept(note("a.two", "2"), false));
    c.setOpen(true, std::nullopt);
    EXPECT_EQ(c.selectedApp(), "a.two");
    EXPECT_EQ(bubble.unreadCount("a.two"), 0); // selecting marks it read
    EXPECT_EQ(bubble.unreadCount("a.one"), 1);

    // Opening again re-selects without a second leaving watch.
    c.setOpen(true, "a.one");
    EXPECT_EQ(c.selectedApp(), "a.one");
    EXPECT_TRUE(c.isWatchingForLeaving());

    // The app named in a closing call is ignored: the last selected one stays a.one.
    c.setOpen(false, "a.two");
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.selectedApp(), std::nullopt);
    EXPECT_EQ(c.lastSelectedApp(), "a.one");
}

TEST_F(BubbleControllerTest, WithNothingWatchedAnEmptySheetOpens)
{
    auto& c = make();
    c.setOpen(true, std::nullopt);
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.selectedApp(), std::nullopt);
    EXPECT_EQ(c.lastSelectedApp(), std::nullopt);
}

TEST_F(BubbleControllerTest, ToggleClosesOnlyTheSheetShowingExactlyThatApp)
{
    bubble.load({{"a.one", "One"}, {"a.two", "Two"}});
    auto& c = make();
    c.toggle("a.one");
    EXPECT_TRUE(c.isOpen());
    c.toggle("a.two");
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.selectedApp(), "a.two");
    // The spelling differs from the app shown, so this selects it under the new spelling where an
    // exact match would have closed the sheet.
    c.toggle("A.TWO");
    EXPECT_EQ(c.selectedApp(), "A.TWO");
    c.toggle("A.TWO");
    EXPECT_FALSE(c.isOpen());

    // A closed sheet has no selected app either, so equality alone cannot mean "already showing";
    // the sheet must be open as well.
    c.toggle(std::nullopt); // two absent values are equal
    EXPECT_TRUE(c.isOpen());
    c.toggle(std::nullopt);
    EXPECT_FALSE(c.isOpen());
}

TEST_F(BubbleControllerTest, ThePointerAwayForFourSecondsClosesTheSheet)
{
    auto& c = make();
    // Grown by 40 on each side this covers x from 60 to 340 and y from 60 to 190. The pointer
    // positions below are chosen against those limits.
    barFrame = QRectF(100, 100, 200, 50);
    c.setOpen(true, std::nullopt);
    ASSERT_TRUE(c.isWatchingForLeaving());

    // The watch checks every half second of the fake clock.
    rig.pointer = {70, 120}; // inside the frame grown by 40
    rig.time.advance(10);
    EXPECT_TRUE(c.isOpen());

    // The check at 10.5 s sees the pointer outside and starts the count. At 14 s only 3.5 s have
    // passed, so the sheet stays.
    rig.pointer = {50, 120}; // away: the count starts at the next check
    rig.time.advance(0.5);
    rig.time.advance(3.5);
    EXPECT_TRUE(c.isOpen());

    // The next check falls at 14.5 s, exactly four seconds after the count began. The pointer is
    // inside by then, so the count is dropped and the sheet stays open.
    rig.pointer = {330, 180}; // back inside (corner of the margin) within 4 s: the count restarts
    rig.time.advance(0.5);
    rig.pointer = {400, 400};
    rig.time.advance(0.5);
    // The new count starts at 15 s. At 18.75 s the latest check was the one at 18.5 s, and the
    // check at 19 s is the one that closes the sheet.
    rig.time.advance(3.75);
    EXPECT_TRUE(c.isOpen());
    rig.time.advance(0.25); // 4 s after the count started
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(c.isWatchingForLeaving());

    // Reopening starts a fresh count.
    c.setOpen(true, std::nullopt);
    rig.time.advance(0.5);
    rig.time.advance(3.9);
    EXPECT_TRUE(c.isOpen());
}

TEST_F(BubbleControllerTest, ChangesOfTheControllerAndOfBubbleWakeTheOrb)
{
    bubble.load({{"a.one", "One"}});
    auto& c = make();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // Setting the same anchor again still has to wake the orb, so an unchanged value must not be
    // skipped.
    const Case cases[] = {
        {"sheet anchor, same value", [&] { c.setSheetAnchor(c.sheetAnchor()); }},
        {"bubble marks read", [&] { bubble.markRead("a.one"); }},
        {"bubble accepts", [&] { (void)bubble.accept(note("a.one", "n"), false); }},
        {"sheet opens", [&] { c.setOpen(true, std::nullopt); }}, // last: an open sheet keeps it busy
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from a resting simulation; otherwise it could still be running because
        // of the previous change.
        ASSERT_TRUE(rig.runToRest(c.sim()));
        const int before = changes;
        k.change();
        EXPECT_GE(rig.time.activeTimerCount(), 1u);
        EXPECT_TRUE(c.sim().isRunning());
        // Matches names that begin with "bubble". Those changes are made on the bubble directly,
        // so the controller's own signal is not required, only that the orb wakes.
        if (std::string(k.name).rfind("bubble", 0) != 0) {
            EXPECT_GT(changes, before);
        }
    }
}

TEST_F(BubbleControllerTest, BubbleOutlivingTheControllerReachesNothing)
{
    make();
    // The bubble's later changes must not call into the destroyed controller. Watching the app
    // first makes the notification acceptable, so there is a real change to report.
    ui.reset();
    ASSERT_TRUE(bubble.watch("a.one", "One"));
    (void)bubble.accept(note("a.one", "n"), false);
    EXPECT_EQ(bubble.items().size(), 1u);
}

TEST_F(BubbleControllerTest, OpeningANotificationGoesToItsLinkOrAppAndClosesTheSheet)
{
    bubble.load({{"a.one", "One"}});
    auto& c = make();
    c.setOpen(true, "a.one");
    auto withLink = note("a.one", "1");
    withLink.link = "https://example.org/x";
    c.open(withLink);
    EXPECT_EQ(rig.workspace.urls, std::vector<std::string> {"https://example.org/x"});
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(c.isWatchingForLeaving());

    // Without a link the app itself is opened. The sheet is already closed here and must stay so.
    c.open(note("a.one", "2"));
    EXPECT_EQ(rig.workspace.apps, std::vector<std::string> {"a.one"});
    EXPECT_FALSE(c.isOpen());

}

// Hands out one record of a watched app on its first read.
class OneRecordStore final : public NotificationStore {
public:
    std::int64_t newestRecord() override { return 0; }
    double newestDelivery(double) override { return 0; }
    std::vector<Record> records(std::int64_t, std::optional<double>, double, double, const Seen&,
                                const Skipped&) override
    {
        // The reader polls repeatedly, so the flag keeps later reads empty and the single
        // notification from being handed out again.
        if (m_given)
            return {};
        m_given = true;
        return {{1, note("a.one", "from-store")}};
    }
    std::string summary(double) override { return {}; }

private:
    bool m_given = false;
};

TEST_F(BubbleControllerTest, TheReaderDeliversToBubbleAndRipplesTheOrb)
{
    bubble.load({{"a.one", "One"}});
    // Built here and not through make(), because the store factory has to be replaced before the
    // platform is moved into the controller.
    auto platform = rig.platform();
    platform.notificationStore = [] { return std::make_unique<OneRecordStore>(); };
    BubbleController c(bubble, store, rig.time, frames, std::move(platform));
    // Opened before the reader starts, so the delivered notification finds its app already
    // showing.
    c.setOpen(true, "a.one");
    // The first poll happens inside this call: the item is there without advancing the clock.
    c.startDatabaseIfNeeded();
    ASSERT_TRUE(c.reader().isRunning());
    ASSERT_EQ(bubble.items().size(), 1u);
    EXPECT_EQ(bubble.items()[0].id, "from-store");
    EXPECT_EQ(bubble.unreadCount("a.one"), 0); // the open sheet shows it
    EXPECT_TRUE(c.splash());
    EXPECT_EQ(c.splashTimer().interval(), 0.7);
}

} // namespace
