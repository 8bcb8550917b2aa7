/*
 * Drives a BubbleController through whole presses on the orb and checks the state, effects and
 * watched apps they leave behind. A test fills the bubble, calls make(), then passes a local orb
 * point to orbPressChanged and orbPressEnded while the screen pointer sits in rig.pointer. The
 * local point decides what was pressed; rig.pointer decides how far the press has travelled and
 * where it is let go. Holds come due as the test advances rig.time. The fake effects log their
 * calls in fx and keep the callbacks they were given, so a test steps through absorb, flight and
 * landing by calling them itself.
 */
#include "app/orb/BubbleController.h"

#include "core/notifications/Bubble.h"
#include "core/orb/OrbLayout.h"
#include "core/orb/OrbWheel.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeEffects.h"
#include "tests/testkit/OrbRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Press = BubbleController::Press;
using Kind = AppResolver::Result::Kind;

// Half the side is 56.1 points, and at 0.85 points per orb unit that puts the edge 66 units from
// the hub. Expected positions below are worked out from these numbers, so changing the frame
// changes them too.
constexpr QRectF kOrbFrame(500, 100, 112.2, 112.2); // bottom-left space
const QPointF kCentre = kOrbFrame.center();          // (556.1, 156.1)
const QPointF kHub(56.1, 56.1);                      // local orb point of the hub

// The platform callbacks capture the fixture and read its members when called, so a test can
// change the resolver's answer or the sandbox flag after make() and still affect the next release.
class BubbleControllerPressTest : public ::testing::Test {
protected:
    // Call it after loading the bubble, and again for a fresh controller within one test. The two
    // connections are reassigned each time, so moves and commits count the signals of the newest
    // controller.
    BubbleController& make()
    {
        auto p = rig.platform();
        p.drop.droplet = std::make_unique<FakeEffects::Droplet>(&fx);
        p.drop.carry = std::make_unique<FakeEffects::Carry>(&fx);
        p.drop.absorb = std::make_unique<FakeEffects::Absorb>(&fx);
        p.clickMonitor = std::make_unique<FakeEffects::Monitor>(&fx);
        // Recording the point before answering lets a test prove both where the resolver was asked
        // and, through an empty list, that it was not asked at all.
        p.drop.resolve = [this](QPointF topLeft) {
            resolvedAt.push_back(topLeft);
            return resolution;
        };
        p.drop.space = [] { return PlacementSpace(QRect(0, 0, 1920, 1080)); };
        p.drop.mainScreen = [] { return std::optional<QRectF>(QRectF(0, 0, 1920, 1080)); };
        p.drop.sandboxed = [this] { return sandboxed; };
        p.drop.askForAccessibility = [this] { ++accessibilityAsks; };
        p.orbFrame = [] { return kOrbFrame; };
        p.barFrame = [] { return kOrbFrame; };
        rig.start(std::move(p));
        dragged = ui->orbDragged.connect([this](QPointF origin) { moves.push_back(origin); });
        dragEnded = ui->orbDragEnded.connect([this] { ++commits; });
        return *ui;
    }

    // The local orb point (top-left origin) of an app's icon.
    QPointF iconPoint(const std::string& app) const
    {
        // Reads the simulation's current position, so take the point just before pressing: once
        // the clock has advanced, an icon may have moved away from an older point.
        const auto at = ui->sim().position(app);
        EXPECT_TRUE(at.has_value());
        return {56.1 + 0.85 * at->x, 56.1 + 0.85 * at->y};
    }

    // Members are destroyed in reverse order, so the log and the lists outlive the rig, and with
    // it the controller whose callbacks write to them.
    FakeEffects::Log fx;
    AppResolver::Result resolution;
    std::vector<QPointF> resolvedAt;
    bool sandboxed = false;
    int accessibilityAsks = 0;
    std::vector<QPointF> moves;
    int commits = 0;
    // The controller's stand-ins write into the members above.
    OrbRig rig;
    // References into the rig, so they must be declared after it. Resetting ui therefore destroys
    // the rig's own controller.
    WidgetStore& store = rig.store;
    Bubble& bubble = rig.bubble;
    std::unique_ptr<BubbleController>& ui = rig.ui;
    Connection dragged;
    Connection dragEnded;
};

