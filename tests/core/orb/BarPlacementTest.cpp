#include "core/orb/BarPlacement.h"
#include "core/orb/OrbGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace BarPlacement;

constexpr ScreenRect kScreen { 0, 0, 1440, 900 };
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expectPoint(std::optional<OrbPoint> actual, double x, double y)
{
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->x, x, 1e-9);
    EXPECT_NEAR(actual->y, y, 1e-9);
}

} // namespace

TEST(BarPlacementTest, DefaultSpotStandsLeftOfCentreAboveTheDock)
{
    // Right edge 6 left of the point 217 left of the centre: round(720 - 217) - 118.2.
    expectPoint(defaultOrigin(kScreen, kScreen), 384.8, 28);
    // A bottom Dock 70 high: 6 above the visible frame.
    expectPoint(defaultOrigin(kScreen, { 0, 70, 1440, 805 }), 384.8, 76);
    // A low Dock still leaves 28 above the screen's bottom; halves round away from zero.
    expectPoint(defaultOrigin(kScreen, { 0, 10.5, 1440, 800 }), 384.8, 28);
    expectPoint(defaultOrigin(kScreen, { 0, 40.5, 1440, 800 }), 384.8, 47);
    // Too narrow to stand left of centre: 28 from the left edge of a screen at x 100.
    expectPoint(defaultOrigin({ 100, 0, 300, 600 }, { 100, 0, 300, 600 }), 128, 28);
    // A second screen above the first.
    expectPoint(defaultOrigin({ 0, 900, 1920, 1080 }, { 0, 900, 1920, 1080 }), 624.8, 928);
    // No work area known: the screen's floor.
    expectPoint(defaultOrigin(kScreen, {}), 384.8, 28);
}

TEST(BarPlacementTest, SavedPositionIsKeptInsideTheScreenLessTheMargin)
{
    expectPoint(orbOrigin(OrbPosition { 0.5, 0.5 }, kScreen, kScreen), 663.9, 393.9);
    expectPoint(orbOrigin(OrbPosition { 0, 0 }, kScreen, kScreen), 28, 28);
    expectPoint(orbOrigin(OrbPosition { 1, 1 }, kScreen, kScreen), 1299.8, 759.8);
    expectPoint(orbOrigin(std::nullopt, kScreen, kScreen), 384.8, 28);
    // A saved position that is not a fraction falls back to the default spot.
    expectPoint(orbOrigin(OrbPosition { kNaN, 0.5 }, kScreen, kScreen), 384.8, 28);
    expectPoint(orbOrigin(OrbPosition { 0.5, 40 }, kScreen, kScreen), 384.8, 28);
    expectPoint(orbOrigin(OrbPosition { -1e300, 0.5 }, kScreen, kScreen), 384.8, 28);
}

TEST(BarPlacementTest, ScreensThatCannotHoldAnythingPlaceNothing)
{
    const ScreenRect unusable[] = { { 0, 0, 0, 0 }, { 0, 0, 1440, 0 }, { 0, 0, -5, 900 }, { kNaN, 0, 1440, 900 },
                                    { 0, 0, std::numeric_limits<double>::infinity(), 900 } };
    for (const ScreenRect& r : unusable) {
        EXPECT_FALSE(defaultOrigin(r, r));
        EXPECT_FALSE(orbOrigin(OrbPosition { 0.5, 0.5 }, r, r));
        EXPECT_FALSE(relativeCentre({ 10, 10 }, r));
        EXPECT_FALSE(sheetPlacement({ 10, 10, 112.2, 112.2 }, r, r));
    }
}

TEST(BarPlacementTest, DraggedOrbCentreStaysWithinTheUnit)
{
    const auto inside = relativeCentre({ 663.9, 393.9 }, kScreen);
    ASSERT_TRUE(inside);
    EXPECT_NEAR(inside->x, 0.5, 1e-12);
    EXPECT_NEAR(inside->y, 0.5, 1e-12);
    EXPECT_EQ(relativeCentre({ -5000, 9000 }, kScreen), (OrbPosition { 0, 1 }));
    EXPECT_EQ(relativeCentre({ 1e9, -1e9 }, kScreen), (OrbPosition { 1, 0 }));
    EXPECT_FALSE(relativeCentre({ kNaN, 0 }, kScreen));
    // Placed back, the far drag stops at the margin.
    expectPoint(orbOrigin(relativeCentre({ -5000, 9000 }, kScreen), kScreen, kScreen), 28, 759.8);
}

