/*
 * Checks the arithmetic of used space, as a fraction and as a whole percent, and the one-line list
 * text made from it. The tables cover totals of zero or less and differences beyond 64 bits.
 */
#include "core/system/VolumeUsage.h"

#include <gtest/gtest.h>

#include <limits>

TEST(VolumeUsageTest, UsedFractionAndPercent)
{
    struct Case {
        std::int64_t total;
        std::int64_t available;
        double fraction;
        std::int64_t percent;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // A total of zero or less gives 0 instead of a division, and results are not clamped: with
    // 1500 available of 1000, used is -500, hence -50 percent. Fractions of a percent are cut, so
    // 33.3 gives 33.
    const Case cases[] = {
        {100, 71, 0.29, 29}, // exact integer percent, not 28.999...
        {1000, 1000, 0.0, 0},
        {1000, 0, 1.0, 100},
        {0, 0, 0.0, 0},
        {-5, 10, 0.0, 0},
        {3, 2, 1.0 / 3.0, 33},
        {1000, 1500, -0.5, -50},
        {max, 0, 1.0, 100},
        {max, -max, 2.0, 200}, // the difference does not fit: computed without overflow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " / " + std::to_string(c.available));
        const VolumeUsage v {.id = "x", .name = "x", .total = c.total, .available = c.available};
        EXPECT_DOUBLE_EQ(v.usedFraction(), c.fraction);
        EXPECT_EQ(v.usedPercent(), c.percent);
    }
}

TEST(VolumeUsageTest, ListTextForTheCheckLine)
{
    EXPECT_EQ(VolumeUsage::listText({}), "[]");
    // Backup uses 919 of 1000, which is 91.9 percent and shows as 91: the list cuts the fraction
    // too.
    EXPECT_EQ(VolumeUsage::listText({{.id = "a", .name = "Macintosh HD", .total = 100, .available = 55},
                                     {.id = "b", .name = "Backup", .total = 1000, .available = 81}}),
              R"(["Macintosh HD 45%", "Backup 91%"])");
    EXPECT_EQ(VolumeUsage::listText({{.id = "c", .name = "My \"Disk\"\\\n", .total = 0, .available = 0}}),
              R"(["My \"Disk\"\\\n 0%"])");
    // A control character without a short escape is written as its hex code in braces.
    EXPECT_EQ(VolumeUsage::listText({{.id = "d", .name = "Esc\x1B", .total = 0, .available = 0}}),
              R"(["Esc\u{1b} 0%"])");
}
