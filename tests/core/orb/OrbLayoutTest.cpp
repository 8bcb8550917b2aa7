/*
 * Pins the arithmetic that places and moves icons on the ring. An app id is hashed to a 64-bit
 * seed, the seed and a wave index give a sine in time, and drift and dive derive their motion from
 * that seed and the time. The slot functions need no seed: they turn an index, a count and a
 * rotation counted in slots into angles, offsets and hits. Many results are compared exactly, so
 * even reordering a floating-point expression can fail a test.
 */
#include "core/orb/OrbLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

} // namespace

TEST(OrbLayoutTest, SeedIsFnv1aOfTheUtf8Bytes)
{
    EXPECT_EQ(OrbLayout::seed(""), 0xcbf29ce484222325ULL);
    // Published FNV-1a 64 test vectors.
    EXPECT_EQ(OrbLayout::seed("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(OrbLayout::seed("foobar"), 0x85944171f73967e8ULL);
    EXPECT_EQ(OrbLayout::seed("com.apple.Safari"), 0x5741c84127298336ULL);
    EXPECT_EQ(OrbLayout::seed("com.apple.mail"), 0x05109cf9de469cd9ULL);
    EXPECT_EQ(OrbLayout::seed("org.gnome.Nautilus"), 0x68166806181cbd86ULL);
    EXPECT_NE(OrbLayout::seed("com.apple.safari"), OrbLayout::seed("com.apple.Safari"));
    // Bytes above 0x7f go in unsigned: "é" is C3 A9.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // FNV-1a xors the byte in first and multiplies afterwards. A sign-extended char would turn C3
    // into FFFFFFFFFFFFFFC3 and give another hash.
    for (unsigned b : { 0xC3u, 0xA9u })
        h = (h ^ b) * 0x100000001b3ULL;
    EXPECT_EQ(OrbLayout::seed("\xC3\xA9"), h);
}

TEST(OrbLayoutTest, WaveMixesWithSplitMix64)
{
    // With seed 0, wave 0 mixes the first golden-ratio increment, which is SplitMix64's
    // first output from state 0: 0xe220a8397b1dcdaf, so lo = 0xcdaf and hi = 0x7b1d.
    const double lo = 0xcdaf;
    const double hi = 0x7b1d;
    // At time 0 the frequency term vanishes, so this checks the phase from hi alone.
    EXPECT_EQ(OrbLayout::wave(0, 0, 0), std::sin(hi / 65535 * 2 * kPi));
    const double t = 2.75;
    // lo sets the frequency, between 0.17 and 0.67 turns per unit of time. Here 52655 / 65535 *
    // 0.5 + 0.17 is about 0.572. The grouping of the products matters because the comparison is
    // exact.
    EXPECT_EQ(OrbLayout::wave(0, 0, t), std::sin(t * ((lo / 65535 * 0.5 + 0.17) * (2 * kPi)) + hi / 65535 * 2 * kPi));
}

// Frozen values: drift with the amplitude 4.06, waves 0 and 6.
TEST(OrbLayoutTest, GoldenDriftAndWaves)
{
    struct Case {
        const char* id;
        double time;
        double x, y, tilt, wave0, wave6;
    };
    const Case cases[] = {
        { "com.apple.Safari", 0, 0x1.7ae6a85c818cap-1, 0x1.9e7f2471a512cp+1, -0x1.4bd0ba4e4d528p-2, 0x1.0582287a5c53dp-2, -0x1.7b37b0597cf09p-5 },
        { "com.apple.Safari", 12.5, 0x1.1c7b232972948p+1, 0x1.8250f632655ap+1, 0x1.b963f1ba02de8p+2, 0x1.dc2e3649796ddp-1, 0x1.f87238d495909p-1 },
        { "com.apple.Safari", 3600.25, 0x1.30f7a06814fc5p-4, -0x1.c86672236b404p-3, 0x1.ec1dc1b314fe1p+0, -0x1.5e4d32812ac45p-1, 0x1.19359341c2da5p-2 },
        { "com.apple.mail", 0, -0x1.17b4b8931c0edp-2, -0x1.4329e8760fc49p+1, 0x1.191d888e305afp+0, -0x1.4f091b9b3d966p-3, 0x1.414652eba4fa3p-3 },
        { "com.apple.mail", 12.5, -0x1.1e5b179ae5b6ep+1, -0x1.621c39187445cp-1, 0x1.76129092577cdp+2, -0x1.e44fc2e48fe65p-1, 0x1.ab82ee5e1ad7dp-1 },
        { "com.apple.mail", 3600.25, -0x1.3cec617da75a3p-2, 0x1.7e1dc1301d731p-3, 0x1.bf55ea99716b9p+2, 0x1.8853fec617e5bp-2, 0x1.ff3d9e66387afp-1 },
        { "org.gnome.Nautilus", 0, 0x1.55ebec2ef258p-2, 0x1.78c378b88fb2ap+0, 0x1.87d429b0bf66bp+2, 0x1.8a183a4d884c8p-2, 0x1.bfcde680dabe8p-1 },
        { "org.gnome.Nautilus", 12.5, 0x1.a61406c10048p-2, 0x1.2ce8f6335726bp+1, -0x1.2db150059583ep+2, 0x1.b9fbe089da3c9p-1, -0x1.58caa498aadfep-1 },
        { "org.gnome.Nautilus", 3600.25, -0x1.d8219d8b7571ap+0, 0x1.db0377d6e8255p+1, 0x1.cd4fd623bcc32p+0, -0x1.36a06158619c5p-1, 0x1.079b55cb474afp-2 },
    };
    for (const auto& c : cases) {
        // The trace names the id and the time, since a failing hex value alone would not tell
        // which row it came from.
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.time));
        const auto seed = OrbLayout::seed(c.id);
        const auto d = OrbLayout::drift(seed, c.time, 4.06);
        EXPECT_EQ(d.x, c.x);
        EXPECT_EQ(d.y, c.y);
        EXPECT_EQ(d.tilt, c.tilt);
        EXPECT_EQ(OrbLayout::wave(seed, 0, c.time), c.wave0);
        EXPECT_EQ(OrbLayout::wave(seed, 6, c.time), c.wave6);
        // Bounds that follow from the weights summing to 1.95.
        EXPECT_LE(std::abs(d.x), 4.06);
        EXPECT_LE(std::abs(d.y), 1.2 * 4.06);
    }
}

