/*
 * Pins the arithmetic of the drum: a row's scale, tilt and opacity follow from its signed distance
 * dy to the drum's centre, and dy follows from a content centre or a row index with scroll and
 * stretch applied. The remaining tests cover the centres of stacked rows and the scroll range.
 * Rows of fixed height and measured rows use separate overloads, which must agree.
 */
#include "core/cards/BubbleCurve.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr double kEps = 1e-12;

TEST(BubbleCurveTest, RowPlacementAlongTheDrum)
{
    struct Case {
        double dy;
        double scale;
        double tilt;
        double opacity;
    };
    // Scale is 1 - 0.42 * (dy / 120)^2 and holds at 0.58 beyond 120; tilt is dy / 120 * 50,
    // clamped to 55 either way. At 60 that gives 0.895 and 25. Opacity fades unevenly: from -58 to
    // -84 above the centre and from 96 to 118 below it, so -71 and 107 are the midpoints at 0.5.
    const Case kCases[] = {
        {0, 1, 0, 1},
        {-58, 1 - 0.42 * (58.0 / 120) * (58.0 / 120), -58.0 / 120 * 50, 1},
        {96, 1 - 0.42 * 0.8 * 0.8, 40, 1},
        {-71, 1 - 0.42 * (71.0 / 120) * (71.0 / 120), -71.0 / 120 * 50, 0.5},
        {107, 1 - 0.42 * (107.0 / 120) * (107.0 / 120), 107.0 / 120 * 50, 0.5},
        {-84, 1 - 0.42 * 0.7 * 0.7, -35, 0},
        {118, 1 - 0.42 * (118.0 / 120) * (118.0 / 120), 118.0 / 120 * 50, 0},
        {60, 0.895, 25, 1},
        {-120, 0.58, -50, 0},
        {200, 0.58, 55, 0},
        {-200, 0.58, -55, 0},
        {132, 0.58, 55, 0},   // the tilt clamp starts acting here
        {-30, 1 - 0.42 * 0.25 * 0.25, -12.5, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "dy " << c.dy);
        const auto r = BubbleCurve::row(c.dy);
        EXPECT_EQ(r.dy, c.dy);
        EXPECT_NEAR(r.scale, c.scale, kEps);
        EXPECT_NEAR(r.tilt, c.tilt, kEps);
        EXPECT_NEAR(r.opacity, c.opacity, kEps);
    }
}

TEST(BubbleCurveTest, RowsFromContentCentresAndFromIndices)
{
    // The first fixed-height row's centre is 97 in sheet terms: 97 - 120 = -23.
    EXPECT_EQ(BubbleCurve::rowAtIndex(0, 0, 0), BubbleCurve::row(-23));
    // Rows are 48 apart, a height of 42 plus a gap of 6, so index 2 adds 96.
    EXPECT_EQ(BubbleCurve::rowAtIndex(2, 10, 4), BubbleCurve::row(96 + 97 - 10 + 4 - 120));
    // A content centre of 51 is the same row: 51 + 46 = 97.
    EXPECT_EQ(BubbleCurve::rowAtCentre(51, 0, 0), BubbleCurve::rowAtIndex(0, 0, 0));
    EXPECT_EQ(BubbleCurve::rowAtCentre(97.5, 30, -5), BubbleCurve::row(97.5 + 46 - 30 - 5 - 120));
    // Stretch moves rows down, scrolling moves them up, by the same amounts.
    EXPECT_EQ(BubbleCurve::rowAtCentre(100, 20, 20), BubbleCurve::rowAtCentre(100, 0, 0));
}

TEST(BubbleCurveTest, Centres)
{
    // The first row starts at 30: 30 + 38 / 2 = 49, then 30 + 38 + 6 + 47 / 2 = 97.5.
    EXPECT_EQ(BubbleCurve::centres(std::vector<double>{38, 47}, 6), (std::vector<double>{49, 97.5}));
    EXPECT_EQ(BubbleCurve::centres(std::vector<double>{42, 42, 42}, 6), (std::vector<double>{51, 99, 147}));
    EXPECT_TRUE(BubbleCurve::centres({}, 6).empty());
}

TEST(BubbleCurveTest, ScrollRange)
{
    // Heights of 148.5, two gaps of 6 and 100 more make 260.5; less 194 that leaves 66.5.
    EXPECT_EQ(BubbleCurve::maxScroll(std::vector<double>{38, 47, 63.5}, 6), 66.5);
    EXPECT_EQ(BubbleCurve::maxScroll(std::vector<double>{}, 6), 0);
    EXPECT_EQ(BubbleCurve::maxScroll(std::vector<double>{20, 20}, 6), 0);  // fits: negative gives 0
    EXPECT_EQ(BubbleCurve::maxScroll(0), 0);
    EXPECT_EQ(BubbleCurve::maxScroll(1), 0);
    EXPECT_EQ(BubbleCurve::maxScroll(-4), 0);
    EXPECT_EQ(BubbleCurve::maxScroll(2), 0);  // 6 + 184 - 194 < 0
    EXPECT_EQ(BubbleCurve::maxScroll(3), 44);
    EXPECT_EQ(BubbleCurve::maxScroll(10), 6 * 9 + 420 + 100 - 194);
    // Measured rows of the fixed height agree with the fixed-height layout.
    EXPECT_EQ(BubbleCurve::maxScroll(std::vector<double>(7, 42), 6), BubbleCurve::maxScroll(7));
}

} // namespace
