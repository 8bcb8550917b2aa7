#include "core/cards/CardOrder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<double> kThree{82, 82, 82};

TEST(CardOrderTest, LeftEdgeSumsTheSlotsBefore)
{
    const std::vector<double> slots{50, 82, 100};
    EXPECT_EQ(CardOrder::leftEdge(slots, 0), 0);
    EXPECT_EQ(CardOrder::leftEdge(slots, -3), 0);
    EXPECT_EQ(CardOrder::leftEdge(slots, 1), 50);
    EXPECT_EQ(CardOrder::leftEdge(slots, 2), 132);
    EXPECT_EQ(CardOrder::leftEdge(slots, 3), 232);
    EXPECT_EQ(CardOrder::leftEdge(slots, 9), 232);  // beyond the row: the whole row
    EXPECT_EQ(CardOrder::leftEdge({}, 0), 0);
    EXPECT_EQ(CardOrder::leftEdge({}, 4), 0);
}

TEST(CardOrderTest, IndexOutsideTheRowComesBackUnchanged)
{
    EXPECT_EQ(CardOrder::targetIndex({}, 0, 0, 500), 0);
    EXPECT_EQ(CardOrder::targetIndex(kThree, 3, 0, -500), 3);
    EXPECT_EQ(CardOrder::targetIndex(kThree, -1, 0, 500), -1);
}

TEST(CardOrderTest, DraggedCardPassesCentres)
{
    struct Case {
        std::vector<double> slots;
        int index;
        double startX;
        double travel;
        int expected;
    };
    const Case kCases[] = {
        {kThree, 0, 0, 0, 0},
        {kThree, 0, 0, 42, 1},     // centre 83 has passed the first other centre, 41
        {kThree, 0, 0, 124, 2},
        {kThree, 0, 0, 1000, 2},
        {kThree, 0, 0, 0.0001, 1}, // just past 41
        {kThree, 2, 164, 0, 2},
        {kThree, 2, 164, -42, 2},  // centre 163 is still past the others' 41 and 123
        {kThree, 2, 164, -124, 1}, // centre 81
        {kThree, 2, 164, -200, 0}, // centre 5
        {kThree, 1, 82, 0, 1},
        {kThree, 1, 82, -1000, 0},
        {{40, 120, 60}, 0, 0, 60, 1},   // centre 80 has passed the wide card's 60, not the last's 150
        {{40, 120, 60}, 2, 160, -100, 1}, // centre 90: past 20, short of 100
        {{82}, 0, 0, 500, 0},      // alone: nothing to pass
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " startX " << c.startX << " travel " << c.travel);
        EXPECT_EQ(CardOrder::targetIndex(c.slots, c.index, c.startX, c.travel), c.expected);
    }
}

TEST(CardOrderTest, ExactlyOnACentreDoesNotPassIt)
{
    // Index 0, width 82: centre = travel + 41; the first other centre (without the
    // dragged card) is 41, the second 123.
    EXPECT_EQ(CardOrder::targetIndex(kThree, 0, 0, 0), 0);   // centre 41 == 41
    EXPECT_EQ(CardOrder::targetIndex(kThree, 0, 0, 82), 1);  // centre 123 == 123
}

} // namespace