TEST_F(BubbleControllerPressTest, PointsConvertToOrbUnits)
{
    // 17 / 0.85 = 20 and -8.5 / 0.85 = -10: the origin moves to the hub and y keeps its direction.
    // The tolerance absorbs the rounding of the division.
    const OrbPoint q = BubbleController::orbUnits({56.1 + 17, 56.1 - 8.5});
    EXPECT_NEAR(q.x, 20, 1e-9);
    EXPECT_NEAR(q.y, -10, 1e-9);
}

TEST_F(BubbleControllerPressTest, AHubPressReleasedBeforeTheHoldDoesNothing)
{
    bubble.load({{"a.one", "One"}});
    auto& c = make();
    rig.pointer = kCentre;
    c.orbPressChanged(kHub);
    EXPECT_EQ(c.press(), Press::undecided);
    EXPECT_TRUE(c.holdingHub());
    // One millisecond short of the 0.3 s hub hold.
    rig.time.advance(0.299);
    c.orbPressEnded(kHub);
    EXPECT_FALSE(c.press());
    EXPECT_FALSE(c.holdingHub());
    EXPECT_FALSE(c.isOpen()); // no tap on the hub
    EXPECT_FALSE(c.dropping());
    // Runs well past the moment the hold would have come due, which shows that the release
    // cancelled it and did not merely get in first.
    rig.time.advance(1);
    EXPECT_FALSE(c.dropping());
    EXPECT_TRUE(fx.calls.empty());
    EXPECT_TRUE(rig.haptics.empty());
}

TEST_F(BubbleControllerPressTest, AHubHoldPullsADropThatIsLetGoOnAnApp)
{
    bubble.load({{"a.one", "One"}});
    auto& c = make();
    // Opened first so that the hold has a sheet to close; the drop and an open sheet do not
    // coexist here.
    c.setOpen(true, "a.one");
    rig.pointer = kCentre;
    c.orbPressChanged(kHub);
    rig.time.advance(0.3);
    EXPECT_EQ(c.press(), Press::drop);
    EXPECT_TRUE(c.dropping());
    EXPECT_FALSE(c.holdingHub());
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.sim().agitation(), 1.0);
    EXPECT_EQ(fx.calls, std::vector<std::string> {"begin"});
    EXPECT_EQ(rig.haptics, std::vector<Haptics::Pattern> {Haptics::Pattern::levelChange});

    // Movement while the drop is out changes nothing here: the overlay follows the pointer.
    rig.pointer = {900, 500};
    c.orbPressChanged(kHub);
    EXPECT_EQ(c.press(), Press::drop);
    EXPECT_TRUE(moves.empty());

    // The resolver answers in top-left space, while the effects expect bottom-left, so the
    // rectangle has to be converted on its way through.
    resolution = AppResolver::Result::of({"org.example.Editor", "Editor", QRectF(100, 200, 300, 400)});
    c.orbPressEnded(kHub);
    EXPECT_FALSE(c.press());
    EXPECT_FALSE(c.dropping());
    ASSERT_EQ(resolvedAt.size(), 1u);
    EXPECT_EQ(resolvedAt[0], QPointF(900, 580)); // top-left space of a 1080-point screen
    EXPECT_EQ(fx.calls, (std::vector<std::string> {"begin", "hide", "absorb"}));
    // The lower edge is at 200 + 400 = 600 from the top, and 1080 - 600 = 480. Flipping y alone,
    // without the height, would give 880.
    EXPECT_EQ(fx.absorbOver, QRectF(100, 480, 300, 400)); // back in the bottom-left space
    EXPECT_EQ(fx.absorbAt, QPointF(900, 500));
    EXPECT_EQ(bubble.watched().size(), 1u);

    // The absorb effect holds this callback until its animation reaches the launch; calling it by
    // hand moves the sequence on to the flight.
    ASSERT_TRUE(fx.launch);
    fx.launch();
    EXPECT_EQ(fx.calls.back(), "fly");
    EXPECT_EQ(fx.flyFrom, QPointF(900, 500));
    EXPECT_EQ(fx.flyTo, kCentre);
    EXPECT_EQ(bubble.watched().size(), 1u); // watched only when the drop lands

    ASSERT_TRUE(fx.flyThen);
    fx.flyThen();
    ASSERT_EQ(bubble.watched().size(), 2u);
    EXPECT_EQ(bubble.watched()[1].bundleID, "org.example.Editor");
    EXPECT_EQ(bubble.watched()[1].name, "Editor");
    EXPECT_TRUE(c.splash());
    // Brackets the end of the landing ripple: still on after 1.19 s, over by 1.21 s.
    rig.time.advance(1.19);
    EXPECT_TRUE(c.splash());
    rig.time.advance(0.02);
    EXPECT_FALSE(c.splash());
}

