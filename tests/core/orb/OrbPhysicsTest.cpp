/*
 * Drives the ring simulation through its public calls and checks the state after each. Icons get
 * bodies from setIcons, scroll and turnTo set the ring moving, and step advances the clock, the
 * ring, the bodies and the water together. One recorded run is compared bit for bit; the other
 * tests isolate single rules such as the spin limit, collisions, the hub, the rim and input
 * checks. The simulation is a plain value that can be copied and compared, so "nothing changed" is
 * tested by comparing with a copy taken earlier.
 */
#include "core/orb/OrbPhysics.h"

#include "core/orb/OrbLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFrame = 1.0 / 60;

// The orb's own configuration.
OrbPhysics makeOrb()
{
    // Ring radius 38, icon radius 17, and 44 as the farthest a body's centre may be from the
    // middle. The constructor sets no hub, so tests that want none build the object directly.
    OrbPhysics p(38, 17, 44);
    p.setHubRadius(OrbLayout::hubRadius);
    return p;
}

// Distance from the orb's centre in the plane of the screen; depth is left out because the rim and
// hub limits apply to x and y.
double distance(const OrbPhysics::Body& b)
{
    return std::sqrt(b.x * b.x + b.y * b.y);
}

void steps(OrbPhysics& p, int count, double dt)
{
    for (int i = 0; i < count; ++i)
        p.step(dt);
}

bool allFinite(const OrbPhysics& p)
{
    // Covers the ring's values and the nine numbers of each body. One NaN in a position or
    // velocity would spread through later steps, so checking at the end of a long run is enough to
    // catch it.
    bool finite = std::isfinite(p.rotation()) && std::isfinite(p.spin()) && std::isfinite(p.time())
        && std::isfinite(p.waterTilt()) && std::isfinite(p.waterAngle()) && std::isfinite(p.swirl());
    for (const auto& b : p.bodies())
        for (double v : { b.x, b.y, b.vx, b.vy, b.tilt, b.z, b.vz, b.tiltX, b.tiltY })
            finite = finite && std::isfinite(v);
    return finite;
}

const std::vector<std::string> kFour { "com.apple.Safari", "com.apple.mail", "org.gnome.Nautilus",
                                       "com.tinyspeck.slackmacgap" };
// The same four ids with a new one inserted at index 1, so setIcons has to move existing bodies to
// new indices as well as create one.
const std::vector<std::string> kFive { "com.apple.Safari", "org.mozilla.firefox", "com.apple.mail",
                                       "org.gnome.Nautilus", "com.tinyspeck.slackmacgap" };

// ---- Recorded trajectory -------------------------------------------------------------
//
// Frozen from this implementation after checking it against an independent
// re-implementation of the rules in another language (bit-identical). The script starts
// 4.5 s before a crest of com.apple.mail's dive, so the recording crosses a dive through
// the hub, scrolls, a new icon, a turn, and a removal. Compared exactly: any change to the
// arithmetic or the order of the updates shows here.

struct Checkpoint {
    char tag;
    double values[6];
};

// index is the position in bodies() at that checkpoint, not a fixed icon: row 1 is the second id
// of kFour at B, the inserted one at C and com.apple.Safari at E.
struct BodyRow {
    char tag;
    int index;
    double values[9];
};

