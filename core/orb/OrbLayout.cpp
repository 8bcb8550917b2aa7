/*
 * Derives an icon's ring position and its private motion from plain numbers. A hash of the
 * identifier seeds a mixer, whose bits choose the frequency and phase of sine waves; weighted sums
 * of those waves make the drift, and one slow sine makes the dive. The ring functions share one
 * convention: raising the rotation by one moves each icon one slot back, so the icon whose index
 * equals the rotation stands at the top.
 */
#include "core/orb/OrbLayout.h"

#include <cmath>
#include <numbers>

namespace OrbLayout {

namespace {

constexpr double kPi = std::numbers::pi;

// SplitMix64's output function up to its last multiplication; callers take the final
// xor-shift themselves, the dive also reads high bits of the product.
constexpr std::uint64_t mixed(std::uint64_t z)
{
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ULL;
    z ^= z >> 27;
    return z * 0x94d049bb133111ebULL;
}

constexpr std::uint32_t low32(std::uint64_t m)
{
    return static_cast<std::uint32_t>(m ^ (m >> 31));
}

} // namespace

std::uint64_t seed(std::string_view bundleID)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bundleID) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

double wave(std::uint64_t seed, int k, double time)
{
    // Unsigned arithmetic wraps, so a large seed is fine; k + 1 keeps wave 0 from mixing the bare
    // seed.
    const std::uint64_t z = seed + static_cast<std::uint64_t>(k + 1) * 0x9e3779b97f4a7c15ULL;
    const std::uint32_t c = low32(mixed(z));
    const double lo = static_cast<double>(c & 0xFFFFu);
    const double hi = static_cast<double>(c >> 16);
    // The low half sets 0.17 to 0.67 cycles per second, the high half a phase from 0 to 2 pi.
    return std::sin(time * ((lo / 65535 * 0.5 + 0.17) * (2 * kPi)) + hi / 65535 * 2 * kPi);
}

double driftX(std::uint64_t seed, double time, double amplitude)
{
    // The weights 1, 0.6 and 0.35 add up to 1.95, so the result stays within the amplitude.
    return amplitude * (wave(seed, 0, time) + 0.6 * wave(seed, 1, time) + 0.35 * wave(seed, 2, time)) / 1.95;
}

double driftY(std::uint64_t seed, double time, double amplitude)
{
    return 1.2 * amplitude * (wave(seed, 3, time) + 0.6 * wave(seed, 4, time) + 0.35 * wave(seed, 5, time)) / 1.95;
}

Drift drift(std::uint64_t seed, double time, double amplitude)
{
    return { driftX(seed, time, amplitude), driftY(seed, time, amplitude), 7 * wave(seed, 6, time) };
}

Dive dive(std::uint64_t seed, double time)
{
    const std::uint64_t m = mixed(seed + 0x6fecc3ec50dd6918ULL);
    const std::uint32_t c = low32(m);
    const double lo = static_cast<double>(c & 0xFFFFu);
    const double hi = static_cast<double>(c >> 16);
    const double period = 120 + 120 * lo / 65535;
    const double t = time > 0 && std::isfinite(time) ? time : 0.0;
    const double u = t / period + hi / 65535;

    // Only the sine's crest above 0.9975 counts, about 2.25% of the period: some 2.7 seconds out
    // of 120. The amount is full from 0.9999 on.
    double s = (std::sin(2 * kPi * u) - 0.9975) / 0.0023999999999999577;
    s = s > 0 ? std::min(s, 1.0) : 0.0;

    // Only the cycle's parity matters; taking it in floating point keeps every finite u
    // defined, where a 64-bit conversion would overflow for absurd times.
    const bool oddCycle = std::fmod(std::floor(u), 2.0) != 0;
    const bool oddBits = ((m >> 40) & 1u) != 0;
    // The smoothstep eases the dive in and out; comparing the parities swaps front and back on
    // each new cycle.
    return { s * s * (3 - 2 * s), oddBits == oddCycle };
}

std::optional<int> topIndex(int count, double rotation)
{
    if (count < 1)
        return std::nullopt;
    const double r = std::isfinite(rotation) ? std::round(rotation) : 0.0;
    // fmod keeps the dividend's sign: with 5 icons, rotation -1 leaves -1, which becomes index 4.
    double rest = std::fmod(r, static_cast<double>(count)); // exact
    if (rest < 0)
        rest += count;
    return static_cast<int>(rest);
}

double slotAngle(int index, int count, double rotation)
{
    if (count <= 0)
        return -kPi / 2;
    const double r = count == 1 ? 0.0 : rotation;
    return (index - r) * (2 * kPi) / count - kPi / 2;
}

double angle(int index, int count, double rotation)
{
    if (count <= 0)
        return -kPi / 2;
    return (index - rotation) * (2 * kPi) / count - kPi / 2;
}

OrbPoint offset(int index, int count, double rotation, double radius)
{
    const double a = slotAngle(index, count, rotation);
    return { radius * std::cos(a), radius * std::sin(a) };
}

double prominence(double angle)
{
    // Falls from 1 at the top of the ring to 0 at the bottom.
    return (std::cos(angle + kPi / 2) + 1) / 2;
}

double snapped(double value)
{
    return std::round(value);
}

double rotationDelta(double scroll, double pointsPerIcon)
{
    return scroll / pointsPerIcon;
}

std::optional<int> hit(OrbPoint point, int count, double rotation, double radius, double iconRadius)
{
    std::optional<int> best;
    double bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        const OrbPoint slot = offset(i, count, rotation, radius);
        const double dx = point.x - slot.x;
        const double dy = point.y - slot.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d <= iconRadius && (!best || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

double nearestRotation(double to, int count, double from)
{
    if (count <= 0)
        return from;
    const double n = count;
    // Folds the turn into (-n/2, n/2]: with 6 icons, from 5 to 0 gives -5, then 1, so the result
    // is 6, not 0.
    double f = std::fmod(to - from, n);
    if (f > n / 2)
        f -= n;
    if (f <= -n / 2)
        f += n;
    return from + f;
}

} // namespace OrbLayout
