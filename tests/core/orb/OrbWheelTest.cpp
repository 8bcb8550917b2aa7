#include "core/orb/OrbWheel.h"

#include <gtest/gtest.h>

TEST(OrbWheelTest, DeltasFollowTheDeviceAndPointsTurnToOrbUnitsWithYDown)
{
    struct Case {
        OrbPoint deltas;
        bool precise, inverted;
        OrbPoint expected;
    };
    const Case cases[] = {
        {{0, 1}, false, false, {0, -8 / 0.85}}, // a wheel line: ×8, direction undone
        {{0, 1}, false, true, {0, 8 / 0.85}},   // natural scrolling keeps it
        {{3.4, -1.7}, true, false, {-4, 2}},    // trackpad points as they are
        {{3.4, -1.7}, true, true, {4, -2}},
    };
    for (const Case& c : cases) {
        const OrbPoint d = OrbWheel::delta(c.deltas, c.precise, c.inverted);
        EXPECT_NEAR(d.x, c.expected.x, 1e-9);
        EXPECT_NEAR(d.y, c.expected.y, 1e-9);
    }
    // The square's bottom-left origin: a point above the centre is up, negative y.
    const OrbPoint above = OrbWheel::at({56.1 + 8.5, 56.1 + 17});
    EXPECT_NEAR(above.x, 10, 1e-9);
    EXPECT_NEAR(above.y, -20, 1e-9);
}