// rotation, spin, target (NAN when unset), time, waterTilt, waterAngle
const Checkpoint kCheckpoints[] = {
    { 'S', { 0x0p+0, 0x0p+0, 0x0p+0, 0x1.d4p+5, 0x0p+0, 0x0p+0 } },
    { 'A', { 0x0p+0, 0x0p+0, 0x0p+0, 0x1.d9ffffffffffap+5, 0x1.2006df9f23a33p-9, 0x1.147ae147ae14ap-3 } },
    { 'B', { 0x1.b214b0be99bfdp-5, -0x1.26619dd885922p-4, 0x0p+0, 0x1.e1ffffffffff2p+5, -0x1.ca348f2acbf7ep-6, 0x1.ff7a0b4392f82p-3 } },
    { 'C', { 0x1.955e8e403d5ddp-7, -0x1.542365158f813p-6, 0x0p+0, 0x1.e9fffffffffefp+5, -0x1.04c4d95b026c8p-5, 0x1.035c04ba46b24p-1 } },
    { 'D', { -0x1.fb86e9bbdd5fdp+0, -0x1.083285fe31a7ep-5, -0x1p+1, 0x1.00fffffffffecp+6, 0x1.67e8ed21da30dp-6, 0x1.fb817344c6c19p+1 } },
    { 'E', { -0x1p+1, 0x0p+0, -0x1p+1, 0x1.08fffffffffe4p+6, 0x1.168e3547cbe1ep-8, 0x1.18434ea7f4d35p+2 } },
};
// x, y, vx, vy, tilt, z, vz, tiltX, tiltY
const BodyRow kBodies[] = {
    { 'S', 0, { 0x1.4f54d5ca82d48p-49, -0x1.3p+5, 0x0p+0, -0x1.ep+4, 0x0p+0, 0x1p-1, 0x0p+0, 0x0p+0, 0x0p+0 } },
    { 'S', 1, { 0x1.3p+5, 0x0p+0, 0x0p+0, -0x1.ep+4, 0x0p+0, 0x1p-1, 0x0p+0, 0x0p+0, 0x0p+0 } },
    { 'S', 2, { 0x1.4f54d5ca82d48p-49, 0x1.3p+5, 0x0p+0, -0x1.ep+4, 0x0p+0, 0x1p-1, 0x0p+0, 0x0p+0, 0x0p+0 } },
    { 'S', 3, { -0x1.3p+5, 0x1.4f54d5ca82d48p-48, 0x0p+0, -0x1.ep+4, 0x0p+0, 0x1p-1, 0x0p+0, 0x0p+0, 0x0p+0 } },
    { 'A', 0, { -0x1.2b1c6e737b898p+0, -0x1.20164120fdc27p+5, 0x1.7ef4d1d39bb7cp-1, 0x1.137881e273474p+2, -0x1.8fad8061febf8p+2, 0x1.ad76a5a51ff9p-1, -0x1.9d68d0785ce16p-3, -0x1.02bb31a1492aap+0, -0x1.4712a3240956ap+2 } },
    { 'A', 1, { 0x1.3096de44c173cp+5, 0x1.7a7475f3e8f62p-1, -0x1.1e18d5e8d1f82p+2, 0x1.246b819fea4fep+3, -0x1.a83d5f248ee52p+1, 0x1.16d1b665b73dp-1, -0x1.3dd8402f907f8p-5, 0x1.008a4337a3511p-1, -0x1.748c7afb17a13p-1 } },
    { 'A', 2, { -0x1.ed91d6a0525e8p-1, 0x1.35799e4810d42p+5, -0x1.cb9bf9b47715ap+2, -0x1.4b36d9b9dec2p+1, 0x1.6e792571f98dfp+2, 0x1.fe2b7d28293d7p-4, 0x1.6603b8af0bdbp-4, 0x1.c31c58677f8e4p+1, -0x1.08f38919bb33bp+1 } },
    { 'A', 3, { -0x1.3ca04ce8fad29p+5, 0x1.eaa07d5cadfa6p-3, 0x1.862a77ea841f6p-2, -0x1.dc358dab65726p+2, -0x1.0e97f7b2db5ddp+2, 0x1.1cb9daff0b5c5p-1, 0x1.316539dd6cb55p-3, 0x1.4660a0d0bf4efp+3, 0x1.8a8c726bb5eeap+1 } },
    { 'B', 0, { -0x1.be5400d7b6c16p+1, -0x1.22ff6197f5fc1p+5, 0x1.98447505ffebdp+2, -0x1.88f37e6916c83p+2, 0x1.36956e8d5737ep-1, 0x1.c7108c5cf8841p-1, 0x1.9a0defc8b89cap-6, -0x1.fa98a5e52349bp+2, 0x1.0074bfd6b008p+2 } },
    { 'B', 1, { 0x1.14d5c9432a8d2p+5, -0x1.3f907ec544284p+1, 0x1.7d22ef3e3c75fp+0, -0x1.bca524bee9fa4p+1, 0x1.beea34b1ac99cp+2, 0x1.ff0e410aa92p-2, 0x1.c753876e3552p-4, -0x1.59030271bfc3ap+2, 0x1.4e60f1898327ap-1 } },
    { 'B', 2, { 0x1.9612983a2c9ffp+1, 0x1.3273641891429p+5, 0x1.5a3b77522d97bp+2, -0x1.c70700249443ap-1, 0x1.7865c0d139542p+2, 0x1.1d36afc59ff68p-3, -0x1.4a75d2548156dp-5, -0x1.3d49aaa808359p+2, 0x1.2965caf2f4484p-4 } },
    { 'B', 3, { -0x1.11cd3ad070847p+5, 0x1.1c1dff44e38c1p+1, -0x1.30ca970bac074p-6, -0x1.399730560907bp-1, -0x1.fa90a63502183p-1, 0x1.a509d5a1719dbp-2, -0x1.c32b8b79529fbp-4, -0x1.2f6c56b47552bp+3, 0x1.61ac6d333a837p-3 } },
    { 'C', 0, { 0x1.8b06a21cdcbddp+0, -0x1.5fc891af04df5p+5, 0x1.4540fd381edeap+0, 0x1.883a476bb2e8fp-2, 0x1.a34a39e9cd7b2p+2, 0x1.8a2b92b4ca803p-1, 0x1.2107f68ea43cbp-3, 0x1.fc0106e25b0a4p+1, 0x1.81e6d245b7866p-3 } },
    { 'C', 1, { 0x1.4464b344c4038p+5, -0x1.e093c49819e0ap+3, 0x1.a0361a5f66fafp+2, -0x1.b56242eaa12e5p+0, 0x1.4e33eb6fb38f4p+1, 0x1.41f7d3dc7c6a3p-1, 0x1.d47c15cbe5d43p-4, -0x1.70dafa03d8cdcp+2, -0x1.0500e7bfcb8efp+2 } },
    { 'C', 2, { 0x1.bfb7afddea695p+4, 0x1.d350ffde74969p+4, 0x1.17bd11db7e699p+3, 0x1.e6b0122b0806ap+2, -0x1.1f8d84131009cp+2, 0x1.35e35bef74f18p-2, -0x1.dacb604c82001p-4, -0x1.180ff1445b439p+2, -0x1.425da47a817a2p+0 } },
    { 'C', 3, { -0x1.219012688d575p+4, 0x1.8f446d33cc9cdp+4, -0x1.b4dbacc5a4a4dp+3, -0x1.350ae0d4d5b12p+2, -0x1.3756ca9760156p+1, 0x1.29c5a5b126b33p-2, 0x1.12c9c9b467aabp-3, 0x1.bd785e4c81b7dp+2, 0x1.9db2f7265f5e8p-2 } },
    { 'C', 4, { -0x1.47b1867e07382p+5, -0x1.632c3ad6c2b08p+3, -0x1.6ce8f599df11bp+2, 0x1.0210410e91807p+2, 0x1.52d006120660cp+2, 0x1.37ddcabb435b7p-1, -0x1.3a2b1bea25f7fp-3, 0x1.1d52097281905p+3, -0x1.dbebc16b18118p+2 } },
    { 'D', 0, { 0x1.d2769ec2d4b9p+4, 0x1.d7441e8eca76ap+4, -0x1.268ba90cbe088p+4, -0x1.2e33e86bd928dp+4, -0x1.028145236ba05p+3, 0x1.b23597f3743f4p-3, -0x1.522e43864d319p-3, 0x1.67ef343d2e29p+1, -0x1.23c185275beecp+2 } },
    { 'D', 1, { -0x1.5ef329a567dc7p+4, 0x1.eaefcf4e0062cp+4, -0x1.b0d4606df6433p+3, -0x1.5271a431a7638p+0, 0x1.8b70ce6b0a441p+2, 0x1.2dafc2b62a5aap-2, -0x1.f0b5be5f70ffbp-5, -0x1.44c99bf0f477bp+1, -0x1.98c6a35a2030ap+1 } },
    { 'D', 2, { 0x1.18b7cf49493e5p+3, 0x1.00be0e9b79fe7p+1, -0x1.2844b123ee1b5p+5, -0x1.8996ad3380c21p+3, -0x1.0efd0a57ad1cdp+3, 0x1p+0, 0x1.c20f2ef3eb548p-37, -0x1.5913e301b1f03p+1, 0x1.1aeb3271ea9a3p+2 } },
    { 'D', 3, { -0x1.6ab8d35b45bfcp+0, -0x1.43b957d02865bp+5, -0x1.5e797306d5988p-2, 0x1.97ed33be1c719p+0, 0x1.c9d2bb026241fp+1, 0x1.c0c20d3fd36e8p-1, -0x1.5246de70ea58fp-2, 0x1.feb329cd7f04p-7, 0x1.6c4245856af8cp+0 } },
    { 'D', 4, { 0x1.4452a3fe41d18p+5, -0x1.9296837615e9fp+3, -0x1.208990539a48bp+2, 0x1.01c9b68e2fc45p+3, 0x1.ed1dff900510ap-1, 0x1.4c184180ba1dcp-1, 0x1.152f6e71f3e11p-3, -0x1.f69627a1062ebp+2, -0x1.9d611ddd0dc0dp+2 } },
    { 'E', 0, { 0x1.ab3d30f397934p+0, -0x1.2398142443b0dp+5, -0x1.53e6c1c3fe002p+2, -0x1.f4d8214e9a868p+2, 0x1.36b6962a377f1p+0, 0x1.c834d37d02b63p-1, -0x1.0a6f3e62cf40dp-6, -0x1.496db41666116p+0, 0x1.7921e632b5e94p+1 } },
    { 'E', 1, { -0x1.d8e8cd2e95f97p+0, 0x1.479aaabb6e761p+5, 0x1.c248520fac15fp-1, -0x1.80cee7029a1fep+2, 0x1.0eb684d4599fep+2, 0x1.0925896d54d54p-4, 0x1.796300bec5758p-5, 0x1.7e187631004afp+0, -0x1.1a08c45e94b67p+1 } },
};

