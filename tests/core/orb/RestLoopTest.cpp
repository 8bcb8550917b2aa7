/*
 * Checks the recording that replaces live physics while the orb is at rest: a lead that plays
 * once, then a loop that repeats without a jump. record steps a copy of the orb at 30 steps a
 * second and keeps a track for each icon. cycle cuts such a track into lead and loop, blending the
 * end of the loop into the frames before its start. at then looks up a place by the seconds since
 * playback began.
 */
#include "core/orb/RestLoop.h"

#include "core/orb/OrbLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds an orb whose clock begins at `start` and runs it for one second, so it is already in
// motion when a test records it.
OrbPhysics orb(int icons, double start = 0)
{
    OrbPhysics physics(38, 17, 44);
    physics.setHubRadius(OrbLayout::hubRadius);
    physics.start(start);
    std::vector<std::string> ids;
    for (int i = 0; i < icons; ++i)
        ids.push_back("org.example.app" + std::to_string(i));
    physics.setIcons(ids);
    for (int i = 0; i < 60; ++i)
        physics.step(1.0 / 60);
    return physics;
}

bool samePlace(const OrbPhysics::Body& a, const OrbPhysics::Body& b)
{
    // Exact equality of the placement fields alone, where Body's own == is used for a full
    // comparison.
    return a.x == b.x && a.y == b.y && a.z == b.z && a.tilt == b.tilt && a.tiltX == b.tiltX && a.tiltY == b.tiltY;
}

} // namespace

TEST(RestLoopTest, CycleMakesALeadAndALoopThatClosesOnItself)
{
    std::vector<double> frames(241);
    // Each frame holds its own index, so a result tells which frames it came from.
    for (int i = 0; i < 241; ++i)
        frames[static_cast<size_t>(i)] = i;
    const auto c = RestLoop::cycle<double>(frames, [](double a, double b, double w) { return b * w + a * (1 - w); });
    ASSERT_EQ(c.lead.size(), 61u);
    ASSERT_EQ(c.loop.size(), 181u);
    EXPECT_EQ(c.lead.front(), 0);
    EXPECT_EQ(c.lead.back(), 60);
    EXPECT_EQ(c.loop.front(), 60);
    EXPECT_EQ(c.loop[119], 179);
    EXPECT_EQ(c.loop[120], 180); // the blend starts exactly on the recording
    // Over the last 60 frames the weight moves from the recording to the frame 180 earlier.
    // Halfway, frames 210 and 30 count equally and give 120; at the end only frame 60 is left,
    // which is where the loop began.
    EXPECT_DOUBLE_EQ(c.loop[150], 210 * 0.5 + 30 * 0.5);
    EXPECT_NEAR(c.loop[179], 239 * (1.0 / 60) + 59 * (59.0 / 60), 1e-9); // nearly f[59]
    EXPECT_EQ(c.loop.back(), 60);
}

TEST(RestLoopTest, RecordingStartsOneStepAfterTheStopWithoutDives)
{
    // Start just before an icon's dive: the loop must not carry it.
    const std::uint64_t seed = OrbLayout::seed("org.example.app0");
    double diveAt = 0;
    // The seed comes from the id that orb gives its first icon, so this finds a dive which that
    // icon really makes. A diveAt still at 0 means none was found.
    for (double t = 0; t < 500; t += 0.1)
        if (OrbLayout::dive(seed, t).amount > 0.5) {
            diveAt = t;
            break;
        }
    ASSERT_GT(diveAt, 0);
    // With the second that orb runs, recording begins about two seconds before the dive.
    const OrbPhysics live = orb(4, diveAt - 3);

    RestLoop loop;
    loop.record(live, 0.16);
    ASSERT_EQ(loop.trackCount(), 4u);

    OrbPhysics calm = live;
    calm.setDivesEnabled(false);
    calm.setAgitation(0.16);
    OrbPhysics diving = live;
    diving.setAgitation(0.16);
    bool divingDiffers = false;
    for (int s = 0; s < RestLoop::kSteps; ++s) {
        calm.step(1.0 / 30);
        diving.step(1.0 / 30);
        for (size_t b = 0; b < 4; ++b) {
            // Bodies are compared exactly, so the recorder has to take the same steps of 1/30 with
            // the same settings. Entry 0 is the state after the first step, not the state at the
            // stop.
            ASSERT_EQ(loop.track(b)[static_cast<size_t>(s)], calm.bodies()[b]) << "step " << s << " body " << b;
            divingDiffers = divingDiffers || !(diving.bodies()[b] == calm.bodies()[b]);
        }
    }
    EXPECT_TRUE(divingDiffers); // the start time really was before a dive
    EXPECT_EQ(loop.swirl(), calm.swirl());
}

