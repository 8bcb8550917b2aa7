/*
 * Advances the orb by explicit time steps. Scrolls and turnTo move no icon themselves: they change
 * speeds, the drive or the settle target, and step turns these into motion. Each step works in a
 * fixed order: drive, spin and rotation, the settle spring, the water, then the bodies, and last
 * the collisions, which correct the positions just computed. The ids, seeds and bodies are
 * parallel vectors sharing one index, which is also the slot index. The noise depends only on the
 * seed and the simulated time.
 */
#include "core/orb/OrbPhysics.h"

#include "core/orb/OrbLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Collisions settle in this many rounds of the three passes (icons, hub, rim).
constexpr int kCollisionPasses = 3;
// 1 + the restitution of each contact: the share of the closing speed reversed.
constexpr double kIconRebound = 1.78; // icon against icon: restitution 0.78
constexpr double kHubRebound = 1.55;  // icon against the hub: 0.55
constexpr double kRimRebound = 1.65;  // icon against the rim: 0.65
// An icon near the hub's depth keeps this share of its radius plus the hub's clear.
constexpr double kHubReach = 0.85;

double clamped(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}

// Only bounds values from outside; leaves every finite value within them untouched.
double bounded(double value, double bound)
{
    return clamped(value, -bound, bound);
}

double length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

} // namespace

OrbPhysics::OrbPhysics(double ringRadius, double iconRadius, double limit)
    : m_ringRadius(ringRadius)
    , m_iconRadius(iconRadius)
    , m_limit(limit)
{
}

void OrbPhysics::setIcons(const std::vector<std::string>& ids)
{
    std::vector<Body> bodies;
    std::vector<std::uint64_t> seeds;
    bodies.reserve(ids.size());
    seeds.reserve(ids.size());
    for (const auto& id : ids) {
        const auto old = std::find(m_ids.begin(), m_ids.end(), id);
        if (old != m_ids.end()) {
            // Copies the whole body, so position and speed carry on while the new index gives it
            // another home slot.
            bodies.push_back(m_bodies[static_cast<size_t>(old - m_ids.begin())]);
        } else {
            Body body;
            // Up is negative y, so this is one unit clear of the hub's top edge; without a hub the
            // icon spawns at the centre.
            body.y = m_hubRadius > 0 ? -(m_hubRadius + m_iconRadius + 1) : 0;
            body.vy = -30;
            bodies.push_back(body);
        }
        seeds.push_back(OrbLayout::seed(id));
    }
    // m_ids still holds the previous list here, so it must not be replaced before this test. Only
    // the positions are overwritten; the upward speed stays.
    if (m_ids.empty()) {
        const int n = static_cast<int>(bodies.size());
        for (int i = 0; i < n; ++i) {
            const double a = OrbLayout::slotAngle(i, n, m_rotation);
            bodies[static_cast<size_t>(i)].x = m_ringRadius * std::cos(a);
            bodies[static_cast<size_t>(i)].y = m_ringRadius * std::sin(a);
        }
    }
    m_ids = ids;
    m_seeds = std::move(seeds);
    m_bodies = std::move(bodies);
    if (!m_target && m_spin == 0)
        m_target = std::round(m_rotation);
}

void OrbPhysics::turnTo(int index)
{
    if (m_bodies.empty())
        return;
    // The target may lie outside 0 to n - 1, as the rotation is not wrapped: at rotation 5 of 6
    // icons, index 0 gives target 6.
    m_target = OrbLayout::nearestRotation(index, static_cast<int>(m_bodies.size()), m_rotation);
    m_spin = 0;
    // Leftover drive would otherwise pull the spin away from the new target during the next steps.
    m_drive = 0;
}