// Compares the ring's values and then every body with the rows recorded under the tag. A tag with
// no body rows still fails if the simulation has bodies, because the row count is checked at the
// end.
void expectMatches(char tag, const OrbPhysics& p)
{
    SCOPED_TRACE(std::string("checkpoint ") + tag);
    for (const auto& c : kCheckpoints) {
        if (c.tag != tag)
            continue;
        EXPECT_EQ(p.rotation(), c.values[0]);
        EXPECT_EQ(p.spin(), c.values[1]);
        // NaN stands for "no target" in the table. It needs its own branch because NaN never
        // compares equal, not even to itself.
        if (std::isnan(c.values[2]))
            EXPECT_EQ(p.target(), std::nullopt);
        else
            EXPECT_EQ(p.target(), c.values[2]);
        EXPECT_EQ(p.time(), c.values[3]);
        EXPECT_EQ(p.waterTilt(), c.values[4]);
        EXPECT_EQ(p.waterAngle(), c.values[5]);
    }
    size_t rows = 0;
    for (const auto& row : kBodies) {
        if (row.tag != tag)
            continue;
        ++rows;
        SCOPED_TRACE("body " + std::to_string(row.index));
        // A failed ASSERT leaves only this function, before the index below could run past the end
        // of the bodies.
        ASSERT_LT(static_cast<size_t>(row.index), p.bodies().size());
        const auto& b = p.bodies()[static_cast<size_t>(row.index)];
        const double got[] = { b.x, b.y, b.vx, b.vy, b.tilt, b.z, b.vz, b.tiltX, b.tiltY };
        const char* names[] = { "x", "y", "vx", "vy", "tilt", "z", "vz", "tiltX", "tiltY" };
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(got[k], row.values[k]) << names[k];
    }
    // Catches bodies that have no recorded row, which the loop above would pass over.
    EXPECT_EQ(rows, p.bodies().size());
}

} // namespace