TEST_F(BubbleControllerPressTest, ADropEndsByWhatLiesUnderThePointer)
{
    // One release and what must follow. The last entry of calls selects which position is checked,
    // `over` counts for absorbs alone, and an absent hintTitle means that no widget may appear.
    struct Case {
        const char* name;
        AppResolver::Result result;
        bool sandboxed;
        std::vector<std::string> calls;
        std::optional<std::string> hintTitle;
        int asks;
        QRectF over;
    };
    const Case cases[] = {
        {"nothing: dries, no card", AppResolver::Result::nothing(), false, {"begin", "hide", "dry"}, std::nullopt,
         0, {}},
        {"dock without accessibility", AppResolver::Result::needsAccessibility(), false, {"begin", "hide", "dry"},
         "Dropping on a Dock icon needs Accessibility", 1, {}},
        {"dock, sandboxed", AppResolver::Result::needsAccessibility(), true, {"begin", "hide", "dry"},
         "Let go on the app's window", 0, {}},
        {"an app without a rectangle", AppResolver::Result::of({"org.example.Dock", "Dock", std::nullopt}), false,
         {"begin", "hide", "absorb"}, std::nullopt, 0, QRectF(870, 470, 60, 60)},
    };
    // Every case presses the hub with nothing watched, waits out the 0.3 s hold and lets go at the
    // same spot, so the resolver's answer and the sandbox flag are the only inputs that differ.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The log, the store and the request counter outlive each controller, so they are emptied
        // here; a hint left from the previous case would otherwise fail the next one.
        fx = {};
        (void)store.apply(Command::clear(), 0);
        accessibilityAsks = 0;
        resolution = k.result;
        sandboxed = k.sandboxed;
        auto& c = make();
        rig.pointer = kCentre;
        c.orbPressChanged(kHub);
        rig.time.advance(0.3);
        rig.pointer = {900, 500};
        c.orbPressEnded(kHub);
        EXPECT_EQ(fx.calls, k.calls);
        EXPECT_FALSE(c.dropping());
        if (k.calls.back() == "dry") {
            EXPECT_EQ(fx.dryAt, QPointF(900, 500));
        }
        if (k.calls.back() == "absorb") {
            // Without a rectangle of its own the app gets a 60-point square centred on the
            // pointer: 900 - 30 = 870 and 500 - 30 = 470.
            EXPECT_EQ(fx.absorbOver, k.over);
        }
        EXPECT_EQ(accessibilityAsks, k.asks);
        const auto& widgets = store.widgets();
        if (k.hintTitle) {
            ASSERT_EQ(widgets.size(), 1u);
            EXPECT_EQ(widgets[0].id, "drop-hint");
            EXPECT_EQ(widgets[0].title, k.hintTitle);
            EXPECT_EQ(widgets[0].app, "system");
            EXPECT_EQ(widgets[0].ttl, 5);
            // Sandboxed, the hint is mere information and no permission is requested; otherwise it
            // is a warning and comes with one request.
            EXPECT_EQ(widgets[0].tone, k.sandboxed ? Tone::info : Tone::warning);
        } else {
            EXPECT_TRUE(widgets.empty());
        }
        EXPECT_TRUE(bubble.watched().empty()); // nothing watched by mistake
    }
}

