/*
 * Follows one press from the first pointer report to the release and tells a click from a drag.
 * changed() takes the pointer, the panel's origin and the screen, and returns a new origin once
 * the travel exceeds 4 points; ended() then says whether it was a click and clears the press.
 */
#include "core/cards/CardPress.h"

#include <gtest/gtest.h>

namespace {

using CardLayout::Point;

const CardLayout::Rect kScreen{0, 0, 1440, 900};

TEST(CardPressTest, SmallTravelIsAClick)
{
    CardPress press;
    EXPECT_FALSE(press.changed({500, 500}, {400, 400}, kScreen));
    EXPECT_FALSE(press.changed({503, 500}, {400, 400}, kScreen));
    EXPECT_FALSE(press.changed({500, 504}, {400, 400}, kScreen)); // exactly 4 points
    EXPECT_TRUE(press.ended());
    EXPECT_FALSE(press.start);
    EXPECT_FALSE(press.ended()); // a release without a press is nothing
}

TEST(CardPressTest, LargerTravelMovesThePanelAndIsNoClick)
{
    CardPress press;
    (void)press.changed({500, 500}, {400, 400}, kScreen);
    const auto moved = press.changed({503, 503}, {400, 400}, kScreen); // 4.24 points
    ASSERT_TRUE(moved);
    // Once past the limit the full travel counts: 400 + 3, with nothing taken off for the first 4
    // points.
    EXPECT_EQ(*moved, (Point{403, 403}));
    // Back within 4 points of the start: still a drag, the panel follows.
    EXPECT_EQ(press.changed({501, 500}, {403, 403}, kScreen), (Point{401, 400}));
    EXPECT_FALSE(press.ended());
    EXPECT_FALSE(press.dragging);
}

TEST(CardPressTest, DragIsClampedToTheScreen)
{
    CardPress press;
    (void)press.changed({50, 50}, {20, 20}, kScreen);
    // The pointer asks for 20 - 550 = -530 on both axes; the panel may stand out 10 points at the
    // left but not at all at the bottom.
    EXPECT_EQ(press.changed({-500, -500}, {20, 20}, kScreen), (Point{-10, 0}));
    EXPECT_EQ(press.changed({5000, 5000}, {20, 20}, kScreen), (Point{1440 - 86, 900 - 112}));
}

} // namespace
