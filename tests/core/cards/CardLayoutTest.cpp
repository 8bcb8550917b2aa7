#include "core/cards/CardLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using CardLayout::Card;
using CardLayout::Point;
using CardLayout::Rect;

// A 1440 x 900 screen with the orb panel's right edge at x = 1000.
const Rect kScreen{0, 0, 1440, 900};
const Rect kOrb{887.8, 40, 112.2, 112.2};

std::vector<Card> unmoved(int n)
{
    std::vector<Card> cards;
    for (int i = 0; i < n; ++i)
        cards.push_back({"c" + std::to_string(i), std::nullopt, false});
    return cards;
}

TEST(CardLayoutTest, FiveCardsGoRightAndSixGoLeft)
{
    EXPECT_TRUE(CardLayout::fitsRight(kScreen, kOrb, 5));  // the fifth bubble ends at 1392, inside 1432
    EXPECT_FALSE(CardLayout::fitsRight(kScreen, kOrb, 6)); // the sixth would end at 1474

    const auto five = CardLayout::layout(kScreen, kOrb, unmoved(5));
    ASSERT_EQ(five.size(), 5u);
    for (int d = 0; d < 5; ++d) {
        SCOPED_TRACE(d);
        ASSERT_TRUE(five[d].origin);
        // The bubble's left edge is 14 + 82 d right of the orb; the panel starts 23 before it.
        EXPECT_DOUBLE_EQ(five[d].origin->x, 1000 + 14 + 82 * d - 23);
        // The bubble's centre (panel top + 39) is level with the orb's centre.
        EXPECT_DOUBLE_EQ(five[d].origin->y + 112 - 39, kOrb.midY());
    }
    EXPECT_DOUBLE_EQ(five[4].origin->x + 23 + 50, 1392);

    const auto six = CardLayout::layout(kScreen, kOrb, unmoved(6));
    for (int d = 0; d < 6; ++d) {
        SCOPED_TRACE(d);
        EXPECT_DOUBLE_EQ(six[d].origin->x, kOrb.x - 14 - 50 - 82 * d - 23);
    }
}

TEST(CardLayoutTest, MovedCardTakesNoSlotAndOthersCloseUp)
{
    auto cards = unmoved(6);
    cards[1].moved = Point{200, 300};
    // Five unmoved cards fit on the right again.
    const auto placed = CardLayout::layout(kScreen, kOrb, cards);
    EXPECT_EQ(placed[1].origin, (Point{200, 300}));
    EXPECT_DOUBLE_EQ(placed[0].origin->x, 991);
    EXPECT_DOUBLE_EQ(placed[2].origin->x, 991 + 82);
    EXPECT_DOUBLE_EQ(placed[5].origin->x, 991 + 4 * 82);
}

TEST(CardLayoutTest, CardBeingDraggedIsLeftAlone)
{
    auto cards = unmoved(2);
    cards[0].moved = Point{10, 10};
    cards[0].dragging = true;
    const auto placed = CardLayout::layout(kScreen, kOrb, cards);
    EXPECT_FALSE(placed[0].origin);
    EXPECT_DOUBLE_EQ(placed[1].origin->x, 991);
}

TEST(CardLayoutTest, ClampingKeepsCardsOnTheScreen)
{
    const Rect screen{100, 50, 800, 600};
    struct Case {
        Point in;
        Point out;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case kCases[] = {
        {{400, 300}, {400, 300}},
        {{80, 300}, {90, 300}},         // 10 points past the left edge at most
        {{90, 300}, {90, 300}},
        {{900, 300}, {814, 300}},       // right edge - 86: the panel's last 10 points stand out
        {{400, 20}, {400, 50}},         // never below the bottom
        {{400, 600}, {400, 538}},       // nor above the top: top - 112
        {{-1e9, 1e9}, {90, 538}},
        {{nan, nan}, {90, 50}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.in.x << ", " << c.in.y);
        EXPECT_EQ(CardLayout::clamped(c.in, screen), c.out);
    }
    // A screen smaller than a card: the upper bound wins, as it is applied last.
    EXPECT_EQ(CardLayout::clamped({0, 0}, Rect{0, 0, 50, 50}), (Point{-36, -62}));
}

TEST(CardLayoutTest, SlotsAreClampedToo)
{
    // An orb at the screen's left edge with its row forced left.
    const Rect orb{0, 0, 112.2, 112.2};
    const auto placed = CardLayout::layout(Rect{0, 0, 300, 900}, orb, unmoved(3));
    for (const auto& p : placed) {
        EXPECT_GE(p.origin->x, -10);
        EXPECT_GE(p.origin->y, 0);
    }
}

TEST(CardLayoutTest, HitShapes)
{
    struct Case {
        Point p;
        bool bubble;
        bool close;
    };
    const Case kCases[] = {
        {{48, 39}, true, false},
        {{48 + 32.5, 39}, true, false},   // the edge of the hover-sized circle
        {{48 + 32.6, 39}, false, false},
        {{2, 2}, false, false},           // transparent corner
        {{94, 110}, false, false},
        {{77, 10}, false, true},          // the close button stands outside the circle
        {{77 + 13, 10}, false, true},
        {{68, 18}, true, true},           // where the two overlap
        {{77 + 13.1, 10}, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
        EXPECT_EQ(CardLayout::onBubble(c.p), c.bubble);
        EXPECT_EQ(CardLayout::onCloseButton(c.p), c.close);
    }
}

} // namespace