TEST(OrbPhysicsTest, RecordedTrajectory)
{
    OrbPhysics p = makeOrb();
    // The clock is set before the icons arrive, and the dives depend on it. The script then
    // reaches 59.25 at A, 60.25 at B, 61.25 at C, 64.25 at D and 66.25 at E, so the crest near
    // 63.035 s falls between C and D.
    p.start(58.5);
    p.setIcons(kFour);
    expectMatches('S', p);
    steps(p, 45, kFrame);
    expectMatches('A', p);
    p.scroll({ 6.5, -14.0 }, { 12.0, -20.0 });
    steps(p, 20, kFrame);
    p.scroll({ 0.0, -30.0 }, { -5.0, 40.0 });
    steps(p, 40, kFrame);
    expectMatches('B', p);
    p.setAgitation(1.0);
    p.setIcons(kFive);
    // Five long steps followed by short ones: the result depends on how time is cut up, so the
    // step sizes belong to the recording as much as the calls do.
    steps(p, 5, 0.1);
    steps(p, 30, kFrame);
    expectMatches('C', p);
    // The rotation is about 0.01 here, so slot 3 of 5 is reached backwards and the recorded target
    // at D is -2.
    p.turnTo(3);
    p.setAgitation(0.45);
    steps(p, 90, 1.0 / 30);
    // Shortly after the crest com.apple.mail, at index 2, has depth 1 and lies about 9 from the
    // centre, well inside the hub.
    expectMatches('D', p);
    // Drops three icons and swaps the order of the remaining two, whose bodies must follow their
    // ids.
    p.setIcons({ "org.mozilla.firefox", "com.apple.Safari" });
    p.setAgitation(0.16);
    steps(p, 120, kFrame);
    expectMatches('E', p);
}

TEST(OrbPhysicsTest, CopiesAreIndependentAndReplayIdentically)
{
    OrbPhysics a = makeOrb();
    a.setIcons(kFour);
    steps(a, 10, kFrame);
    OrbPhysics b = a;
    a.scroll({ 3, 4 }, { 0, 0 });
    // A scroll changes the state at once, before any step, and must not reach the copy.
    EXPECT_FALSE(a == b);
    b.scroll({ 3, 4 }, { 0, 0 });
    steps(a, 50, kFrame);
    steps(b, 50, kFrame);
    EXPECT_TRUE(a == b);
}

TEST(OrbPhysicsTest, NonPositiveOrNonFiniteStepChangesNothing)
{
    OrbPhysics p = makeOrb();
    p.setIcons(kFour);
    // Sets the ring in motion first. On a ring at rest, a step that wrongly did some work could go
    // unnoticed.
    p.scroll({ 10, 0 }, { 0, 30 });
    steps(p, 3, kFrame);
    const OrbPhysics before = p;
    for (double dt : { 0.0, -0.0, -kFrame, std::nan(""), HUGE_VAL, -HUGE_VAL }) {
        p.step(dt);
        // The same object goes through all the values, so a change made by one of them also shows
        // in the comparisons after it.
        EXPECT_TRUE(p == before) << dt;
    }
}