TEST_F(BubbleControllerPressTest, AShortPressOnAnIconTogglesItsSheet)
{
    bubble.load({{"a.one", "One"}, {"a.two", "Two"}});
    auto& c = make();
    const QPointF two = iconPoint("a.two");
    rig.pointer = kCentre;
    c.orbPressChanged(two);
    EXPECT_EQ(c.pressedApp(), "a.two");
    // Just under the 0.2 s icon hold, so the release still counts as a tap and gives no haptic.
    rig.time.advance(0.19);
    c.orbPressEnded(two);
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.selectedApp(), "a.two");
    EXPECT_TRUE(fx.monitorRunning);

    // The same tap on the icon whose sheet is showing closes it, and the click monitor stops with
    // the sheet.
    c.orbPressChanged(two);
    c.orbPressEnded(two);
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(fx.monitorRunning);
    EXPECT_TRUE(rig.haptics.empty());
}

TEST_F(BubbleControllerPressTest, AnIconHeldArmsItAndReleasedInPlaceTogglesIt)
{
    bubble.load({{"a.one", "One"}, {"a.two", "Two"}});
    auto& c = make();
    const QPointF one = iconPoint("a.one");
    rig.pointer = kCentre;
    c.orbPressChanged(one);
    // Icons arm at 0.2 s, sooner than the hub's 0.3 s. Arming gives its own haptic but leaves the
    // icon in place until the pointer travels.
    rig.time.advance(0.2);
    EXPECT_EQ(c.press(), Press::armed);
    EXPECT_EQ(c.armedApp(), "a.one");
    EXPECT_EQ(rig.haptics, std::vector<Haptics::Pattern> {Haptics::Pattern::alignment});

    // The distance is straight-line: hypot(5, 5) is about 7.07. Adding the two offsets would give
    // 10 and wrongly lift the icon.
    rig.pointer = kCentre + QPointF(5, 5); // within 8 points: still armed
    c.orbPressChanged(one);
    EXPECT_EQ(c.press(), Press::armed);
    c.orbPressEnded(one);
    EXPECT_FALSE(c.armedApp());
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.selectedApp(), "a.one");
}

TEST_F(BubbleControllerPressTest, ALiftedIconIsUnwatchedBeyondTheBoundaryAndReturnsInside)
{
    bubble.load({{"a.one", "One"}, {"a.two", "Two"}});
    auto& c = make();
    c.setOpen(true, "a.two");

    // Carried inside the boundary: the app stays.
    const QPointF one = iconPoint("a.one");
    rig.pointer = kCentre;
    c.orbPressChanged(one);
    rig.time.advance(0.2);
    // Nine points is past the 8-point limit, so the armed icon turns into a lifted one, which also
    // closes the sheet that was showing another app.
    rig.pointer = kCentre + QPointF(9, 0);
    c.orbPressChanged(one);
    EXPECT_EQ(c.press(), Press::pick);
    EXPECT_EQ(c.liftedApp(), "a.one");
    EXPECT_FALSE(c.armedApp());
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(fx.carryAt, kCentre + QPointF(9, 0));
    // The carry effect is handed the boundary test itself. The limit is a circle around the orb's
    // centre, between 60 and 60.2 points out, and exactly 60 still counts as inside.
    ASSERT_TRUE(fx.isOutside);
    EXPECT_FALSE(fx.isOutside(kCentre + QPointF(60, 0)));
    EXPECT_TRUE(fx.isOutside(kCentre + QPointF(60.2, 0)));
    EXPECT_EQ(rig.haptics,
              (std::vector<Haptics::Pattern> {Haptics::Pattern::alignment, Haptics::Pattern::levelChange}));
    // Let go exactly on the inner side of the limit, straight up this time, so the icon returns
    // and both apps stay watched.
    rig.pointer = kCentre + QPointF(0, 60);
    c.orbPressEnded(one);
    EXPECT_EQ(fx.calls, (std::vector<std::string> {"carry", "returned"}));
    EXPECT_FALSE(c.liftedApp());
    EXPECT_EQ(bubble.watched().size(), 2u);

    // Carried out: the app is no longer watched.
    const QPointF two = iconPoint("a.two");
    rig.pointer = kCentre;
    c.orbPressChanged(two);
    rig.time.advance(0.25);
    // About 107.7 points from the centre, so releasing here unwatches the app and takes its icon
    // off the ring.
    rig.pointer = kCentre + QPointF(-100, 40);
    c.orbPressChanged(two);
    c.orbPressEnded(two);
    EXPECT_EQ(fx.calls.back(), "removed");
    EXPECT_EQ(fx.removedAt, kCentre + QPointF(-100, 40));
    ASSERT_EQ(bubble.watched().size(), 1u);
    EXPECT_EQ(c.sim().ids(), std::vector<std::string> {"a.one"});
    EXPECT_EQ(rig.haptics.back(), Haptics::Pattern::generic);

    // The boundary goes with the controller: nothing is left to answer for it.
    ASSERT_TRUE(fx.isOutside);
    ui.reset();
    EXPECT_FALSE(fx.isOutside);
}

