/*
 * Puts a controller over fake overlays and a hand-moved clock, then fills its list of watched apps
 * to the bound or makes saving fail. Each test starts with make(), which loads the list, copies it
 * to `saved` and starts the controller through the rig. Edits go in by a drop, a carried icon, the
 * menu or direct watch and unwatch calls; a write reaches the `onWatchChange` handler, which
 * updates `saved` or returns a failure. The outcome is read from replies, the bubble's list, the
 * store's cards and the overlay calls in `fx`.
 */
#include "app/orb/BubbleController.h"

#include "core/model/Command.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeEffects.h"
#include "tests/testkit/OrbRig.h"
#include "tests/testkit/ReplyText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// What the orb does when a watch or unwatch cannot be made: the watch bound reached, or
// a watch file that cannot be written (a full disk). Nothing may look kept that the next
// start would not read.
namespace {

using Watched = std::vector<WatchedApp>;

// Its centre is (500 + 56.1, 100 + 56.1) = (556.1, 156.1), and kHub is that same spot counted from
// the frame's corner.
constexpr QRectF kOrbFrame(500, 100, 112.2, 112.2); // bottom-left space
const QPointF kCentre = kOrbFrame.center();
const QPointF kHub(56.1, 56.1); // local orb point of the hub
const auto kEditor = AppResolver::Result::of({"org.example.Editor", "Editor", QRectF(100, 200, 300, 400)});
// Joins the parts of the failure SetUp returns: what was being saved, the path and the system's
// text for no_space_on_device. Replies add "; nothing changed" to it.
constexpr const char* kNoSpace = "could not save the watched apps: /x/watch.json: No space left on device";

class BubbleControllerWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reads `diskFull` on each call, so a test can fill and free the disk midway. A failure
        // returns before `saved` is assigned, which leaves it at the last list written.
        bubble.onWatchChange = [this](const Watched& list) -> Result<void, AtomicFile::Failure> {
            if (diskFull)
                return AtomicFile::Failure {AtomicFile::Failure::Step::write,
                                            std::make_error_code(std::errc::no_space_on_device), "/x/watch.json",
                                            "the watched apps"};
            saved = list;
            return {};
        };
    }

    // The controller over the list as loaded; what the file holds starts as that list.
    BubbleController& make(Watched watched = {})
    {
        bubble.load(std::move(watched));
        saved = bubble.watched();
        auto p = rig.platform();
        p.drop.droplet = std::make_unique<FakeEffects::Droplet>(&fx);
        p.drop.carry = std::make_unique<FakeEffects::Carry>(&fx);
        p.drop.absorb = std::make_unique<FakeEffects::Absorb>(&fx);
        p.clickMonitor = std::make_unique<FakeEffects::Monitor>(&fx);
        // Ignores the point and reads `resolution` at the time of the drop, so a test can change
        // the target after make().
        p.drop.resolve = [this](QPointF) { return resolution; };
        p.drop.space = [] { return PlacementSpace(QRect(0, 0, 1920, 1080)); };
        p.orbFrame = [] { return kOrbFrame; };
        p.barFrame = [] { return kOrbFrame; };
        return rig.start(std::move(p));
    }

    static Watched manyApps(std::size_t count)
    {
        Watched apps;
        for (std::size_t n = 0; n < count; ++n)
            apps.push_back({"app" + std::to_string(n), "App"});
        return apps;
    }

    // Holds the hub until the drop is out, lets it go on `resolution` and plays the
    // absorb and the flight as far as the drop goes.
    void dropOnApp(BubbleController& c)
    {
        fx.calls.clear();
        rig.pointer = kCentre;
        c.orbPressChanged(kHub);
        rig.time.advance(0.3);
        // Only the pointer moves; the press still ends with the hub's local point. The drop goes
        // by the pointer, as `dryAt` at (900, 500) shows in the first test.
        rig.pointer = {900, 500};
        c.orbPressEnded(kHub);
        // The slot is emptied before its callback runs, so a second drop in the same test can't
        // replay an old one. The flight is looked at after the launch, because launching starts
        // it.
        if (fx.launch)
            std::exchange(fx.launch, nullptr)();
        if (fx.flyThen)
            std::exchange(fx.flyThen, nullptr)();
    }

    // Lifts `app`'s icon and lets it go well outside the orb.
    void carryOut(BubbleController& c, const std::string& app)
    {
        fx.calls.clear();
        const auto at = c.sim().position(app);
        ASSERT_TRUE(at.has_value());
        // The simulated position counts from the hub and is scaled by 0.85: an icon at x = 20 is
        // pressed at 56.1 + 17 = 73.1.
        const QPointF icon(56.1 + 0.85 * at->x, 56.1 + 0.85 * at->y);
        rig.pointer = kCentre;
        c.orbPressChanged(icon);
        rig.time.advance(0.25);
        // Lands at (456.1, 196.1), about 108 from the centre, where the frame reaches only 56.1 to
        // each side.
        rig.pointer = kCentre + QPointF(-100, 40);
        c.orbPressChanged(icon);
        c.orbPressEnded(icon);
    }

    [[nodiscard]] const HUDWidget* card(const std::string& id) const
    {
        for (const auto& widget : store.widgets())
            if (widget.id == id)
                return &widget;
        return nullptr;
    }

    // Declared before `rig`, and so destroyed after it, because the fakes given to the rig point
    // to this log. The three members below are used by callbacks and need the same order.
    FakeEffects::Log fx;
    AppResolver::Result resolution = kEditor;
    bool diskFull = false;
    Watched saved; // what the watch file holds
    OrbRig rig;
    WidgetStore& store = rig.store;
    Bubble& bubble = rig.bubble;
};