TEST(OrbPhysicsTest, EmptyRingStillTurnsTheWater)
{
    OrbPhysics p = makeOrb();
    EXPECT_EQ(p.swirl(), 0.18);
    EXPECT_EQ(p.target(), std::nullopt);
    p.step(0.05);
    EXPECT_EQ(p.time(), 0.05);
    // 0.18 is the idle swirl, in angle per second; with no spin the water turns by just that much.
    EXPECT_EQ(p.waterAngle(), 0.18 * 0.05);
    // quiet starts at 10, so the first step sets the target.
    EXPECT_EQ(p.target(), 0.0);
    EXPECT_NE(p.waterTilt(), 0); // the tilt follows its slow sines
    EXPECT_EQ(p.swirl(), 0.18);
    // Even a radius covering the whole orb finds nothing when there are no bodies.
    EXPECT_EQ(p.hit({ 0, 0 }, 1000), std::nullopt);
    // A scroll on an empty ring still drives the spin, clamped and then settled.
    p.scroll({ 0, 500 }, { 30, 0 });
    p.step(0.1);
    EXPECT_NE(p.rotation(), 0);
    // The spin is limited to 3 slots per second, so a step of 0.1 s moves the ring by 0.3 at most,
    // however large the scroll.
    EXPECT_LE(std::abs(p.rotation()), 3 * 0.1);
    steps(p, 600, kFrame);
    EXPECT_EQ(p.rotation(), std::round(p.rotation()));
    EXPECT_EQ(p.spin(), 0);
    EXPECT_TRUE(allFinite(p));
}

TEST(OrbPhysicsTest, SingleIconHomeIsTheTopWhateverTheRotation)
{
    OrbPhysics p = makeOrb();
    p.setIcons({ "com.apple.mail" });
    EXPECT_NEAR(p.bodies()[0].x, 0, 1e-12);
    EXPECT_EQ(p.bodies()[0].y, -38);
    p.scroll({ 0, 600 }, { 30, 0 });
    steps(p, 30, kFrame);
    // Makes sure the ring has really turned; otherwise the checks of the home position would prove
    // nothing about the rotation.
    ASSERT_GT(std::abs(p.rotation()), 0.2);
    const auto home = p.home(0, 1, 0);
    EXPECT_NEAR(home.x, 0, 1e-12);
    EXPECT_EQ(home.y, -38);
    // Dives off (the hub is gone): the body stays near the top, within its drift.
    p.setHubRadius(0);
    steps(p, 600, kFrame);
    EXPECT_NEAR(p.bodies()[0].x, 0, 8);
    EXPECT_NEAR(p.bodies()[0].y, -38, 8);
}

TEST(OrbPhysicsTest, SetIconsKeepsBodiesByIdentifier)
{
    OrbPhysics p = makeOrb();
    p.setIcons(kFour);
    steps(p, 40, kFrame);
    // auto makes a copy here. A reference into the simulation would change along with the calls
    // below.
    const auto before = p.bodies();

    p.setIcons(kFour);
    EXPECT_EQ(p.bodies(), before);

    // A pure reordering: each body goes to the new index of its id with its position, velocity and
    // tilts untouched.
    p.setIcons({ kFour[2], kFour[0], kFour[3], kFour[1] });
    EXPECT_EQ(p.bodies()[0], before[2]);
    EXPECT_EQ(p.bodies()[1], before[0]);
    EXPECT_EQ(p.bodies()[2], before[3]);
    EXPECT_EQ(p.bodies()[3], before[1]);

    // A new id among known ones spawns just above the hub, shooting up.
    p.setIcons({ kFour[2], kFour[0], "org.mozilla.firefox", kFour[3], kFour[1] });
    const OrbPhysics::Body spawned = p.bodies()[2];
    // In order: x, y, vx, vy, tilt, z, vz, tiltX, tiltY. It starts 34 above the centre, moving up
    // at 30, at depth 0.5, level with the hub.
    EXPECT_EQ(spawned, (OrbPhysics::Body { 0, -34, 0, -30, 0, 0.5, 0, 0, 0 }));
    EXPECT_EQ(p.bodies()[4], before[1]);

    // Without a hub it spawns at the centre.
    OrbPhysics flat(38, 17, 44);
    // The ring must already hold an icon before "b" arrives, because icons added to an empty ring
    // go straight to their slots instead of spawning.
    flat.setIcons({ "a" });
    flat.setIcons({ "a", "b" });
    EXPECT_EQ(flat.bodies()[1], (OrbPhysics::Body { 0, 0, 0, -30, 0, 0.5, 0, 0, 0 }));
}