TEST_F(BubbleControllerPressTest, ATapInTheWaterTogglesTheNearestElseTheTopIcon)
{
    bubble.load({{"a.one", "One"}, {"a.two", "Two"}, {"a.three", "Three"}});
    auto& c = make();
    // Just beside an icon (outside 19.8 units, inside 27): nothing armed, that icon tapped.
    const auto at = *c.sim().position("a.three");
    const double r = std::hypot(at.x, at.y);
    // Moves the point 23 units further out along the line from the hub through the icon. That is
    // 23 units from the icon's centre, between the two limits.
    const OrbPoint beside {at.x * (r + 23) / r, at.y * (r + 23) / r};
    const QPointF local(56.1 + 0.85 * beside.x, 56.1 + 0.85 * beside.y);
    // Makes sure the point has not landed near the hub, where waiting would start a drop.
    ASSERT_GT(std::hypot(beside.x, beside.y), 20);
    c.orbPressChanged(local);
    EXPECT_FALSE(c.pressedApp());
    rig.time.advance(0.5);
    EXPECT_EQ(c.press(), Press::undecided); // no hold outside hub and icons
    c.orbPressEnded(local);
    EXPECT_EQ(c.selectedApp(), "a.three");
    // Needed before the next tap: if a.three is also the top icon, tapping with its sheet still
    // open would close it and leave no selected app to compare.
    c.closeSheet();

    // Far from every icon (the rim): the icon at the top of the ring.
    const QPointF rim(56.1 + 0.85 * 60, 56.1 + 0.85 * 60);
    c.orbPressChanged(rim);
    c.orbPressEnded(rim);
    // The top icon depends on how far the ring has turned, so the expected index is computed from
    // the live rotation and not fixed.
    const auto top = OrbLayout::topIndex(3, c.sim().physics().rotation());
    ASSERT_TRUE(top);
    EXPECT_EQ(c.selectedApp(), c.sim().ids()[static_cast<std::size_t>(*top)]);
}

TEST_F(BubbleControllerPressTest, WithNothingWatchedATapOpensThenClosesAnEmptySheet)
{
    auto& c = make();
    // About 35.3 units from the hub. With no icons there is nothing to choose, so the tap toggles
    // a sheet without an app.
    const QPointF water(56.1 + 30, 56.1);
    c.orbPressChanged(water);
    c.orbPressEnded(water);
    EXPECT_TRUE(c.isOpen());
    EXPECT_FALSE(c.selectedApp());
    c.orbPressChanged(water);
    c.orbPressEnded(water);
    EXPECT_FALSE(c.isOpen());
}