TEST(OrbLayoutTest, DriftWithoutAmplitudeStillTilts)
{
    const auto seed = OrbLayout::seed("org.gnome.Nautilus");
    const auto d = OrbLayout::drift(seed, 12.5, 0);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    // Wave 6 drives the tilt, scaled to at most 7 either way and independent of the amplitude, so
    // an icon with no room to drift still rocks.
    EXPECT_EQ(d.tilt, 7 * OrbLayout::wave(seed, 6, 12.5));
    EXPECT_NE(d.tilt, 0);
}

TEST(OrbLayoutTest, WavesOfOneSeedDiffer)
{
    const auto seed = OrbLayout::seed("com.apple.mail");
    // Indices 0 to 6 must each mix to their own frequency and phase. If the index were lost in the
    // mixing, the waves of one icon would coincide.
    for (int k = 1; k < 7; ++k)
        EXPECT_NE(OrbLayout::wave(seed, 0, 5.5), OrbLayout::wave(seed, k, 5.5)) << k;
}

// com.apple.mail dives with a period of about 159.05 s; its crests fall at about 63.035 s
// (in front) and 222.081 s (behind).
TEST(OrbLayoutTest, GoldenDives)
{
    const auto seed = OrbLayout::seed("com.apple.mail");
    struct Case {
        double time;
        double amount;
        bool front;
    };
    // The crests lie one period apart, 63.035 + 159.046 = 222.081, and swap sides. The side is
    // reported even while the amount is 0: it has already turned to the front by 30 s, long before
    // the crest.
    const Case cases[] = {
        { 0, 0, false },
        { 30, 0, true },
        { 61.8, 0x1.22e79ed741e57p-1, true },
        { 62.3, 0x1.e6d5dc9c14246p-1, true },
        { 63.035, 1, true },
        { 63.6, 0x1.fa571cffc60edp-1, true },
        { 222.081, 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const auto d = OrbLayout::dive(seed, c.time);
        EXPECT_EQ(d.amount, c.amount);
        EXPECT_EQ(d.front, c.front);
    }
}

TEST(OrbLayoutTest, DiveLastsSecondsOncePerPeriod)
{
    const auto seed = OrbLayout::seed("com.apple.mail");
    double above = 0;
    double full = 0;
    const double dt = 0.001;
    // Samples one whole period in steps of a millisecond and adds up the time spent above 0 and at
    // exactly 1, so the position of the dive within the period does not matter.
    for (double t = 0; t < 159.04600595101854; t += dt) {
        const double a = OrbLayout::dive(seed, t).amount;
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 1);
        above += a > 0 ? dt : 0;
        full += a == 1 ? dt : 0;
    }
    // Between 2.7 s (period 120) and 5.4 s (240) above zero, a fifth of that at 1.
    EXPECT_GT(above, 2.7 * 159.05 / 120 - 0.05);
    // The dive's length scales with the period: 2.7 * 159.05 / 120 is about 3.58 s. A fifth of
    // that, about 0.72 s, is the plateau checked below.
    EXPECT_LT(above, 2.7 * 159.05 / 120 + 0.2);
    EXPECT_GT(full, 0.5);
    EXPECT_LT(full, 0.8);
}