std::optional<int> OrbPhysics::hit(OrbPoint point, double within) const
{
    std::optional<int> best;
    double bestDistance = 0;
    for (size_t i = 0; i < m_bodies.size(); ++i) {
        const double d = length(m_bodies[i].x - point.x, m_bodies[i].y - point.y);
        if (d <= within && (!best || d < bestDistance)) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

void OrbPhysics::scroll(OrbPoint delta, OrbPoint at)
{
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || !std::isfinite(at.x) || !std::isfinite(at.y))
        return;
    const double dx = bounded(delta.x, maxScrollDelta);
    const double dy = bounded(delta.y, maxScrollDelta);
    const double px = bounded(at.x, maxScrollPoint);
    const double py = bounded(at.y, maxScrollPoint);

    m_quiet = 0;
    // Without a target the ring turns freely; step picks a new one after a quarter of a second
    // without scrolls, once the spin is slow.
    m_target.reset();
    for (auto& b : m_bodies) {
        const double ox = b.x - px;
        const double oy = b.y - py;
        // A Gaussian about the pointer, 2888 being 2 * 38 * 38: an icon 38 units away gets about
        // 61% of the push.
        const double fall = std::exp(-(ox * ox + oy * oy) / 2888);
        b.vx = bounded(b.vx + 0.05 * dx * fall, maxScrollSpeed);
        b.vy = bounded(b.vy + 0.05 * dy * fall, maxScrollSpeed);
    }
    const double ax = px + 22;
    // The cross product of the lever arm from the pivot at (-22, 0) and the delta, so a scroll
    // along the arm turns nothing. The 900 keeps the divisor above zero at the pivot itself.
    const double w = 3.3 * (ax * dy - dx * py) / (ax * ax + py * py + 900);
    const double n = static_cast<double>(std::max<size_t>(m_bodies.size(), 1));
    // Converts radians to slots, n to a full turn. The sign flips because slot angles fall as the
    // rotation grows.
    m_drive = bounded(m_drive + n * w / (-2 * kPi), maxScrollSpeed);
    m_waterTiltVel = bounded(m_waterTiltVel + 0.12 * w, maxScrollSpeed);
}

void OrbPhysics::step(double dt)
{
    // Written as a negation so that NaN is rejected too.
    if (!(dt > 0) || !std::isfinite(dt))
        return;
    m_time += dt;
    m_quiet += dt;

    // Spin and rotation: the spin follows the scrolls' drive, clamped before it moves
    // the ring so no scroll can turn it faster than 3 slots per second.
    m_drive = m_drive * std::exp(-dt / 0.3);
    // Closes a share of the gap that depends on dt, about 63% in 0.22 seconds, so it cannot
    // overshoot the drive however long the step.
    double s = m_spin + (1 - std::exp(-dt / 0.22)) * (m_drive - m_spin);
    s = (s >= 3 || std::isnan(s)) ? 3.0 : std::max(s, -3.0);
    m_rotation += dt * s;
    m_spin = s * std::exp(-1.7 * dt);

    // Settle on a whole slot once the scrolling has stopped.
    if (!m_target && m_quiet > 0.25 && std::abs(m_spin) < 0.55)
        m_target = std::round(m_rotation);
    if (m_target) {
        const double e = *m_target - m_rotation;
        m_spin += dt * (22 * e - settleDamping * m_spin);
        // Snapping ends the spring's endless approach and leaves the rotation exactly on the
        // target, which stays set until the next scroll.
        if (std::abs(e) < 0.001 && std::abs(m_spin) < 0.01) {
            m_rotation = *m_target;
            m_spin = 0;
        }
    }
    const double spinAfter = m_spin;

    const double tiltGoal = 0.02 * std::sin(0.7 * m_time) + 0.012 * std::sin(1.3 * m_time + 1);
    // The last term shifts the balance point: a steady spin of 1 slot per second leans the water
    // by -0.02 radians from its goal.
    m_waterTiltVel += dt * (18 * (tiltGoal - m_waterTilt) - 3 * m_waterTiltVel - 18 * 0.02 * spinAfter);
    m_waterTilt = clamped(m_waterTilt + dt * m_waterTiltVel, -0.3, 0.3);

    // The ring and water keep moving without icons, but the division by the icon count below must
    // not be reached.
    if (m_bodies.empty()) {
        m_waterAngle += 0.18 * dt;
        return;
    }
    // The water turns along with the ring: with 6 icons at spin 3, 0.18 - pi gives about -2.96
    // radians per second.
    const double omega = 0.18 - 2 * kPi * spinAfter / static_cast<double>(m_bodies.size());
    m_waterAngle += dt * omega;
    moveBodies(dt, omega);
    resolveCollisions();
}

void OrbPhysics::moveBodies(double dt, double omega)
{
    const int n = static_cast<int>(m_bodies.size());
    const double amplitude = 3.5 + 3.5 * m_agitation;
    const bool dives = m_hubRadius > 0 && m_divesEnabled;
    for (int i = 0; i < n; ++i) {
        Body& b = m_bodies[static_cast<size_t>(i)];
        const std::uint64_t seed = m_seeds[static_cast<size_t>(i)];
        const OrbLayout::Drift drift = OrbLayout::drift(seed, m_time, amplitude);
        const double a = OrbLayout::slotAngle(i, n, m_rotation);
        const OrbLayout::Dive dive = dives ? OrbLayout::dive(seed, m_time) : OrbLayout::Dive { 0, true };

        // As a dive deepens the home slides in through the hub to the far side.
        const double k = clamped((dive.amount - 0.35) / 0.45, 0, 1);
        // Runs from 1 to -0.5 as the amount goes from 0.35 to 0.8, so the home ends at half the
        // radius on the opposite side.
        const double f = 1 - 1.5 * (k * k) * (3 - 2 * k);
        const double homeX = m_ringRadius * f * std::cos(a);
        const double homeY = m_ringRadius * f * std::sin(a);

        const OrbPoint push = hubPush(b.x, b.y);
        // A spring to the drifting home, its damping, the hub's push, and a drag toward the speed
        // of water turning rigidly at omega.
        const double fx = 55 * (homeX + drift.x - b.x) - homeDamping * b.vx + push.x
            + 3 * (omega * -b.y - b.vx);
        const double fy = 55 * (homeY + drift.y - b.y) - homeDamping * b.vy + push.y
            + 3 * (omega * b.x - b.vy);

        const double nvx = b.vx + dt * fx;
        const double nvy = b.vy + dt * fy;
        // Drag rises with speed: the decay rate is 0.6 at rest and 1.0 at 100 units per second.
        // The position below uses the already damped velocity.
        const double damp = std::exp(-(0.6 + 0.004 * length(nvx, nvy)) * dt);
        b.vx = nvx * damp;
        b.vy = nvy * damp;
        b.x += dt * b.vx;
        b.y += dt * b.vy;

        b.tilt = clamped(drift.tilt + 0.06 * b.vx, -14, 14);

        // Depth: high on the ring is in front; a dive goes fully to the front or the
        // back, clear of the hub's band, before its home crosses the hub.
        const double q = (1 - b.y / m_ringRadius) / 2;
        // The offset seeds, 7 here and 11 below, give depth and tilt noise of their own, not in
        // step with the drift.
        const double ex = OrbLayout::driftX(seed + 7, m_time, 1);
        double zt = clamped(0.3 * (0.5 + 0.5 * ex) + 0.7 * clamped(q, 0, 1), 0, 1);
        // Full at an amount of 0.3, before the home starts to slide at 0.35.
        const double u = clamped(dive.amount / 0.3, 0, 1);
        const double far = dive.front ? 1.0 : 0.0;
        zt = zt + (far - zt) * (u * u) * (3 - 2 * u);
        b.vz += dt * (40 * (zt - b.z) - 9 * b.vz);
        b.z = clamped(b.z + dt * b.vz, 0, 1);

        const double gx = OrbLayout::driftX(seed + 11, m_time, 1);
        const double gy = OrbLayout::driftY(seed + 11, m_time, 1);
        b.tiltX = clamped(9 * gy - 0.1 * b.vy, -30, 30);
        b.tiltY = clamped(9 * gx + 0.1 * b.vx, -30, 30);
    }
}

void OrbPhysics::resolveCollisions()
{
    // Curing one contact can cause another, hence the repeats. The rim comes last, so its limit
    // wins over the other two.
    for (int pass = 0; pass < kCollisionPasses; ++pass) {
        separateIcons();
        pushOffHub();
        keepInsideRim();
    }
}

void OrbPhysics::separateIcons()
{
    const double r = m_iconRadius;
    const size_t n = m_bodies.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            Body& bi = m_bodies[i];
            Body& bj = m_bodies[j];
            const double gx = bj.x - bi.x;
            const double gy = bj.y - bi.y;
            const double d = length(gx, gy);
            if (d >= 2 * r)
                continue;
            // Icons at the same spot have no direction between them, so they part along x; the
            // floor keeps the overlap just under two radii.
            const double m = std::max(d, 1e-6);
            const double nx = d < 1e-6 ? 1.0 : gx / d;
            const double ny = d < 1e-6 ? 0.0 : gy / d;
            const double o = 2 * r - m;
            bi.x -= nx * o / 2;
            bi.y -= ny * o / 2;
            bj.x += nx * o / 2;
            bj.y += ny * o / 2;
            // Negative while the icons approach. A closing speed of 10 gives an impulse of 8.9 and
            // leaves them parting at 7.8; icons already parting keep their speeds.
            const double rel = (bj.vx - bi.vx) * nx + (bj.vy - bi.vy) * ny;
            if (rel < 0) {
                // Equal masses: each icon takes half of the exchanged impulse.
                const double impulse = rel * -kIconRebound * 0.5;
                bi.vx -= impulse * nx;
                bi.vy -= impulse * ny;
                bj.vx += impulse * nx;
                bj.vy += impulse * ny;
            }
        }
    }
}

