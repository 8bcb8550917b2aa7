/*
 * Sends a table of byte counts through ByteCount::format and compares the text, from zero out to
 * both ends of the 64-bit range.
 */
#include "core/system/ByteCount.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ByteCountTest, DecimalUnitsWithOneDecimal)
{
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // The last row is the one value whose negation does not fit in std::int64_t, so its sign
    // cannot simply be flipped in that type before formatting.
    const Case cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1.0 kB"},
        {1049, "1.0 kB"},
        {1050, "1.1 kB"}, // halves away from zero
        {999'949, "999.9 kB"},
        {999'950, "1.0 MB"}, // rounds up into the next unit
        {1'500'000, "1.5 MB"},
        {3'400'000'000, "3.4 GB"},
        {12'345'678'901, "12.3 GB"},
        {999'999'999'999, "1.0 TB"},
        {2'000'000'000'000'000, "2.0 PB"},
        {std::numeric_limits<std::int64_t>::max(), "9.2 EB"},
        {-1, "-1 byte"},
        {-1'500'000, "-1.5 MB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.2 EB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ByteCount::format(c.bytes), c.text);
    }
}