TEST(OrbPhysicsTest, FirstIconsArePlacedOnTheirSlots)
{
    OrbPhysics p = makeOrb();
    p.setIcons(kFour);
    ASSERT_EQ(p.bodies().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& b = p.bodies()[static_cast<size_t>(i)];
        // Written in the same order of operations as the simulation, since the positions are
        // compared exactly. Icon 0 gets -pi/2, the top, and icon 1 gets 0, the right.
        const double a = (i - 0.0) * (2 * kPi) / 4 - kPi / 2;
        EXPECT_EQ(b.x, 38 * std::cos(a));
        EXPECT_EQ(b.y, 38 * std::sin(a));
        EXPECT_EQ(b.vy, -30); // velocities are left alone
        EXPECT_EQ(b.z, 0.5);
    }
    EXPECT_EQ(p.target(), 0.0); // the ring is still: settle on the current slot

    // Emptied and refilled: placed on the slots again, at the current rotation.
    p.turnTo(1);
    steps(p, 600, kFrame);
    // The ring has to rest exactly on slot 1, because the placement after refilling depends on it:
    // icon 1 then has angle (1 - 1) * pi - pi/2, the top.
    ASSERT_EQ(p.rotation(), 1);
    p.setIcons({});
    p.setIcons({ "x", "y" });
    EXPECT_NEAR(p.bodies()[1].x, 0, 1e-12);
    EXPECT_EQ(p.bodies()[1].y, -38);
}

TEST(OrbPhysicsTest, TurnToTakesTheShortestWay)
{
    OrbPhysics empty = makeOrb();
    const OrbPhysics before = empty;
    empty.turnTo(2);
    // With no icons there is no slot to turn to, so the call must leave the whole state alone.
    EXPECT_TRUE(empty == before);

    OrbPhysics p = makeOrb();
    p.setIcons(kFive);
    p.turnTo(4); // 4 is one slot back from 0 on a ring of 5
    EXPECT_EQ(p.target(), -1.0);
    EXPECT_EQ(p.spin(), 0);
    p.turnTo(0);
    EXPECT_EQ(p.target(), 0.0);
    steps(p, 10, kFrame);
    p.turnTo(3);
    const double r = p.rotation();
    // The rotation is still near 0, so the way to 3 is about 3 slots, more than half of 5, and a
    // full turn is taken off: the target ends near -2. The expression keeps the fraction of r so
    // that it matches exactly.
    EXPECT_EQ(p.target(), r + std::fmod(3 - r, 5.0) - 5);
    // Settles exactly on the slot and holds it.
    steps(p, 300, kFrame);
    EXPECT_EQ(p.rotation(), -2);
    EXPECT_EQ(p.spin(), 0);
    EXPECT_EQ(OrbLayout::topIndex(5, p.rotation()), 3);
}

TEST(OrbPhysicsTest, SpinIsClampedBeforeItMovesTheRing)
{
    OrbPhysics p = makeOrb();
    p.setIcons(kFour);
    for (double dy : { 1e4, -1e4 }) {
        SCOPED_TRACE(dy);
        for (int i = 0; i < 120; ++i) {
            // Scrolls before each step, so the limit is tested against a steady push and not just
            // one burst.
            p.scroll({ 0, dy }, { 40, 0 });
            const double before = p.rotation();
            p.step(0.1);
            // The small allowance covers rounding in the subtraction, as the rotation grows with
            // each step.
            EXPECT_LE(std::abs(p.rotation() - before), 3 * 0.1 + 1e-12);
        }
    }
    EXPECT_TRUE(allFinite(p));
}

// Collisions run after the move; a step this short leaves the bodies where they were,
// so what moves them is the collision rule alone.
TEST(OrbPhysicsTest, CoincidentBodiesArePushedApartAlongX)
{
    // Must be above zero, since a step of 0 is ignored and would not run the collisions.
    constexpr double kTiny = 1e-300;
    OrbPhysics p(0, 17, 44); // ring of radius 0: both icons start at the centre
    p.setIcons({ "a", "b" });
    ASSERT_EQ(p.bodies()[0].x, p.bodies()[1].x);
    ASSERT_EQ(p.bodies()[0].y, p.bodies()[1].y);
    p.step(kTiny);
    const auto& a = p.bodies()[0];
    const auto& b = p.bodies()[1];
    // Their equal start velocity moves both by the same 30 * 1e-300 upward.
    EXPECT_EQ(a.y, b.y);
    EXPECT_LT(std::abs(a.y), 1e-290);
    EXPECT_LT(a.x, 0);
    // Two bodies at the same point have no direction between them, so the x axis is used and each
    // takes half of the push, the lower index going left.
    EXPECT_EQ(b.x, -a.x);
    // The first pass separates them to 2r - 1e-6, the next ones close the rest.
    EXPECT_NEAR(b.x - a.x, 34, 1e-9);
}

