/*
 * Checks a spring that gives its value and velocity for any time asked, against formulas and
 * against a step-by-step integration. retarget() starts a motion at a given time from the value
 * and velocity of that moment; value(), velocity() and isSettled() then take times on the same
 * scale. reset() puts the spring at rest.
 */
#include "app/layers/Spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(SpringTest, StiffnessAndDampingFromResponse)
{
    const Spring s(0.3, 1.0);
    // For unit mass with ω = 2π / response, stiffness is ω² and damping is 2 · ratio · ω: about
    // 438.6 and 41.9 here.
    EXPECT_NEAR(s.stiffness(), std::pow(2 * std::numbers::pi / 0.3, 2), 1e-9);
    EXPECT_NEAR(s.damping(), 4 * std::numbers::pi / 0.3, 1e-9);
}

TEST(SpringTest, CriticalDampingSpringsBackWithoutOvershootAndSettles)
{
    // The orb's 0.94 shrink released: response 0.3, damping 1.
    Spring scale(0.3, 1.0, 0.94);
    scale.retarget(1.0, 0);
    double last = 0.94;
    double settledAt = -1;
    for (int ms = 1; ms <= 2000; ++ms) {
        const double t = ms / 1000.0;
        const double v = scale.value(t);
        ASSERT_LE(v, 1.0) << "at " << t;
        // The rise must not turn back; the tiny slack allows for rounding.
        ASSERT_GE(v, last - 1e-15) << "at " << t;
        last = v;
        // Keeps the first settled moment. From there on the spring must give exactly the target,
        // not a value still creeping towards it.
        if (settledAt < 0 && scale.isSettled(t))
            settledAt = t;
    }
    EXPECT_GT(settledAt, 0.2);
    EXPECT_LT(settledAt, 1.0);
    EXPECT_EQ(scale.value(settledAt), 1.0);
    EXPECT_EQ(scale.value(5), 1.0);
    EXPECT_EQ(scale.velocity(5), 0);
}

TEST(SpringTest, MatchesAFineNumericalSolution)
{
    // Underdamped (the sheet's 0.5 / 0.88) and overdamped springs against RK4 at 0.1 ms.
    for (const double damping : {0.88, 0.8, 1.0, 1.6}) {
        SCOPED_TRACE(damping);
        Spring s(0.5, damping, 0.13);
        s.retarget(1, 0);
        // x is the distance from the target, −0.87 at first, so the spring's value is compared
        // with 1 + x.
        double x = 0.13 - 1, v = 0;
        const double k = s.stiffness(), c = s.damping();
        const double h = 1e-4;
        for (int i = 1; i <= 8000; ++i) {
            // Acceleration for unit mass. The four k pairs below are the slopes of x and v at the
            // start, twice in the middle and at the end of a step, weighted 1, 2, 2, 1.
            auto a = [&](double xx, double vv) { return -k * xx - c * vv; };
            const double k1x = v, k1v = a(x, v);
            const double k2x = v + h / 2 * k1v, k2v = a(x + h / 2 * k1x, v + h / 2 * k1v);
            const double k3x = v + h / 2 * k2v, k3v = a(x + h / 2 * k2x, v + h / 2 * k2v);
            const double k4x = v + h * k3v, k4v = a(x + h * k3x, v + h * k3v);
            x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
            v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
            // Compares every 50 ms over 0.8 s. Settled moments are left out, because the spring
            // then gives the target itself while the integration still has a small remainder.
            if (i % 500 == 0 && !s.isSettled(i * h)) {
                EXPECT_NEAR(s.value(i * h), 1 + x, 1e-6) << "at " << i * h;
                EXPECT_NEAR(s.velocity(i * h), v, 1e-5) << "at " << i * h;
            }
        }
    }
}

TEST(SpringTest, UnderdampedOvershootsAndRetargetKeepsVelocity)
{
    Spring hover(0.28, 0.8, 1.0);
    hover.retarget(1.3, 0);
    double peak = 0;
    for (int ms = 0; ms < 1000; ++ms)
        peak = std::max(peak, hover.value(ms / 1000.0));
    EXPECT_GT(peak, 1.3);

    Spring s(0.28, 0.8, 1.0);
    s.retarget(1.3, 0);
    const double x = s.value(0.05), v = s.velocity(0.05);
    // Turns round in mid-flight. Value and velocity must carry over without a jump, which is why
    // the value still rises 10 ms later although the target is now below it.
    s.retarget(1.0, 0.05);
    EXPECT_NEAR(s.value(0.05), x, 1e-12);
    EXPECT_NEAR(s.velocity(0.05), v, 1e-9);
    EXPECT_GT(s.value(0.06), x); // still moving up for a moment
    EXPECT_EQ(s.target(), 1.0);
    // Ignored inputs.
    s.retarget(NAN, 0.1);
    EXPECT_EQ(s.target(), 1.0);
    // Ends the motion under way: the spring stands at 0.5 with nothing left to settle.
    s.reset(0.5, 0.2);
    EXPECT_EQ(s.value(0.3), 0.5);
    EXPECT_TRUE(s.isSettled(0.3));
}

} // namespace
