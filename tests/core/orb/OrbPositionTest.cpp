/*
 * Checks how the orb's place is kept as two fractions of a screen, from the JSON file that stores
 * it to the window origin it yields. Saving and loading run against real files in a temporary
 * folder, so the rules are read back from disk. origin turns fractions into a window origin and at
 * turns an origin back; the two undo each other as long as neither has to clamp.
 */
#include "core/orb/OrbPosition.h"

#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Side of the square window in points. Half of it, 56.1, is the distance from the window's origin
// to the orb's centre on each axis.
constexpr double kOrb = 112.2;

} // namespace

TEST(OrbPositionTest, LoadAcceptsOnlyTwoNumbersWithinTheUnit)
{
    TempFolder folder;
    struct Case {
        const char* text;
        std::optional<OrbPosition> expected;
    };
    // Both ends of the range 0 to 1 are allowed, and key order and extra keys do not matter.
    // Strings, booleans and null are refused rather than converted, and 1e400 is refused because
    // no double can hold it.
    const Case cases[] = {
        { R"({"x":0,"y":1})", OrbPosition { 0, 1 } },
        { R"({"x":0.5,"y":0.1})", OrbPosition { 0.5, 0.1 } },
        { R"({ "y": 0.25, "x": 0.75, "screen": "left" })", OrbPosition { 0.75, 0.25 } },
        { R"({"x":1,"y":0.5e0})", OrbPosition { 1, 0.5 } },
        { R"({"x":1.0001,"y":0.5})", std::nullopt },
        { R"({"x":-0.1,"y":0.5})", std::nullopt },
        { R"({"x":0.5})", std::nullopt },
        { R"({"x":"0.5","y":0.5})", std::nullopt },
        { R"({"x":true,"y":0.5})", std::nullopt },
        { R"({"x":null,"y":0.5})", std::nullopt },
        { R"({"x":0.5,"y":1e400})", std::nullopt },
        { R"([0.5,0.5])", std::nullopt },
        { R"({"x":0.5,"y":0.5}garbage)", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        folder.write("orb.json", c.text);
        EXPECT_EQ(OrbPosition::load(folder / "orb.json"), c.expected);
    }
    // A path that cannot be read gives the same empty result as bad content, so a caller needs
    // only one fallback.
    EXPECT_EQ(OrbPosition::load(folder / "absent.json"), std::nullopt);
    EXPECT_EQ(OrbPosition::load(folder.path()), std::nullopt); // a folder, not a file
}

TEST(OrbPositionTest, SaveWritesCompactJsonAndCreatesTheFolder)
{
    TempFolder folder;
    const auto path = folder.path() / "a" / "b" / "orb.json";
    OrbPosition { 0.5, 0.1 }.save(path);
    EXPECT_EQ(folder.read("a/b/orb.json"), R"({"x":0.5,"y":0.1})");
    EXPECT_EQ(OrbPosition::load(path), (OrbPosition { 0.5, 0.1 }));

    // Every double comes back exactly.
    const OrbPosition odd { 0.1 + 0.2, 1.0 / 3 };
    // 0.1 + 0.2 is 0.30000000000000004, so a writer that rounded to fewer digits would fail the
    // exact comparison.
    odd.save(path);
    EXPECT_EQ(OrbPosition::load(path), odd);
    OrbPosition { 0, 1 }.save(path);
    EXPECT_EQ(folder.read("a/b/orb.json"), R"({"x":0,"y":1})");

    // A position that is not finite is not written over the good one.
    OrbPosition { std::nan(""), 0.5 }.save(path);
    EXPECT_EQ(folder.read("a/b/orb.json"), R"({"x":0,"y":1})");
}

TEST(OrbPositionTest, SaveAndForgetIgnoreErrors)
{
    TempFolder folder;
    folder.write("blocker", "file, not a folder");
    // A file stands where the folder would have to be, so nothing can be created there. save must
    // still return without throwing.
    OrbPosition { 0.5, 0.5 }.save(folder.path() / "blocker" / "orb.json");
    EXPECT_EQ(OrbPosition::load(folder.path() / "blocker" / "orb.json"), std::nullopt);

    OrbPosition::forget(folder.path() / "absent.json");
    OrbPosition { 0.5, 0.5 }.save(folder.path() / "orb.json");
    OrbPosition::forget(folder.path() / "orb.json");
    // The file was saved just before, so its absence shows that forget deleted it.
    EXPECT_EQ(folder.read("orb.json"), "<missing>");
}

TEST(OrbPositionTest, DefaultPath)
{
    // An empty override counts as none and gives orb.json in the folder. Any other override is
    // returned as it is, even a relative one.
    EXPECT_EQ(OrbPosition::defaultPath("", "/home/u/.sorvane"), "/home/u/.sorvane/orb.json");
    EXPECT_EQ(OrbPosition::defaultPath("/tmp/x/pos.json", "/home/u/.sorvane"), "/tmp/x/pos.json");
    EXPECT_EQ(OrbPosition::defaultPath("relative name", "/s"), "relative name");
}

TEST(OrbPositionTest, OriginKeepsTheOrbInsideTheMargin)
{
    const ScreenRect screen { 0, 0, 1440, 900 };
    struct Case {
        OrbPosition position;
        double x, y;
    };
    // The centre goes to fraction times size: 0.5 * 1440 - 56.1 = 663.9. The result is then kept
    // between 28 and 1440 - 112.2 - 28 = 1299.8, or 759.8 vertically, so 0.01 across, which gives
    // -41.7, becomes 28.
    const Case cases[] = {
        { { 0.5, 0.5 }, 663.9, 393.9 },
        { { 0, 0 }, 28, 28 },
        { { 1, 1 }, 1299.8, 759.8 },
        { { 0.01, 0.99 }, 28, 759.8 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position.x) + ", " + std::to_string(c.position.y));
        const auto o = c.position.origin(kOrb, screen, OrbPosition::edgeMargin);
        EXPECT_NEAR(o.x, c.x, 1e-9);
        EXPECT_NEAR(o.y, c.y, 1e-9);
    }
    // A screen that is not at the origin.
    const auto moved = OrbPosition { 0, 1 }.origin(kOrb, { 1440, -200, 1920, 1080 }, 28);
    // The screen's own origin shifts the bounds too: 1440 - 56.1 lies left of the margin, so x
    // becomes 1440 + 28.
    EXPECT_NEAR(moved.x, 1468, 1e-9);
    EXPECT_NEAR(moved.y, -200 + 1080 - kOrb - 28, 1e-9);
}