TEST_F(BubbleControllerPressTest, ADragBeforeTheHoldsMovesTheOrbAndSavesItAtTheEnd)
{
    bubble.load({{"a.one", "One"}});
    auto& c = make();
    // The hub and an icon have different holds, yet moving early must cancel either one, so both
    // starting points go through the same steps.
    for (const QPointF start : {kHub, iconPoint("a.one")}) {
        c.setOpen(true, "a.one");
        moves.clear();
        commits = 0;
        rig.pointer = {600, 150};
        c.orbPressChanged(start);
        rig.pointer = {606, 150}; // 6 points: not yet
        c.orbPressChanged(start);
        EXPECT_EQ(c.press(), Press::undecided);
        EXPECT_TRUE(moves.empty());
        // The travel is (10, -5), about 11.2 points, which starts the move. The orb's origin
        // becomes (500, 100) + (10, -5) = (510, 95).
        rig.pointer = {610, 145};
        c.orbPressChanged(start);
        EXPECT_EQ(c.press(), Press::moving);
        EXPECT_FALSE(c.isOpen());
        EXPECT_FALSE(c.holdingHub());
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0], QPointF(510, 95));
        rig.time.advance(1); // the holds were cancelled
        EXPECT_EQ(c.press(), Press::moving);
        EXPECT_FALSE(c.dropping());
        // Total travel since the press is (-150, 150), giving (350, 250). Adding this to the
        // previous origin of (510, 95) would count the first step twice.
        rig.pointer = {450, 300};
        c.orbPressChanged(start);
        EXPECT_EQ(moves.back(), QPointF(350, 250));
        // Origins are reported during the drag, but the end signal comes once, at the release.
        EXPECT_EQ(commits, 0);
        c.orbPressEnded(start);
        EXPECT_EQ(commits, 1);
        EXPECT_FALSE(c.isOpen()); // a move never taps
        EXPECT_FALSE(c.press());
    }
    EXPECT_TRUE(fx.calls.empty());
}

TEST_F(BubbleControllerPressTest, BadInputBreaksNothingAndWatchesNothing)
{
    bubble.load({{"a.one", "One"}});
    auto& c = make();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // A release without a press.
    c.orbPressEnded(kHub);
    EXPECT_FALSE(c.press());
    EXPECT_FALSE(c.isOpen());

    // Presses at points that are not numbers are ignored.
    for (const QPointF p : {QPointF(nan, 10), QPointF(10, inf), QPointF(-inf, nan)}) {
        c.orbPressChanged(p);
        EXPECT_FALSE(c.press());
        // Longer than both holds, so a press that was wrongly accepted would show up as a drop or
        // an armed icon.
        rig.time.advance(0.5);
        c.orbPressEnded(p);
        EXPECT_FALSE(c.isOpen());
    }

    // A far-off point is water: a tap toggles the top icon, nothing more.
    c.orbPressChanged({1e300, -1e300});
    EXPECT_FALSE(c.pressedApp());
    rig.time.advance(0.5);
    c.orbPressEnded({1e300, -1e300});
    EXPECT_EQ(c.selectedApp(), "a.one");
    c.closeSheet();

    // A pointer read that is not a number neither moves the orb nor unwatches a lift.
    rig.pointer = kCentre;
    c.orbPressChanged(kHub);
    // An unreadable pointer gives no travel, so the press stays undecided and its hold keeps
    // running.
    rig.pointer = {nan, nan};
    c.orbPressChanged(kHub);
    EXPECT_EQ(c.press(), Press::undecided);
    EXPECT_TRUE(moves.empty());
    rig.time.advance(0.3);
    EXPECT_EQ(c.press(), Press::drop);
    // Prepared as a success on purpose: the drop must dry without asking the resolver when its
    // position is not a number.
    resolution = AppResolver::Result::of({"org.example.Editor", "Editor", std::nullopt});
    c.orbPressEnded(kHub);
    EXPECT_EQ(fx.calls.back(), "dry");
    EXPECT_TRUE(resolvedAt.empty());

    const QPointF one = iconPoint("a.one");
    rig.pointer = kCentre;
    c.orbPressChanged(one);
    rig.time.advance(0.2);
    // Takes the icon outside the boundary while the pointer is still readable. The unreadable
    // release must bring it back and not act on this last good position.
    rig.pointer = kCentre + QPointF(100, 0);
    c.orbPressChanged(one);
    EXPECT_EQ(c.press(), Press::pick);
    rig.pointer = {nan, 0};
    c.orbPressEnded(one);
    EXPECT_EQ(fx.calls.back(), "returned");
    EXPECT_EQ(bubble.watched().size(), 1u);
}

