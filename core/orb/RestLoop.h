#pragma once

#include "core/orb/OrbPhysics.h"
#include "core/support/ThreadChecker.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// The orb's motion while its simulation sleeps: 8 seconds of future motion recorded on a
// copy of the physics (dives off, so nothing happens that would not repeat), shaped into a
// 2-second lead-in and a seamless 6-second loop per icon, and played back by time.
//
// One instance is kept and recorded into again at every rest: its storage (the physics
// copy, the tracks and the loops) is reused, so coming to rest allocates nothing once the
// number of icons has been seen. Main thread only (checked in debug builds); no failure path.
class RestLoop final {
public:
    static constexpr int kRate = 30;                 // recorded steps per second
    static constexpr int kSteps = 241;               // 8 s and one step
    static constexpr int kLeadFrames = 61;           // f[0] ... f[60]: 2 s
    static constexpr int kLoopFrames = 181;          // f[60] ... f[179], 60 blends, f[60]: 6 s
    static constexpr int kBlendFrames = 60;
    static constexpr double kStep = 1.0 / kRate;
    static constexpr double kLeadSeconds = 2;
    static constexpr double kLoopSeconds = 6;

    template <typename Frame>
    struct Cycle {
        std::vector<Frame> lead;
        std::vector<Frame> loop;
    };

    // Shapes a recorded track (more than 180 frames) into its lead-in and its loop, whose
    // last frame equals its first. `blend(a, b, w)` mixes two frames with weight w on b.
    template <typename Frame, typename Blend>
    [[nodiscard]] static Cycle<Frame> cycle(std::span<const Frame> frames, Blend blend)
    {
        Cycle<Frame> c;
        c.lead.resize(kLeadFrames);
        c.loop.resize(kLoopFrames);
        cycleInto(frames, blend, std::span<Frame>(c.lead), std::span<Frame>(c.loop));
        return c;
    }

    template <typename Frame, typename Blend>
    static void cycleInto(std::span<const Frame> f, Blend blend, std::span<Frame> lead, std::span<Frame> loop)
    {
        for (int i = 0; i < kLeadFrames; ++i)
            lead[static_cast<std::size_t>(i)] = f[static_cast<std::size_t>(i)];
        for (int i = 0; i < 120; ++i)
            loop[static_cast<std::size_t>(i)] = f[static_cast<std::size_t>(60 + i)];
        for (int j = 0; j < kBlendFrames; ++j)
            loop[static_cast<std::size_t>(120 + j)] = blend(f[static_cast<std::size_t>(180 + j)],
                                                           f[static_cast<std::size_t>(j)], double(j) / kBlendFrames);
        loop[kLoopFrames - 1] = f[60];
    }

    // The blend of two bodies: positions, tilts and depth mixed with weight w on `b`,
    // velocities taken from `b`.
    [[nodiscard]] static OrbPhysics::Body blend(const OrbPhysics::Body& a, const OrbPhysics::Body& b, double w);

    // Records 241 steps of 1/30 s on a copy of `physics` with dives off and the given
    // agitation, then shapes every track. The first frame is one step after the stop.
    void record(const OrbPhysics& physics, double agitation);

    // Number of recorded tracks (the bodies at the last record).
    [[nodiscard]] std::size_t trackCount() const { return m_tracks; }
    // The copy's swirl after the last step.
    [[nodiscard]] double swirl() const { return m_swirl; }
    [[nodiscard]] std::span<const OrbPhysics::Body> track(std::size_t index) const;
    [[nodiscard]] std::span<const OrbPhysics::Body> lead(std::size_t index) const;
    [[nodiscard]] std::span<const OrbPhysics::Body> loop(std::size_t index) const;

    // The body of track `index` shown `elapsed` seconds after the loop started: the lead
    // once, then the loop for ever, keyframes joined linearly. Velocities are those of the
    // earlier keyframe. Negative or non-finite times show the lead's first frame.
    [[nodiscard]] OrbPhysics::Body at(std::size_t index, double elapsed) const;

    // Bytes held by the recording's storage.
    [[nodiscard]] std::size_t memoryBytes() const;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::optional<OrbPhysics> m_copy;
    std::vector<OrbPhysics::Body> m_frames; // kSteps per track
    std::vector<OrbPhysics::Body> m_cycles; // kLeadFrames + kLoopFrames per track
    std::size_t m_tracks = 0;
    double m_swirl = 0;
};
