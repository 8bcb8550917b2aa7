/*
 * Drives a press on the orb through its life and checks the action it answers at each step. A
 * press begins on the hub, an icon or the water, and then a hold, a drag past 8 points or a
 * release decides what it becomes. Time is passed in as plain seconds, so no test waits for a
 * timer. Most of the behaviour is written as a table of steps that run replays on a fresh press,
 * while the later tests look at the state between steps and at the helper functions.
 */
#include "core/orb/OrbPress.h"

#include "core/orb/OrbLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Kind = OrbPress::Action::Kind;
using State = OrbPress::State;

constexpr double kT0 = 1000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Drags are measured from here, in a different coordinate space from the points of the square.
// Keeping the two far apart makes a mix-up show in the results.
constexpr OrbPoint kPointer {1000, 1000}; // where the pointer is when the button goes down
constexpr OrbPoint kOrigin {500, 100};    // the panel's origin then
constexpr OrbPoint kHub {56.1, 56.1};
// The one icon stands at the top of the ring, 38 units above the centre.
constexpr OrbPoint kIconUnits {0, -38};

// A point of the square `dx`, `dy` orb units from the centre.
OrbPoint local(double dx, double dy)
{
    // One orb unit is 0.85 points and the centre is at 56.1, so 20 units to the right is 56.1 + 17
    // = 73.1.
    return {56.1 + 0.85 * dx, 56.1 + 0.85 * dy};
}

// It lies 33 units from the centre, outside the 20 of the hub, so the icon is what gets hit.
const OrbPoint kIcon = local(kIconUnits.x, kIconUnits.y + 5); // on the icon, off its centre
const OrbPoint kWater = local(-30, 10);                        // neither hub nor icon

// Stands in for the hit test that begin is given. It works in orb units, and the press chooses the
// tolerance passed as `within`.
std::optional<std::string> iconAt(OrbPoint q, double within)
{
    if (std::hypot(q.x - kIconUnits.x, q.y - kIconUnits.y) <= within)
        return "org.Chat";
    return std::nullopt;
}

OrbPoint pointerBy(double dx, double dy)
{
    return {kPointer.x + dx, kPointer.y + dy};
}

// One event of a press with the answer it should give. A step without an expected action compares
// against a default-constructed one.
struct Step {
    enum class Event { down, move, wake, up } event;
    double t = kT0;   // down, wake
    // For down and up this is a point of the square, but for a move it is the absolute pointer
    // position.
    OrbPoint at;      // down and up: the press's point; move: the pointer
    OrbPress::Action expected {};
    bool begins = true; // down only
};

using E = Step::Event;

Step down(OrbPoint at, bool begins = true) { return {E::down, kT0, at, {}, begins}; }
// The offsets count from where the button went down, not from the previous move, so successive
// moves do not add up.
Step move(double dx, double dy, OrbPress::Action expected = {}) { return {E::move, 0, pointerBy(dx, dy), std::move(expected)}; }
Step wake(double after, OrbPress::Action expected = {}) { return {E::wake, kT0 + after, {}, std::move(expected)}; }
Step up(OrbPoint at, OrbPress::Action expected = {}) { return {E::up, 0, at, std::move(expected)}; }

OrbPress::Action act(Kind kind, std::optional<std::string> app = std::nullopt, OrbPoint at = {})
{
    return {kind, std::move(app), at};
}

OrbPoint originBy(double dx, double dy)
{
    return {kOrigin.x + dx, kOrigin.y + dy};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

void run(const Case& c)
{
    SCOPED_TRACE(c.name);
    // A new press for each case, so a case may stop while its press is still running without
    // affecting the next.
    OrbPress press;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (s.event) {
        case E::down:
            EXPECT_EQ(press.begin(s.t, s.at, kPointer, kOrigin, iconAt), s.begins);
            break;
        case E::move:
            EXPECT_EQ(press.moved(s.at), s.expected);
            break;
        case E::wake:
            EXPECT_EQ(press.wake(s.t), s.expected);
            break;
        case E::up:
            EXPECT_EQ(press.ended(s.at), s.expected);
            // Whatever the release answered, the press must be over and its app cleared, or the
            // next begin would be refused.
            EXPECT_FALSE(press.isPressing());
            EXPECT_FALSE(press.pressedApp());
            break;
        }
    }
}

} // namespace

