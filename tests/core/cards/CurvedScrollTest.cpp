/*
 * Checks how a wheel delta is shared between a list's offset and its overscroll spring. scroll()
 * moves the offset within 0 and maxOffset() or feeds the spring, and step() then advances the
 * spring frame by frame and pulls the offset back if the content has shrunk. The maximum depends
 * on the row heights, which can be replaced at any time between calls.
 */
#include "core/cards/CurvedScroll.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Heights whose maximum offset is 66.5 with the sheet's 6-point gap.
const std::vector<double> kHeights{38, 47, 63.5};

TEST(CurvedScrollTest, StartsAtTheTopAtRest)
{
    const CurvedScroll scroll(5);
    EXPECT_EQ(scroll.offset, 0);
    EXPECT_EQ(scroll.count, 5);
    EXPECT_TRUE(scroll.heights.empty());
    EXPECT_EQ(scroll.elastic, ElasticOverscroll(9));
    EXPECT_EQ(scroll.stretch(), 0);
}

TEST(CurvedScrollTest, NoRowsEveryDeltaGoesToTheSpring)
{
    CurvedScroll scroll(0);
    scroll.scroll(10);
    EXPECT_EQ(scroll.offset, 0);
    // The spring takes 0.22 of a delta: 10 * 0.22 = 2.2. The opposite delta below cancels it
    // before any step has drawn it.
    EXPECT_NEAR(scroll.elastic.pending, 2.2, 1e-12);
    scroll.scroll(-10);
    EXPECT_EQ(scroll.offset, 0);
    EXPECT_NEAR(scroll.elastic.pending, 0, 1e-12);
}

TEST(CurvedScrollTest, WheelWithinAndBeyondTheContent)
{
    struct Case {
        const char* name;
        double start;
        double dy;
        double offset;
        double pending;
    };
    // A positive delta lowers the offset. From 60, a delta of -10 would reach 70, so the offset
    // stops at 66.5 and the spring gets all of -10 * 0.22 = -2.2, not just a share of the 3.5 left
    // over. Landing exactly on an end pushes nothing.
    const Case kCases[] = {
        {"within", 60, 5, 55, 0},
        {"past the bottom pushes the whole delta", 60, -10, 66.5, -2.2},
        {"past the top pushes the whole delta", 3, 10, 0, 2.2},
        {"exactly to the bottom", 60, -6.5, 66.5, 0},
        {"exactly to the top", 10, 10, 0, 0},
        {"non-finite ignored", 60, std::numeric_limits<double>::infinity(), 60, 0},
        {"NaN ignored", 60, std::numeric_limits<double>::quiet_NaN(), 60, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CurvedScroll scroll(3);
        scroll.heights = kHeights;
        scroll.offset = c.start;
        scroll.scroll(c.dy);
        EXPECT_DOUBLE_EQ(scroll.offset, c.offset);
        EXPECT_NEAR(scroll.elastic.pending, c.pending, 1e-12);
    }
}

TEST(CurvedScrollTest, FixedHeightLayoutWhileHeightsAreUnknown)
{
    CurvedScroll scroll(3);  // maximum 44
    EXPECT_EQ(scroll.maxOffset(), 44);
    scroll.scroll(-100);
    EXPECT_EQ(scroll.offset, 44);
    EXPECT_NEAR(scroll.elastic.pending, -22, 1e-12);
    scroll.heights = kHeights;
    EXPECT_EQ(scroll.maxOffset(), 66.5);
}

TEST(CurvedScrollTest, StepLowersButNeverRaisesTheOffset)
{
    CurvedScroll scroll(3);
    scroll.heights = kHeights;
    scroll.offset = 60;
    // The rows and two gaps now make 38 + 47 + 17 + 12 = 114. The maximum is 94 less, just as
    // 160.5 gave 66.5 before.
    scroll.heights = {38, 47, 17};  // maximum 20
    EXPECT_EQ(scroll.maxOffset(), 20);
    // False means the spring is at rest, so lowering the offset alone asks for no further frame.
    EXPECT_FALSE(scroll.step(1.0 / 60));
    EXPECT_EQ(scroll.offset, 20);

    scroll.heights = kHeights;  // rows grew again: the offset stays where it is
    scroll.step(1.0 / 60);
    EXPECT_EQ(scroll.offset, 20);
}

TEST(CurvedScrollTest, OverscrollAtTheTopDrawsRowsLowerThenSettles)
{
    CurvedScroll scroll(3);
    scroll.scroll(50);
    EXPECT_TRUE(scroll.step(1.0 / 60));
    EXPECT_GT(scroll.stretch(), 0);
    int frames = 0;
    while (scroll.step(1.0 / 60))
        ASSERT_LT(++frames, 600);
    EXPECT_EQ(scroll.stretch(), 0);
    EXPECT_EQ(scroll.elastic, ElasticOverscroll());
    EXPECT_EQ(scroll.offset, 0);

    // No heights are set, so 44 is the maximum of the fixed-height layout and the next delta goes
    // wholly to the spring.
    scroll.offset = 44;
    scroll.scroll(-50);  // at the bottom: rows drawn higher
    scroll.step(1.0 / 60);
    EXPECT_LT(scroll.stretch(), 0);
}

} // namespace