void OrbPhysics::pushOffHub()
{
    if (!(m_hubRadius > 0))
        return;
    const double h = kHubReach * m_iconRadius + m_hubRadius;
    for (auto& b : m_bodies) {
        // Only depths strictly between 0.3 and 0.7 touch the hub; icons further forward or back
        // pass across it.
        if (!(std::abs(b.z - OrbLayout::hubDepth) < OrbLayout::hubBand))
            continue;
        double d = length(b.x, b.y);
        if (d >= h)
            continue;
        // An icon at the very centre has no outward direction; this nudge sends it up and avoids
        // dividing by zero.
        if (d < 1e-6) {
            b.y = -0.001;
            d = 0.001;
        }
        const double nx = b.x / d;
        const double ny = b.y / d;
        b.x = h * nx;
        b.y = h * ny;
        const double vn = b.vx * nx + b.vy * ny;
        // Only inward motion bounces: -10 becomes -10 + 15.5 = 5.5 outward.
        if (vn < 0) {
            b.vx -= kHubRebound * vn * nx;
            b.vy -= kHubRebound * vn * ny;
        }
    }
}

void OrbPhysics::keepInsideRim()
{
    for (auto& b : m_bodies) {
        const double d = length(b.x, b.y);
        if (!(d > m_limit))
            continue;
        const double nx = b.x / d;
        const double ny = b.y / d;
        b.x = m_limit * nx;
        b.y = m_limit * ny;
        const double vn = b.vx * nx + b.vy * ny;
        // Only outward motion bounces: a speed of 10 becomes 10 - 16.5 = -6.5, back inward.
        if (vn > 0) {
            b.vx -= kRimRebound * vn * nx;
            b.vy -= kRimRebound * vn * ny;
        }
    }
}