TEST_F(BubbleControllerPressTest, TheWheelIsIgnoredWithNothingWatchedAndTurnsTheRingOtherwise)
{
    auto& c = make();
    const BubbleController::Scroll wheel {{0, 3}, false, false, {56.1 + 30, 56.1}};
    // At rest first, so that isRunning() afterwards tells whether the scroll itself woke the
    // simulation.
    ASSERT_TRUE(rig.runToRest(c.sim()));
    c.scroll(wheel);
    EXPECT_FALSE(c.sim().isRunning());

    (void)c.watch("a.one", std::nullopt);
    (void)c.watch("a.two", std::nullopt);
    ASSERT_TRUE(rig.runToRest(c.sim()));
    // A copy taken before the scroll. Both then receive the same delta at the same point, 30 /
    // 0.85 units right of the hub, with no clock step between, so exact equality is justified.
    OrbPhysics reference = c.sim().physics();
    c.scroll(wheel);
    EXPECT_TRUE(c.sim().isRunning());
    // The wheel's own table is OrbWheelTest's; here only that the scroll goes through it.
    reference.scroll(OrbWheel::delta({0, 3}, false, false), {30 / 0.85, 0});
    EXPECT_EQ(c.sim().physics().rotation(), reference.rotation());
}

TEST_F(BubbleControllerPressTest, AClickElsewhereClosesTheSheetAndThePressKeepsItOpen)
{
    bubble.load({{"a.one", "One"}});
    auto& c = make();
    c.setOpen(true, std::nullopt);
    ASSERT_TRUE(fx.monitorRunning);
    ASSERT_TRUE(fx.click);
    fx.click();
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(fx.monitorRunning);

    // Only the change from closed to open installs the monitor.
    c.setOpen(true, std::nullopt);
    c.setOpen(true, "a.one");
    EXPECT_EQ(fx.monitorStarts, 2);

    // The pointer away during a press never closes the sheet.
    rig.pointer = {2000, 2000};
    c.orbPressChanged({56.1 + 40, 56.1});
    rig.time.advance(6);
    EXPECT_TRUE(c.isOpen());
    c.orbPressEnded({56.1 + 40, 56.1}); // a tap toggles the shown app off... or on another
    // Destruction has to stop the monitor whichever state the tap left the sheet in.
    ui.reset();
    EXPECT_FALSE(fx.monitorRunning);
}

TEST_F(BubbleControllerPressTest, ThePreviewPlaysTheAbsorbMidScreenAndRipplesWithoutWatching)
{
    auto& c = make();
    c.previewAbsorb();
    // The sample window is 640 by 400 in the middle of the main screen: (1920 - 640) / 2 = 640 and
    // (1080 - 400) / 2 = 340.
    EXPECT_EQ(fx.absorbOver, QRectF(640, 340, 640, 400));
    EXPECT_EQ(fx.absorbAt, QPointF(840, 600));
    fx.launch();
    EXPECT_EQ(fx.flyFrom, QPointF(840, 600));
    EXPECT_EQ(fx.flyTo, kCentre);
    // Landing ripples as a real drop does, but there is no app behind the preview, so the watched
    // list must stay empty.
    fx.flyThen();
    EXPECT_TRUE(c.splash());
    EXPECT_TRUE(bubble.watched().empty());

    // The callbacks go with the controller: none is left to call.
    c.previewAbsorb();
    ASSERT_TRUE(fx.launch);
    ui.reset();
    EXPECT_FALSE(fx.launch);
}

} // namespace
