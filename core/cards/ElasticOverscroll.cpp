#include "core/cards/ElasticOverscroll.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxStep = 0.032;     // a long frame integrates no more than this
constexpr double kSubStep = 0.004;
constexpr double kMinForce = 0.5;
constexpr double kPendingFloor = 0.01; // pending input below this is dropped
constexpr double kRestRaw = 0.05;
constexpr double kRestVelocity = 0.5;

} // namespace

double ElasticOverscroll::stretchForRaw(double raw)
{
    if (raw == 0)
        return 0;
    const double magnitude = kMaxStretch * (1 - std::exp(-std::fabs(raw) / kMaxStretch));
    return raw < 0 ? -magnitude : magnitude;
}

bool ElasticOverscroll::isResting() const
{
    return pending == 0 && std::fabs(raw) < kRestRaw && std::fabs(velocity) < kRestVelocity;
}

void ElasticOverscroll::push(double dy)
{
    // A non-finite delta would leave the spring moving forever on NaN.
    if (!std::isfinite(dy))
        return;
    pending = dy * kInputGain + pending;
}

bool ElasticOverscroll::step(double dt)
{
    // A negative or NaN dt integrates nothing but still takes in pending input.
    const double h = dt > 0 ? std::min(dt, kMaxStep) : 0;
    const double k = force >= kMinForce ? force : kMinForce;

    const double take = kIntake * pending;
    const double rest = pending - take;
    pending = std::fabs(rest) < kPendingFloor ? 0 : rest;
    raw = take + raw;

    if (h > 0) {
        // 1.1 times critical damping: one soft return without a visible bounce.
        const double w2 = 20 * k * k;
        const double c = 2.2 * std::sqrt(w2);
        double left = h;
        while (left > 0) {
            const double s = std::min(kSubStep, left);
            velocity = (-w2 * raw - c * velocity) * s + velocity;
            raw = s * velocity + raw;
            left -= s;
        }
    }

    const bool moving = std::fabs(raw) >= kRestRaw || std::fabs(velocity) >= kRestVelocity || pending != 0;
    if (!moving) {
        raw = 0;
        velocity = 0;
    }
    return moving;
}