TEST_F(BubbleControllerWatchTest, ADropAtTheBoundShowsTheRefusalAndNoAbsorb)
{
    auto& c = make(manyApps(Bubble::kWatchCap));
    dropOnApp(c);
    EXPECT_EQ(fx.calls, (std::vector<std::string> {"begin", "hide", "dry"}));
    EXPECT_EQ(fx.dryAt, QPointF(900, 500));
    EXPECT_FALSE(c.splash()) << "no ripple for a watch that was not made";
    EXPECT_EQ(bubble.watched(), manyApps(Bubble::kWatchCap));
    EXPECT_EQ(saved, bubble.watched());
    const HUDWidget* hint = card("drop-hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->title, "Sorvane watches at most 32 apps");
    EXPECT_EQ(hint->app, "system");
    EXPECT_EQ(hint->kind, WidgetKind::status);

    // An app already watched is no refusal: the drop plays on and changes nothing.
    (void)store.apply(Command::clear(), 0);
    // Differs from app3 in the full list only by case, so it counts as watched and needs no free
    // place.
    resolution = AppResolver::Result::of({"APP3", "App", QRectF(100, 200, 300, 400)});
    dropOnApp(c);
    EXPECT_EQ(fx.calls, (std::vector<std::string> {"begin", "hide", "absorb", "fly"}));
    EXPECT_TRUE(c.splash());
    EXPECT_TRUE(store.widgets().empty());
    EXPECT_EQ(bubble.watched(), manyApps(Bubble::kWatchCap));
}

TEST_F(BubbleControllerWatchTest, TheBoundReachedDuringTheFlightShowsTheRefusalWithoutARipple)
{
    // One place is free when the drop is let go, so the absorb starts; the other app then takes
    // it, and the landing has to meet the bound again.
    auto& c = make(manyApps(Bubble::kWatchCap - 1));
    rig.pointer = kCentre;
    c.orbPressChanged(kHub);
    rig.time.advance(0.3);
    rig.pointer = {900, 500};
    c.orbPressEnded(kHub);
    ASSERT_TRUE(fx.launch);
    fx.launch();
    EXPECT_EQ(replyText(c.watch("org.example.Other", std::nullopt)), "ok"); // the socket fills the list meanwhile
    ASSERT_TRUE(fx.flyThen);
    fx.flyThen();
    EXPECT_FALSE(bubble.isWatching("org.example.Editor"));
    EXPECT_FALSE(c.splash());
    ASSERT_NE(card("drop-hint"), nullptr);
    EXPECT_EQ(card("drop-hint")->title, "Sorvane watches at most 32 apps");
}

TEST_F(BubbleControllerWatchTest, AFullDiskWatchIsNotReportedAsSavedAndIsSavedOnceSpaceReturns)
{
    auto& c = make({{"a.one", "One"}});
    diskFull = true;
    EXPECT_EQ(replyText(c.watch("a.two", "Two")), std::string("error: ") + kNoSpace + "; nothing changed");
    EXPECT_FALSE(bubble.isWatching("a.two"));
    EXPECT_EQ(c.sim().ids(), std::vector<std::string> {"a.one"}) << "no icon for an app that is not watched";
    EXPECT_TRUE(rig.haptics.empty());
    // Repeated to show that the refused call left nothing in memory that would let this one pass
    // without a write.
    EXPECT_EQ(replyText(c.watch("a.two", "Two")), std::string("error: ") + kNoSpace + "; nothing changed")
        << "still not kept: never \"ok\"";

    diskFull = false;
    EXPECT_EQ(replyText(c.watch("a.two", "Two")), "ok");
    EXPECT_EQ(saved, (Watched {{"a.one", "One"}, {"a.two", "Two"}}));
    EXPECT_EQ(c.sim().ids(), (std::vector<std::string> {"a.one", "a.two"}));
}

TEST_F(BubbleControllerWatchTest, AFullDiskUnwatchKeepsTheAppAndItsSheet)
{
    auto& c = make({{"a.one", "One"}, {"a.two", "Two"}});
    // Selects a.one, which the failed unwatch must leave selected; the unwatch that is saved
    // closes the orb.
    c.setOpen(true, "a.one");
    diskFull = true;
    EXPECT_EQ(replyText(c.unwatch("a.one")), std::string("error: ") + kNoSpace + "; nothing changed");
    EXPECT_TRUE(bubble.isWatching("a.one")) << "it would come back at the next start";
    EXPECT_EQ(c.selectedApp(), "a.one");

    diskFull = false;
    EXPECT_EQ(replyText(c.unwatch("a.one")), "ok");
    EXPECT_EQ(saved, (Watched {{"a.two", "Two"}}));
    EXPECT_FALSE(c.isOpen());
}

// The orb's own ways to edit the list have no reply: a card says the change was not made.
TEST_F(BubbleControllerWatchTest, OrbEditsTheDiskCouldNotTakeShowACardAndChangeNothing)
{
    auto& c = make({{"a.one", "One"}, {"a.two", "Two"}});
    diskFull = true;

    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    // The carry comes last because carryOut clears the overlay log: the "removed" and "returned"
    // checks after the loop then see its calls alone.
    const Case kCases[] = {
        {"a drop on an app", [&] { dropOnApp(c); }},
        {"the menu's Stop watching", [&] { c.stopWatching("a.one"); }},
        {"an icon carried out", [&] { carryOut(c, "a.two"); }},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        (void)store.apply(Command::clear(), 0);
        k.edit();
        EXPECT_EQ(bubble.watched(), (Watched {{"a.one", "One"}, {"a.two", "Two"}}));
        const HUDWidget* hint = card("watch-unsaved");
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->title, "The watched apps could not be saved");
        EXPECT_EQ(hint->detail, "/x/watch.json: No space left on device");
        EXPECT_EQ(hint->app, "system");
    }
    EXPECT_FALSE(fx.called("removed")) << "the carried icon flies back";
    EXPECT_TRUE(fx.called("returned"));

    // Space returns: the same drop watches the app.
    diskFull = false;
    (void)store.apply(Command::clear(), 0);
    dropOnApp(c);
    EXPECT_TRUE(bubble.isWatching("org.example.Editor"));
    EXPECT_EQ(saved, bubble.watched());
    EXPECT_TRUE(c.splash());
    EXPECT_EQ(card("watch-unsaved"), nullptr);
}

TEST_F(BubbleControllerWatchTest, AnEmptyOrBlankAppIsAnError)
{
    auto& c = make();
    for (const char* app : {"", "  ", "\t"}) {
        // Prints the text quoted and escaped, so that a failing trace tells the tab from the
        // spaces.
        SCOPED_TRACE(testing::PrintToString(app));
        EXPECT_EQ(replyText(c.watch(app, "Empty")), R"(error: "app" must not be empty or blank)");
    }
    EXPECT_TRUE(bubble.watched().empty());
    EXPECT_TRUE(c.sim().ids().empty());
}

} // namespace
