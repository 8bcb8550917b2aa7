/*
 * Holds the motion as a displacement from the target and a velocity, both taken at `m_start`, and
 * solves the spring's equation from them for the time asked. `stateAt` does that work and changes
 * nothing, so reads may come in whatever order; after construction only `retarget` and `reset`
 * write the motion's state.
 */
#include "app/layers/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Spring::Spring(double response, double dampingFraction, double value)
{
    const double r = response > 0 && std::isfinite(response) ? response : 0.5;
    const double zeta = dampingFraction >= 0 && std::isfinite(dampingFraction) ? dampingFraction : 1;
    const double omega = 2 * std::numbers::pi / r;
    m_stiffness = omega * omega;
    m_damping = 4 * std::numbers::pi * zeta / r;
    m_target = std::isfinite(value) ? value : 0;
    m_start = 0;
    m_x0 = 0;
    m_v0 = 0;
}

void Spring::retarget(double target, double now)
{
    if (!std::isfinite(target) || !std::isfinite(now))
        return;
    // Read with the old target, start and displacement, so this must come before the fields are
    // overwritten.
    const State s = stateAt(now);
    const double x = m_target + s.x;
    // A `now` before the last start was read as that start, so the new motion begins there too.
    m_start = std::max(now, m_start);
    m_target = target;
    // At 30 with a new target of 100, the displacement is -70.
    m_x0 = x - target;
    m_v0 = s.v;
}

void Spring::reset(double value, double now)
{
    if (!std::isfinite(value))
        return;
    m_target = value;
    m_x0 = 0;
    m_v0 = 0;
    if (std::isfinite(now))
        m_start = now;
}

Spring::State Spring::stateAt(double now) const
{
    if (m_x0 == 0 && m_v0 == 0)
        return {0, 0};
    const double t = std::isfinite(now) ? std::max(0.0, now - m_start) : 0;
    const double omega = std::sqrt(m_stiffness);
    // Undoes the constructor's sums: (4πζ / r) / (2 · 2π / r) is ζ again.
    const double zeta = m_damping / (2 * omega);
    State s{};
    // Near 1 the other two branches would divide by a `wd` or `r2 - r1` close to zero.
    if (std::abs(zeta - 1) < 1e-9) {
        // Critically damped: x = (x0 + (v0 + ω x0) t) e^(−ωt).
        const double b = m_v0 + omega * m_x0;
        const double e = std::exp(-omega * t);
        s.x = (m_x0 + b * t) * e;
        s.v = (b - omega * (m_x0 + b * t)) * e;
    } else if (zeta < 1) {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        const double a = m_x0;
        const double b = (m_v0 + zeta * omega * m_x0) / wd;
        const double e = std::exp(-zeta * omega * t);
        const double c = std::cos(wd * t), sn = std::sin(wd * t);
        s.x = e * (a * c + b * sn);
        s.v = e * ((-zeta * omega) * (a * c + b * sn) + (-a * wd * sn + b * wd * c));
    } else {
        const double root = omega * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * omega + root;
        const double r2 = -zeta * omega - root;
        const double c2 = (m_v0 - r1 * m_x0) / (r2 - r1);
        const double c1 = m_x0 - c2;
        s.x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
        s.v = c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
    }
    // Both must be small, since a swing passes the target at speed. The exact zeros are what
    // `isSettled` compares with.
    if (std::abs(s.x) < kSettleValue && std::abs(s.v) < kSettleVelocity)
        return {0, 0};
    return s;
}

double Spring::value(double now) const
{
    return m_target + stateAt(now).x;
}

double Spring::velocity(double now) const
{
    return stateAt(now).v;
}

bool Spring::isSettled(double now) const
{
    const State s = stateAt(now);
    return s.x == 0 && s.v == 0;
}