TEST(OrbPhysicsTest, HubPush)
{
    OrbPhysics p = makeOrb();
    // The push reaches out to the hub radius plus 0.9 of the icon radius, 16 + 15.3 = 31.3. It is
    // 70 at the centre and falls in a straight line to 0 there.
    const double lim = 16 + 0.9 * 17;
    EXPECT_EQ(p.hubPush(0, 0), (OrbPoint { 0, -70 }));
    // This close to the centre the outward direction is unreliable, so the push goes straight up,
    // while its strength still follows the distance.
    EXPECT_EQ(p.hubPush(0.0005, 0), (OrbPoint { 0, -70 * (1 - 0.0005 / lim) }));
    EXPECT_EQ(p.hubPush(lim, 0), (OrbPoint { 0, 0 }));
    const auto side = p.hubPush(-10, 0);
    // Ten left of the centre the strength is 70 * (1 - 10 / 31.3), about 47.6, and it points
    // further left.
    EXPECT_EQ(side.x, 70 * (1 - 10 / lim) * -10 / 10);
    EXPECT_EQ(side.y, 0);
    p.setHubRadius(0);
    EXPECT_EQ(p.hubPush(0, 0), (OrbPoint { 0, 0 }));
}

TEST(OrbPhysicsTest, IconAtTheCentreWithinTheBandIsPutAboveTheHub)
{
    OrbPhysics p(0, 17, 44);
    p.setHubRadius(16);
    p.setIcons({ "a" });
    p.step(1e-300);
    ASSERT_EQ(p.bodies().size(), 1u);
    EXPECT_EQ(p.bodies()[0].x, 0);
    // A body level with the hub may come no closer than 0.85 * 17 + 16 = 30.45. At the exact
    // centre it has no side to leave by, so it goes to the top.
    EXPECT_EQ(p.bodies()[0].y, -(0.85 * 17 + 16));
    EXPECT_EQ(p.bodies()[0].z, 0.5);
}

// com.apple.mail crests in front of the hub at about 63.035 s.
TEST(OrbPhysicsTest, DivingIconPassesThroughTheHub)
{
    // The second pass, with dives off, is the control: it shows that the dive is what lets the
    // icon in.
    for (bool dives : { true, false }) {
        SCOPED_TRACE(dives);
        OrbPhysics p = makeOrb();
        p.setDivesEnabled(dives);
        p.start(59);
        p.setIcons({ "com.apple.mail" });
        double nearest = 1e9;
        double depthThere = 0.5;
        // Six seconds from 59 s, which includes the crest near 63.035 s.
        for (int i = 0; i < 6 * 60; ++i) {
            p.step(kFrame);
            const auto& b = p.bodies()[0];
            EXPECT_LE(distance(b), 44 + 1e-12);
            if (distance(b) < nearest) {
                nearest = distance(b);
                depthThere = b.z;
            }
            // Inside the hub only when clear of its depth band.
            if (distance(b) < 0.85 * 17 + 16 - 1e-9) {
                // An icon may overlap the hub only when its depth is at least 0.2 in front of or
                // behind the hub's 0.5. The tiny margin in the condition leaves out icons resting
                // exactly on the boundary.
                EXPECT_GE(std::abs(b.z - 0.5), 0.2);
            }
        }
        if (dives) {
            EXPECT_LT(nearest, 10);
            EXPECT_GT(depthThere, 0.9); // this cycle dives in front
        } else {
            // Kept out by the hub, the icon stays near the 30.45 boundary or farther out.
            EXPECT_GT(nearest, 30);
        }
    }
}

TEST(OrbPhysicsTest, NoIconEndsAStepBeyondTheRim)
{
    OrbPhysics p = makeOrb();
    p.setIcons(kFive);
    for (int i = 0; i < 400; ++i) {
        const auto& b = p.bodies()[static_cast<size_t>(i % 5)];
        // Each scroll is huge and aimed at another body, with signs pointing outward from the
        // centre, to press the ring against the rim from changing places.
        p.scroll({ b.x >= 0 ? 8000.0 : -8000.0, b.y >= 0 ? 8000.0 : -8000.0 }, { b.x, b.y });
        p.step(i % 3 == 0 ? 0.1 : kFrame);
        for (const auto& body : p.bodies())
            EXPECT_LE(distance(body), 44 * (1 + 1e-15));
    }
    // The new limit is smaller than the ring radius of 38, and five icons cannot fit inside it
    // without overlapping. One step must still bring them all in, so the rim has the last word
    // over homes and collisions.
    p.setLimit(20);
    p.step(kFrame);
    for (const auto& body : p.bodies())
        EXPECT_LE(distance(body), 20 * (1 + 1e-15));
    EXPECT_TRUE(allFinite(p));
}

