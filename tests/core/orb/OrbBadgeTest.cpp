/*
 * Checks the badge's text and geometry. The count becomes a string, the measured text width
 * becomes a badge width, and that width fixes a frame whose right edge stays put.
 */
#include "core/orb/OrbBadge.h"

#include <gtest/gtest.h>

#include <limits>

TEST(OrbBadgeTest, TextShowsTheCountUpTo99)
{
    struct Case {
        int count;
        const char* text;
    };
    const Case cases[] = { { -3, "" }, { 0, "" }, { 1, "1" }, { 7, "7" }, { 99, "99" }, { 100, "99+" }, { 5000, "99+" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(OrbBadge::text(c.count), c.text);
    }
}

TEST(OrbBadgeTest, WidthIsAtLeast16AndGrowsToTheLeft)
{
    EXPECT_EQ(OrbBadge::width(5.6), 16);   // "7": ceil 6 + 8 = 14, raised to 16
    EXPECT_EQ(OrbBadge::width(8.0), 16);
    EXPECT_EQ(OrbBadge::width(12.3), 21);  // "99+"
    EXPECT_EQ(OrbBadge::width(std::numeric_limits<double>::quiet_NaN()), 16);
    EXPECT_EQ(OrbBadge::width(-4), 16);

    const auto narrow = OrbBadge::frame(16);
    const auto wide = OrbBadge::frame(21);
    // Only the left edge moves: width 16 starts at 21.6 and width 21 at 16.6, both ending at 37.6.
    EXPECT_NEAR(narrow.x + narrow.width, 37.6, 1e-12); // 7 right of the icon's right edge
    EXPECT_NEAR(wide.x + wide.width, 37.6, 1e-12);
    EXPECT_NEAR(wide.x, 16.6, 1e-12);
    EXPECT_EQ(narrow.height, 16);
    EXPECT_EQ(narrow.y + narrow.height / 2, 2); // centre 2 below the icon's top
    // The 13 high text sits centred in the 16 high badge, 1.5 above and below.
    EXPECT_EQ(OrbBadge::textFrame(21), (OrbBadge::Frame { 0, 1.5, 21, 13 }));
}