TEST(OrbPressTest, HoldsDragsAndReleasesDecideThePress)
{
    // The holds are 0.3 seconds on the hub and 0.2 on an icon, each tested just below and at the
    // limit. Exactly 8 points is not yet a drag: (0, 8) leaves an icon armed, while (6, 6) is
    // about 8.49 away and lifts it. A moved orb gets the starting origin plus the whole offset, so
    // (30, 40) gives (530, 140).
    const Case cases[] = {
        {"hub let go before its hold does nothing", {down(kHub), wake(0.29), up(kHub)}},
        {"hub held pulls out a drop, let go it ends", {down(kHub), wake(0.3, act(Kind::drop)), move(40, 0), up(kHub, act(Kind::endDrop))}},
        {"icon let go before its hold taps where the press began",
         {down(kIcon), wake(0.19), up(kIcon, act(Kind::tap, std::nullopt, kIcon))}},
        {"icon held is armed, let go unmoved it toggles",
         {down(kIcon), wake(0.2, act(Kind::arm, "org.Chat")), move(0, 8), up(kIcon, act(Kind::toggle, "org.Chat"))}},
        {"armed icon dragged past 8 points is lifted once",
         {down(kIcon), wake(0.2, act(Kind::arm, "org.Chat")), move(6, 6, act(Kind::pick, "org.Chat")), move(50, 0),
          up(kIcon, act(Kind::endPick))}},
        {"water dragged past 8 points moves the orb from where it was",
         {down(kWater), move(8, 0), move(0, -9, act(Kind::beginMove, std::nullopt, originBy(0, -9))),
          move(30, 40, act(Kind::move, std::nullopt, originBy(30, 40))), up(kWater, act(Kind::commitMove))}},
        {"water let go unmoved taps", {down(kWater), wake(5), up(kWater, act(Kind::tap, std::nullopt, kWater))}},
        {"a drag before the hub's hold moves, and the hold never comes",
         {down(kHub), move(-9, 0, act(Kind::beginMove, std::nullopt, originBy(-9, 0))), wake(0.3),
          up(kHub, act(Kind::commitMove))}},
        {"a drag before the icon's hold moves instead of arming",
         {down(kIcon), move(0, 12, act(Kind::beginMove, std::nullopt, originBy(0, 12))), wake(0.2),
          up(kIcon, act(Kind::commitMove))}},
        {"a drop does not follow drags", {down(kHub), wake(0.4, act(Kind::drop)), move(100, 100), up(kHub, act(Kind::endDrop))}},
        {"a press just within 20 units is on the hub", {down(local(19.9, 0)), wake(0.3, act(Kind::drop))}},
        {"beyond 20 units a release taps", {down(local(0, 20.5)), up(local(0, 20.5), act(Kind::tap, std::nullopt, local(0, 20.5)))}},
        {"a second press while one runs does not begin", {down(kHub), down(kIcon, false), wake(0.3, act(Kind::drop))}},
        {"a point that is not a number begins nothing", {down({kNaN, 10}, false), wake(1), up({kNaN, 10})}},
        {"a pointer that is not a number moves nothing",
         {down(kWater), move(kNaN, 0), move(20, 0, act(Kind::beginMove, std::nullopt, originBy(20, 0)))}},
        {"a release point that is not finite taps nothing", {down(kWater), up({kInf, 10})}},
        {"nothing happens between presses", {move(20, 0), wake(1), up(kWater)}},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(OrbPressTest, AnswersWhenToWakeAndEachHoldOnlyOnce)
{
    OrbPress press;
    EXPECT_EQ(press.wakeAt(), std::nullopt);

    ASSERT_TRUE(press.begin(kT0, kIcon, kPointer, kOrigin, iconAt));
    EXPECT_EQ(press.pressedApp(), "org.Chat");
    EXPECT_FALSE(press.isOnHub());
    // The caller is expected to set its timer from this value and call wake then; an empty value
    // means there is nothing to wait for.
    EXPECT_EQ(press.wakeAt(), kT0 + OrbPress::kPickHoldSeconds);
    EXPECT_EQ(press.wake(kT0 + 0.2), act(Kind::arm, "org.Chat"));
    EXPECT_EQ(press.state(), State::armed);
    EXPECT_EQ(press.wakeAt(), std::nullopt);
    EXPECT_EQ(press.wake(kT0 + 0.3), act(Kind::none)) << "answered once";
    (void)press.ended(kIcon);

    // The icon's press was ended just above, because begin refuses while another press is running.
    ASSERT_TRUE(press.begin(kT0, kHub, kPointer, kOrigin, iconAt));
    EXPECT_TRUE(press.isOnHub());
    EXPECT_FALSE(press.pressedApp()) << "the hub hides the icons under it";
    EXPECT_TRUE(press.isHoldingHub());
    EXPECT_EQ(press.wakeAt(), kT0 + OrbPress::kHubHoldSeconds);
    EXPECT_EQ(press.wake(kT0 + 0.3), act(Kind::drop));
    EXPECT_FALSE(press.isHoldingHub());
    EXPECT_EQ(press.state(), State::drop);
    (void)press.ended(kHub);

    ASSERT_TRUE(press.begin(kT0, kWater, kPointer, kOrigin, iconAt));
    EXPECT_EQ(press.wakeAt(), std::nullopt) << "the water has no hold";
    (void)press.moved(pointerBy(10, 0));
    // A drag of 10 points is past the limit of 8, so the state changes at once, without any wake.
    EXPECT_EQ(press.state(), State::moving);
}

TEST(OrbPressTest, PointsOfTheSquareInOrbUnits)
{
    // Offsets are divided by 0.85: 17 becomes 20 and -8.5 becomes -10.
    const OrbPoint q = OrbPress::units({56.1 + 17, 56.1 - 8.5});
    EXPECT_NEAR(q.x, 20, 1e-9);
    EXPECT_NEAR(q.y, -10, 1e-9);
    EXPECT_TRUE(OrbPress::isOnHub(kHub));
    // isOnHub takes points of the square and converts them itself, so the icon's point is passed
    // without conversion.
    EXPECT_FALSE(OrbPress::isOnHub(kIcon));
}

TEST(OrbPressTest, ATapTogglesTheIconHitElseTheTopOfTheRingElseTheFirstWatched)
{
    const std::vector<std::string> ids {"a.one", "a.two", "a.three"};
    struct Case {
        const char* name;
        std::optional<std::string> hit;
        std::vector<std::string> ids;
        std::string expected;
    };
    // The expected icon is asked from the layout with the same 0.7 that tapTarget gets, so the
    // test does not fix which of the three is on top.
    const auto top = OrbLayout::topIndex(3, 0.7);
    ASSERT_TRUE(top);
    const Case cases[] = {
        {"the icon hit", "a.two", ids, "a.two"},
        {"nothing hit: the icon at the top", std::nullopt, ids, ids[static_cast<std::size_t>(*top)]},
        {"no icon on the ring: the first watched", std::nullopt, {}, "a.first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrbPress::tapTarget(c.hit, c.ids, 0.7, "a.first"), c.expected);
    }
}
