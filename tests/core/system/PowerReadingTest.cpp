/*
 * Checks the exact text of PowerReading::description(): a missing time prints as nil and a present
 * one as Optional(n), so 0 minutes stays distinct from unknown.
 */
#include "core/system/PowerReading.h"

#include <gtest/gtest.h>

TEST(PowerReadingTest, TextFormForTheLogLine)
{
    EXPECT_EQ((PowerReading {.percent = 87, .onAC = false, .charging = false, .minutesToEmpty = 212}).description(),
              "PowerReading(percent: 87, onAC: false, charging: false, minutesToFull: nil, "
              "minutesToEmpty: Optional(212))");
    EXPECT_EQ((PowerReading {.percent = -1, .onAC = true, .charging = true, .minutesToFull = 0}).description(),
              "PowerReading(percent: -1, onAC: true, charging: true, minutesToFull: Optional(0), minutesToEmpty: nil)");
}