TEST(RestLoopTest, PlaybackRepeatsEverySixSecondsAfterTheLead)
{
    RestLoop loop;
    loop.record(orb(5), 0.16);
    for (size_t i = 0; i < loop.trackCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(samePlace(loop.loop(i).front(), loop.loop(i).back()));
        EXPECT_TRUE(samePlace(loop.lead(i).back(), loop.loop(i).front()));
        EXPECT_TRUE(samePlace(loop.at(i, 0), loop.track(i)[0]));
        // The lead lasts 2 seconds and the loop 6, so 2, 8 and 14 all fall on the first frame of
        // the loop.
        EXPECT_TRUE(samePlace(loop.at(i, 2), loop.at(i, 8)));
        EXPECT_TRUE(samePlace(loop.at(i, 8), loop.at(i, 14)));
        for (double t : { 2.5, 3.1, 7.9 }) {
            const auto a = loop.at(i, t);
            const auto b = loop.at(i, t + 6);
            EXPECT_NEAR(a.x, b.x, 1e-9);
            EXPECT_NEAR(a.y, b.y, 1e-9);
            EXPECT_NEAR(a.z, b.z, 1e-9);
        }
        // No jump at the seam: the last step before it is as small as any other.
        const auto beforeSeam = loop.at(i, 8 - 1.0 / 30);
        const auto atSeam = loop.at(i, 8);
        EXPECT_LT(std::hypot(atSeam.x - beforeSeam.x, atSeam.y - beforeSeam.y), 2.0);
        // Between keyframes the motion is joined linearly.
        const auto k0 = loop.lead(i)[3];
        const auto k1 = loop.lead(i)[4];
        // 3.5 / 30 seconds is halfway between keyframes 3 and 4.
        EXPECT_NEAR(loop.at(i, 3.5 / 30).x, (k0.x + k1.x) / 2, 1e-9);
        // Bad times show the first frame.
        EXPECT_TRUE(samePlace(loop.at(i, -4), loop.lead(i).front()));
        EXPECT_TRUE(samePlace(loop.at(i, std::numeric_limits<double>::quiet_NaN()), loop.lead(i).front()));
    }
}

TEST(RestLoopTest, RecordingAgainReusesItsStorage)
{
    RestLoop loop;
    const OrbPhysics live = orb(12);
    loop.record(live, 0.16);
    const auto* first = loop.track(0).data();
    // A real copy is needed, because recording again overwrites the storage that loop(11) refers
    // to.
    const auto copy = std::vector<OrbPhysics::Body>(loop.loop(11).begin(), loop.loop(11).end());
    loop.record(orb(3), 0.45);
    loop.record(live, 0.16);
    // The same address after 12, 3 and 12 icons shows that the smaller recording did not give up
    // the larger one's buffers.
    EXPECT_EQ(loop.track(0).data(), first);
    EXPECT_EQ(std::vector<OrbPhysics::Body>(loop.loop(11).begin(), loop.loop(11).end()), copy);
    // For each of the 12 icons there are 241 recorded frames plus 61 of lead and 181 of loop.
    EXPECT_GE(loop.memoryBytes(), 12u * (241 + 242) * sizeof(OrbPhysics::Body));
}

TEST(RestLoopTest, NoIconsRecordsNothingButTheSwirl)
{
    RestLoop loop;
    loop.record(OrbPhysics(38, 17, 44), 0.16);
    EXPECT_EQ(loop.trackCount(), 0u);
    EXPECT_DOUBLE_EQ(loop.swirl(), 0.18);
}