TEST(BarPlacementTest, SheetOpensOnTheDiagonalThatFitsFromEachCorner)
{
    struct Case {
        const char* name;
        OrbPoint orb;
        SheetDiagonal diagonal;
    };
    const Case cases[] = {
        { "bottom-left", { 28, 28 }, SheetDiagonal::UpRight },
        { "bottom-right", { 1299.8, 28 }, SheetDiagonal::UpLeft },
        { "top-left", { 28, 759.8 }, SheetDiagonal::DownRight },
        { "top-right", { 1299.8, 759.8 }, SheetDiagonal::DownLeft },
    };
    constexpr double k = 130.1783584164434;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect orb { c.orb.x, c.orb.y, OrbGeometry::kSize, OrbGeometry::kSize };
        const auto placement = sheetPlacement(orb, kScreen, kScreen);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->diagonal, c.diagonal);
        const double sx = c.diagonal == SheetDiagonal::UpRight || c.diagonal == SheetDiagonal::DownRight ? k : -k;
        const double sy = c.diagonal == SheetDiagonal::UpRight || c.diagonal == SheetDiagonal::UpLeft ? k : -k;
        EXPECT_NEAR(placement->origin.x, orb.midX() + sx - 168, 1e-9);
        EXPECT_NEAR(placement->origin.y, orb.midY() + sy - 168, 1e-9);
        // The sheet's centre lies 184.1 points from the orb's.
        EXPECT_NEAR(std::hypot(placement->origin.x + 168 - orb.midX(), placement->origin.y + 168 - orb.midY()),
                    184.1, 1e-9);
    }
}

TEST(BarPlacementTest, SheetWithNoFittingSpotOpensUpRightClampedToTheFrame)
{
    const ScreenRect small { 0, 0, 400, 400 };
    const auto placement = sheetPlacement({ 143.9, 143.9, OrbGeometry::kSize, OrbGeometry::kSize }, small, small);
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->diagonal, SheetDiagonal::UpRight);
    // 162.18 wanted; at most 44 beyond the frame: 400 - 292.
    EXPECT_NEAR(placement->origin.x, 108, 1e-9);
    EXPECT_NEAR(placement->origin.y, 108, 1e-9);
    // An orb far off the screen's left: the lower bound comes first.
    const auto off = sheetPlacement({ -3000, 100, OrbGeometry::kSize, OrbGeometry::kSize }, kScreen, kScreen);
    ASSERT_TRUE(off);
    EXPECT_NEAR(off->origin.x, -44, 1e-9);
}

TEST(BarPlacementTest, SheetAnchorFacesTheIconFromTheSheetsTopLeft)
{
    // Orb centre (84.1, 84.1), sheet up-right at (46.28..., 46.28...).
    const OrbPoint origin { 84.1 + 130.1783584164434 - 168, 84.1 + 130.1783584164434 - 168 };
    const OrbPoint centre = sheetAnchor({ 84.1, 84.1 }, { 0, 0 }, origin);
    EXPECT_NEAR(centre.x, (84.1 - origin.x) / 336, 1e-12);
    EXPECT_NEAR(centre.y, 1 - (84.1 - origin.y) / 336, 1e-12);
    // An icon above the centre (y down in orb units) is higher on the sheet: smaller y.
    const OrbPoint above = sheetAnchor({ 84.1, 84.1 }, { 0, -20 }, origin);
    EXPECT_NEAR(above.y, centre.y - 17.0 / 336, 1e-12);
    const OrbPoint right = sheetAnchor({ 84.1, 84.1 }, { 20, 0 }, origin);
    EXPECT_NEAR(right.x, centre.x + 17.0 / 336, 1e-12);
}