TEST(OrbLayoutTest, DiveTreatsNegativeAndNonFiniteTimesAsZero)
{
    const auto seed = OrbLayout::seed("com.apple.Safari");
    const auto atZero = OrbLayout::dive(seed, 0);
    for (double t : { -0.0, -1.0, -1e300, -HUGE_VAL, std::nan("") }) {
        // Each of these must give the very result of time 0, side included, not merely some value
        // in range.
        const auto d = OrbLayout::dive(seed, t);
        EXPECT_EQ(d.amount, atZero.amount) << t;
        EXPECT_EQ(d.front, atZero.front) << t;
    }
    // Absurdly late times stay defined.
    const auto late = OrbLayout::dive(seed, 1e300);
    // Near 1e300 neighbouring doubles lie much further apart than a period, so no particular phase
    // can be expected, only an amount in range.
    EXPECT_TRUE(late.amount >= 0 && late.amount <= 1);
    EXPECT_EQ(OrbLayout::dive(seed, HUGE_VAL).amount, 0);
}

TEST(OrbLayoutTest, TopIndex)
{
    struct Case {
        int count;
        double rotation;
        std::optional<int> top;
    };
    // The rotation is rounded with halves going away from zero, then wrapped into 0 to count - 1.
    // So -0.5 becomes -1 and wraps to 4 on a ring of 5, and -5.4 becomes -5 and wraps to 3 on a
    // ring of 4. Without icons there is no top, while a non-finite rotation falls back to index 0.
    const Case cases[] = {
        { 0, 3, std::nullopt },
        { -2, 0, std::nullopt },
        { 5, -0.5, 4 },
        { 5, 2.5, 3 },
        { 3, 7.2, 1 },
        { 4, -4, 0 },
        { 4, -5.4, 3 },
        { 1, 123.7, 0 },
        { 4, 1e300, 0 },
        { 4, std::nan(""), 0 },
        { 4, -HUGE_VAL, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.rotation));
        EXPECT_EQ(OrbLayout::topIndex(c.count, c.rotation), c.top);
    }
}

