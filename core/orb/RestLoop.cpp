/*
 * Records motion ahead of time and plays it back by the clock. `record` steps a copy of the
 * physics and fills two flat arrays, raw frames and shaped ones, each laid out track after track;
 * `at` reads the shaped ones alone. Indexes are not checked, so they must be below `trackCount`,
 * and the next `record` overwrites what earlier spans point at.
 */
#include "core/orb/RestLoop.h"

#include <cmath>

namespace {

// 61 + 181 = 242 frames per track, so the loop of track 2 starts at 2 * 242 + 61 = 545.
constexpr std::size_t kCycleFrames = RestLoop::kLeadFrames + RestLoop::kLoopFrames;

OrbPhysics::Body mixed(const OrbPhysics::Body& a, const OrbPhysics::Body& b, double w)
{
    // Starting from a copy of `a` is what keeps the earlier keyframe's velocities.
    OrbPhysics::Body r = a;
    r.x = a.x + (b.x - a.x) * w;
    r.y = a.y + (b.y - a.y) * w;
    r.tilt = a.tilt + (b.tilt - a.tilt) * w;
    r.z = a.z + (b.z - a.z) * w;
    r.tiltX = a.tiltX + (b.tiltX - a.tiltX) * w;
    r.tiltY = a.tiltY + (b.tiltY - a.tiltY) * w;
    return r;
}

OrbPhysics::Body sampled(std::span<const OrbPhysics::Body> keys, double position)
{
    const double last = static_cast<double>(keys.size() - 1);
    // Written as a negation so that NaN lands here too. `keys` must not be empty.
    if (!(position > 0))
        return keys.front();
    // The last key has no successor, so this keeps `i + 1` in range below. Position 2.25 mixes
    // keys 2 and 3 with weight 0.25.
    if (position >= last)
        return keys.back();
    const double whole = std::floor(position);
    const auto i = static_cast<std::size_t>(whole);
    return mixed(keys[i], keys[i + 1], position - whole);
}

} // namespace

// In `cycleInto`, `a` comes from frame 180 on and `b` from the start of the track. The loop's tail
// thus leaves f[180] at weight 0, is half f[210] and half f[30] midway, and arrives near f[59],
// just before the closing f[60].
OrbPhysics::Body RestLoop::blend(const OrbPhysics::Body& a, const OrbPhysics::Body& b, double w)
{
    OrbPhysics::Body r;
    r.x = b.x * w + a.x * (1 - w);
    r.y = b.y * w + a.y * (1 - w);
    r.tilt = b.tilt * w + a.tilt * (1 - w);
    r.z = b.z * w + a.z * (1 - w);
    r.tiltX = b.tiltX * w + a.tiltX * (1 - w);
    r.tiltY = b.tiltY * w + a.tiltY * (1 - w);
    r.vx = b.vx;
    r.vy = b.vy;
    r.vz = b.vz;
    return r;
}

void RestLoop::record(const OrbPhysics& physics, double agitation)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_copy)
        *m_copy = physics; // assignment keeps the vectors' storage
    else
        m_copy.emplace(physics);
    OrbPhysics& copy = *m_copy;
    // Set after the copy, which brings the source's own settings along.
    copy.setDivesEnabled(false);
    copy.setAgitation(agitation);

    m_tracks = copy.bodies().size();
    m_frames.resize(m_tracks * kSteps);
    m_cycles.resize(m_tracks * kCycleFrames);
    for (int s = 0; s < kSteps; ++s) {
        copy.step(kStep);
        const auto& bodies = copy.bodies();
        for (std::size_t b = 0; b < m_tracks; ++b)
            m_frames[b * kSteps + static_cast<std::size_t>(s)] = bodies[b];
    }
    m_swirl = copy.swirl();
    for (std::size_t b = 0; b < m_tracks; ++b) {
        std::span<OrbPhysics::Body> out(m_cycles.data() + b * kCycleFrames, kCycleFrames);
        cycleInto(track(b), &RestLoop::blend, out.first(kLeadFrames), out.subspan(kLeadFrames));
    }
}

std::span<const OrbPhysics::Body> RestLoop::track(std::size_t index) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return { m_frames.data() + index * kSteps, static_cast<std::size_t>(kSteps) };
}

std::span<const OrbPhysics::Body> RestLoop::lead(std::size_t index) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return { m_cycles.data() + index * kCycleFrames, static_cast<std::size_t>(kLeadFrames) };
}

std::span<const OrbPhysics::Body> RestLoop::loop(std::size_t index) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return { m_cycles.data() + index * kCycleFrames + kLeadFrames, static_cast<std::size_t>(kLoopFrames) };
}

OrbPhysics::Body RestLoop::at(std::size_t index, double elapsed) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Infinity must not reach `fmod`, which would give NaN. At exactly 2 s the loop takes over
    // with f[60], the lead's last frame, so nothing jumps.
    if (!std::isfinite(elapsed) || elapsed < kLeadSeconds)
        return sampled(lead(index), std::isfinite(elapsed) ? elapsed * kRate : 0);
    // At 9 s the phase is 1 s, position 30 of the loop, which is f[90].
    const double phase = std::fmod(elapsed - kLeadSeconds, kLoopSeconds);
    return sampled(loop(index), phase * kRate);
}

std::size_t RestLoop::memoryBytes() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Capacity, not size: storage kept from a time with more icons counts, while the physics copy
    // does not.
    return (m_frames.capacity() + m_cycles.capacity()) * sizeof(OrbPhysics::Body);
}
