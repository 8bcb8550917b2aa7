/*
 * Checks four ways of writing a number of seconds: a clock, a long and a short remaining time, and
 * an age. One table runs the same inputs through all four, because they round differently around
 * the same limits. Further tests pin down rounding at halves and inputs no integer can hold.
 */
#include "core/widgets/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Row {
    double seconds;
    const char* clock;
    const char* left;
    const char* shortText;
    const char* ago;
};

// The clock counts a started second as full, so 59.5 gives 01:00. The long text shows seconds
// below 600 and then rounds to minutes: 629 is 10.48 and gives 10, 630 is 10.5 and gives 11. From
// an hour on it cuts the seconds, so 3659 is still 1 h. The short text rounds to its unit, and the
// age cuts. Minutes that round up to 60 are not turned into an hour, as 3599 shows.
const Row kTable[] = {
    {0, "00:00", "0 s left", "0 s", "now"},
    {0.2, "00:01", "1 s left", "1 s", "now"},
    {59, "00:59", "59 s left", "59 s", "now"},
    {59.5, "01:00", "1 min left", "1 min", "now"},
    {60, "01:00", "1 min left", "1 min", "1 min"},
    {61, "01:01", "1 min 1 s left", "1 min", "1 min"},
    {89, "01:29", "1 min 29 s left", "1 min", "1 min"},
    {90, "01:30", "1 min 30 s left", "2 min", "1 min"},
    {599, "09:59", "9 min 59 s left", "10 min", "9 min"},
    {600, "10:00", "10 min left", "10 min", "10 min"},
    {629, "10:29", "10 min left", "10 min", "10 min"},
    {630, "10:30", "11 min left", "11 min", "10 min"},
    {3599, "59:59", "60 min left", "60 min", "59 min"},
    {3600, "1:00:00", "1 h left", "1 h", "1 h"},
    {3659, "1:00:59", "1 h left", "1 h", "1 h"},
    {3660, "1:01:00", "1 h 1 min left", "1 h", "1 h"},
    {5400, "1:30:00", "1 h 30 min left", "2 h", "1 h"},
    {7199, "1:59:59", "1 h 59 min left", "2 h", "1 h"},
    {86399, "23:59:59", "23 h 59 min left", "24 h", "23 h"},
    {86400, "24:00:00", "24 h left", "24 h", "1 d"},
    {90061, "25:01:01", "25 h 1 min left", "25 h", "1 d"},
};

TEST(FormatTest, TableOfTexts)
{
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(Format::clock(row.seconds), row.clock);
        EXPECT_EQ(Format::left(row.seconds), row.left);
        EXPECT_EQ(Format::shortText(row.seconds), row.shortText);
        EXPECT_EQ(Format::ago(row.seconds), row.ago);
    }
}

TEST(FormatTest, AgoTruncatesAndFloors)
{
    EXPECT_EQ(Format::ago(-30), "now");
    EXPECT_EQ(Format::ago(59.9), "now");
    // 119 seconds are 1.98 minutes; an age names full units passed, so it stays at 1.
    EXPECT_EQ(Format::ago(119), "1 min");
    EXPECT_EQ(Format::ago(7199), "1 h");
    EXPECT_EQ(Format::ago(172799), "1 d");
}

TEST(FormatTest, RoundsHalfAwayFromZero)
{
    EXPECT_EQ(Format::left(3570), "60 min left"); // 59.5 minutes
    EXPECT_EQ(Format::shortText(3570), "60 min");
    EXPECT_EQ(Format::shortText(150), "3 min");    // 2.5 minutes
    EXPECT_EQ(Format::shortText(9000), "3 h");     // 2.5 hours
}

// Seconds that come from outside (a posted eta or endsAt, a notification's
// date) may be anything a double holds.
TEST(FormatTest, OutOfRangeInputsAreClampedNotUndefined)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300;
    // The largest count of seconds a 64-bit integer holds.
    EXPECT_EQ(Format::clock(inf), "2562047788015215:30:07");
    // The count stops at 9223372036854775807 seconds, which is 2562047788015215 hours and 1807
    // seconds, hence 30:07 at the end.
    EXPECT_EQ(Format::clock(huge), "2562047788015215:30:07");
    EXPECT_EQ(Format::left(huge), "2562047788015215 h 30 min left");
    // The 30 minutes and 7 seconds left over are more than half an hour, so the short text rounds
    // up where the long one ends in 215 h.
    EXPECT_EQ(Format::shortText(huge), "2562047788015216 h");
    EXPECT_EQ(Format::ago(huge), "106751991167300 d");
    EXPECT_EQ(Format::ago(inf), "106751991167300 d");
    // As a double this literal becomes 2 to the 63rd, one more than the integer can hold, so a
    // limit check that lets equality through would still convert out of range.
    EXPECT_EQ(Format::clock(9223372036854775807.0), "2562047788015215:30:07");

    // NaN compares false with everything, so a plain check for less than zero would miss it; it
    // must end up at zero like the negatives.
    for (double odd : {nan, -inf, -huge, -1.0}) {
        SCOPED_TRACE(odd);
        EXPECT_EQ(Format::clock(odd), "00:00");
        EXPECT_EQ(Format::left(odd), "0 s left");
        EXPECT_EQ(Format::shortText(odd), "0 s");
        EXPECT_EQ(Format::ago(odd), "now");
    }
}

} // namespace