TEST(OrbPhysicsTest, ScrollTurnsTheRingAndSettlesAfterwards)
{
    OrbPhysics p = makeOrb();
    p.setIcons(kFour);
    p.step(kFrame);
    // The step sets a target, so the check after the scroll shows that scrolling clears it.
    ASSERT_TRUE(p.target().has_value());
    // Upward scroll on the right half: counter-clockwise on screen, a growing rotation
    // and the water turning the same way.
    p.scroll({ 0, -40 }, { 30, 0 });
    EXPECT_EQ(p.target(), std::nullopt);
    steps(p, 6, kFrame);
    EXPECT_GT(p.spin(), 0);
    EXPECT_GT(p.rotation(), 0);
    // The spin takes the swirl below its idle value of 0.18.
    EXPECT_LT(p.swirl(), 0.18);
    steps(p, 600, kFrame);
    // After ten quiet seconds the ring rests on a whole slot, with no leftover spin.
    EXPECT_EQ(p.rotation(), std::round(p.rotation()));
    EXPECT_EQ(p.spin(), 0);
}

TEST(OrbPhysicsTest, ScrollRejectsNonFiniteAndClampsHugeInput)
{
    OrbPhysics p = makeOrb();
    p.setIcons(kFour);
    steps(p, 5, kFrame);
    const OrbPhysics before = p;
    const double nan = std::nan("");
    struct Case {
        OrbPoint delta;
        OrbPoint at;
    };
    // A single bad coordinate, in the delta or in the point, rejects the whole scroll.
    const Case rejected[] = {
        { { nan, 0 }, { 0, 0 } },
        { { 0, HUGE_VAL }, { 0, 0 } },
        { { 1, 1 }, { -HUGE_VAL, 0 } },
        { { 1, 1 }, { 0, nan } },
    };
    for (const auto& c : rejected) {
        p.scroll(c.delta, c.at);
        EXPECT_TRUE(p == before);
    }

    OrbPhysics huge = before;
    OrbPhysics bounded = before;
    huge.scroll({ 1e308, -1e308 }, { 1e308, -5 });
    // Each coordinate is clamped by itself: the -5 is within bounds and passes unchanged while its
    // neighbour is cut.
    bounded.scroll({ OrbPhysics::maxScrollDelta, -OrbPhysics::maxScrollDelta }, { OrbPhysics::maxScrollPoint, -5 });
    EXPECT_TRUE(huge == bounded);

    // A flood of the largest scrolls between steps keeps everything finite.
    for (int i = 0; i < 2000; ++i) {
        // Many scrolls pile up before each step, so the accumulated push must stay finite too, not
        // just a single clamped scroll.
        for (int k = 0; k < 50; ++k)
            huge.scroll({ 1e308, 1e308 }, { -1e308, 1e308 });
        huge.step(i % 2 ? 0.1 : kFrame);
    }
    EXPECT_TRUE(allFinite(huge));
}

TEST(OrbPhysicsTest, HitFindsTheNearestBody)
{
    OrbPhysics p = makeOrb();
    p.setIcons({ "a", "b" }); // top (0, -38) and bottom (0, 38)
    EXPECT_EQ(p.hit({ 0, -30 }, 19.8), 0);
    EXPECT_EQ(p.hit({ 1, 30 }, 19.8), 1);
    // Both bodies are 38 away, beyond 19.8. With a reach of exactly 38 the next line finds one, so
    // the limit is inclusive.
    EXPECT_EQ(p.hit({ 0, 0 }, 19.8), std::nullopt);
    EXPECT_EQ(p.hit({ 0, 0 }, 38), 0); // equal distances: the lower index
}

TEST(OrbPhysicsTest, AgitationStaysWithinItsRange)
{
    OrbPhysics p = makeOrb();
    EXPECT_EQ(p.agitation(), 0.16);
    p.setAgitation(0.45);
    EXPECT_EQ(p.agitation(), 0.45);
    // Values outside 0 to 1 are clamped to the nearer end, not rejected.
    p.setAgitation(7);
    EXPECT_EQ(p.agitation(), 1);
    p.setAgitation(-1);
    EXPECT_EQ(p.agitation(), 0);
    p.setAgitation(std::nan(""));
    EXPECT_EQ(p.agitation(), 0);
}

TEST(OrbPhysicsTest, StartSetsTheClock)
{
    OrbPhysics p = makeOrb();
    p.start(1234.5);
    EXPECT_EQ(p.time(), 1234.5);
    p.start(std::nan(""));
    // A start time that is not a number is ignored and the clock keeps running from the last good
    // value.
    EXPECT_EQ(p.time(), 1234.5);
    p.step(0.5);
    EXPECT_EQ(p.time(), 1235.0);
}
