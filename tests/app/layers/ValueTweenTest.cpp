/*
 * Checks a value that eases to a new target over a given time, starting from what it shows at the
 * moment of the call.
 */
#include "app/layers/ValueTween.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueTweenTest, EasesFromWhatShows)
{
    ValueTween t(0);
    t.animateTo(1, 0.18, Timing::EaseOut, 10);
    EXPECT_EQ(t.value(10), 0);
    EXPECT_NEAR(t.value(10.09), 0.6846431874274607, 1e-12);
    EXPECT_FALSE(t.isFinished(10.17));
    EXPECT_EQ(t.value(10.18), 1);
    EXPECT_TRUE(t.isFinished(10.18));

    t.animateTo(0, 0.2, Timing::Linear, 11);
    t.animateTo(1, 0.2, Timing::Linear, 11.1); // reverses from halfway
    // The second call starts at 0.5 and still takes its full 0.2 s, so at 11.2 it is halfway from
    // 0.5 to 1.
    EXPECT_NEAR(t.value(11.1), 0.5, 1e-12);
    EXPECT_NEAR(t.value(11.2), 0.75, 1e-12);
    t.animateTo(3, 0, Timing::Linear, 12);
    EXPECT_EQ(t.value(12), 3);
}

} // namespace