TEST(OrbPositionTest, SmallScreenShrinksTheMargin)
{
    // 150 high: room (150 - 112.2) / 2 = 18.9 on both axes, from the smaller side.
    const ScreenRect screen { 0, 0, 1440, 150 };
    const auto low = OrbPosition { 0, 0 }.origin(kOrb, screen, 28);
    EXPECT_NEAR(low.x, 18.9, 1e-9);
    EXPECT_NEAR(low.y, 18.9, 1e-9);
    const auto high = OrbPosition { 1, 1 }.origin(kOrb, screen, 28);
    EXPECT_NEAR(high.x, 1440 - kOrb - 18.9, 1e-9);
    EXPECT_NEAR(high.y, 150 - kOrb - 18.9, 1e-9);

    // A window larger than the screen: no margin, and the upper bound wins.
    const ScreenRect tiny { 0, 0, 100, 80 };
    const auto over = OrbPosition { 0, 0 }.origin(kOrb, tiny, 28);
    EXPECT_NEAR(over.x, 100 - kOrb, 1e-9);
    EXPECT_NEAR(over.y, 80 - kOrb, 1e-9);
    // A negative margin is kept when the window does not fit.
    const auto negative = OrbPosition { 0, 0 }.origin(kOrb, tiny, -5);
    // The upper bound is 100 - 112.2 + 5 = -7.2, and it wins over the lower bound of -5.
    EXPECT_NEAR(negative.x, 100 - kOrb + 5, 1e-9);
}

TEST(OrbPositionTest, AtIsTheInverseClampedToTheUnit)
{
    const ScreenRect screen { 0, 0, 1440, 900 };
    const OrbPosition mid = OrbPosition::at({ 663.9, 393.9 }, kOrb, screen);
    EXPECT_NEAR(mid.x, 0.5, 1e-12);
    EXPECT_NEAR(mid.y, 0.5, 1e-12);
    EXPECT_EQ(OrbPosition::at({ -500, 2000 }, kOrb, screen), (OrbPosition { 0, 1 }));
    // NaN fails every ordering comparison, so a plain clamp would let it through; it has to become
    // 0.
    EXPECT_EQ(OrbPosition::at({ std::nan(""), 0 }, kOrb, screen).x, 0);

    const OrbPosition p { 0.25, 0.75 };
    const auto o = p.origin(200, 100, screen);
    // Exact comparison works because 0.25 and 0.75 have exact binary forms, giving 260 and 625.
    EXPECT_EQ(o.x, 0.25 * 1440 - 100);
    EXPECT_EQ(o.y, 0.75 * 900 - 50);
    const auto back = OrbPosition::at(o, 200, 100, screen);
    EXPECT_NEAR(back.x, 0.25, 1e-12);
    EXPECT_NEAR(back.y, 0.75, 1e-12);
    // Without a margin, kept inside the screen.
    const auto edge = OrbPosition { 1, 0 }.origin(200, 100, screen);
    // Centred on the right edge the window would start at 1340, so it is pulled back to 1440 -
    // 200.
    EXPECT_EQ(edge.x, 1240);
    EXPECT_EQ(edge.y, 0);
}