OrbPoint OrbPhysics::hubPush(double x, double y) const
{
    if (m_hubRadius <= 0)
        return {};
    const double lim = m_hubRadius + 0.9 * m_iconRadius;
    const double d = length(x, y);
    if (d >= lim)
        return {};
    // Falls evenly from 70 at the centre to 0 at lim, whatever the icon's depth.
    const double k = 70 * (1 - d / lim);
    if (d < 0.001)
        return { 0, -k };
    return { k * x / d, k * y / d };
}

void OrbPhysics::start(double time)
{
    if (std::isfinite(time))
        m_time = time;
}

OrbPoint OrbPhysics::home(int index, int count, double /*time*/) const
{
    // The bare slot on the ring: drift and dives are left out, so the time has no effect.
    const double a = OrbLayout::slotAngle(index, count, m_rotation);
    return { m_ringRadius * std::cos(a), m_ringRadius * std::sin(a) };
}

void OrbPhysics::setAgitation(double agitation)
{
    m_agitation = agitation > 0 ? std::min(agitation, 1.0) : 0.0;
}

double OrbPhysics::swirl() const
{
    if (m_bodies.empty())
        return 0.18;
    // The same formula as omega in step, taken from the current spin.
    return m_spin * 2 * -kPi / static_cast<double>(m_bodies.size()) + 0.18;
}