TEST(OrbLayoutTest, NearestRotation)
{
    EXPECT_EQ(OrbLayout::nearestRotation(0, 4, 3.9), 4.0);
    EXPECT_EQ(OrbLayout::nearestRotation(2, 4, 0), 2.0);
    // 0 and 4 both show icon 0 and are equally far from 2; the tie goes to the larger rotation.
    EXPECT_EQ(OrbLayout::nearestRotation(0, 4, 2), 4.0);
    EXPECT_EQ(OrbLayout::nearestRotation(1, 4, -7), -7.0); // -7 is 1 modulo 4
    // From 0.5, going back to -1 is 1.5 slots and going on to 3 is 2.5, so the result may be
    // negative.
    EXPECT_EQ(OrbLayout::nearestRotation(3, 4, 0.5), -1.0);
    // With no icons the current rotation comes back unchanged, which also avoids a division by the
    // count.
    EXPECT_EQ(OrbLayout::nearestRotation(9, 0, 1.25), 1.25);
}

TEST(OrbLayoutTest, AnglesOffsetsAndProminence)
{
    // Angles start at the top, -pi/2, and grow clockwise on screen because y points down. A count
    // of 0 must give the top too instead of dividing by zero.
    EXPECT_EQ(OrbLayout::angle(0, 0, 5), -kPi / 2);
    EXPECT_EQ(OrbLayout::angle(2, 4, 0), kPi / 2);
    // angle has no single-icon rule, the slot rule does.
    EXPECT_EQ(OrbLayout::angle(0, 1, 0.25), -0.25 * 2 * kPi - kPi / 2);
    EXPECT_EQ(OrbLayout::slotAngle(0, 1, 0.25), -kPi / 2);
    // A growing rotation brings icon i + 1 toward the top.
    EXPECT_EQ(OrbLayout::slotAngle(1, 4, 1), -kPi / 2);
    const auto top = OrbLayout::offset(0, 1, 0.7, 38);
    EXPECT_NEAR(top.x, 0, 1e-12);
    // The sine of -pi/2 is exactly -1 in doubles, but the cosine is a tiny non-zero number, hence
    // the tolerance on x only.
    EXPECT_EQ(top.y, -38);
    const auto right = OrbLayout::offset(1, 4, 0, 10);
    EXPECT_EQ(right.x, 10);
    EXPECT_NEAR(right.y, 0, 1e-12);
    EXPECT_EQ(OrbLayout::prominence(-kPi / 2), 1);
    EXPECT_NEAR(OrbLayout::prominence(kPi / 2), 0, 1e-15);
    EXPECT_EQ(OrbLayout::snapped(-2.5), -3);
    EXPECT_EQ(OrbLayout::snapped(2.5), 3);
    EXPECT_EQ(OrbLayout::rotationDelta(30, 12), 2.5);
}

TEST(OrbLayoutTest, HitPicksTheNearestSlotWithinTheIconRadius)
{
    // Single icon: the top slot, whatever the rotation.
    EXPECT_EQ(OrbLayout::hit({ 0, -38 }, 1, 0.6, 38, 17), 0);
    EXPECT_EQ(OrbLayout::hit({ 0, 38 }, 1, 0.6, 38, 17), std::nullopt);
    // Four slots: top, right, bottom, left.
    EXPECT_EQ(OrbLayout::hit({ 30, 5 }, 4, 0, 38, 17), 1);
    // The centre is 38 from each slot, beyond the icon radius of 17.
    EXPECT_EQ(OrbLayout::hit({ 0, 0 }, 4, 0, 38, 17), std::nullopt);
    EXPECT_EQ(OrbLayout::hit({ 0, 0 }, 2, 0, 38, 40), 0); // top and bottom equally near: lower index
    EXPECT_EQ(OrbLayout::hit({ 0, -38 }, 0, 0, 38, 17), std::nullopt);
    // Within the radius exactly counts.
    EXPECT_EQ(OrbLayout::hit({ 0, -21 }, 1, 0, 38, 17), 0);
}
