/*
 * Turns a volume's byte counts into a used fraction, a whole percent and a printable list;
 * usedPercent works in integers and falls back on usedFraction when they could overflow.
 */
#include "core/system/VolumeUsage.h"

#include "core/support/StringLiteral.h"

#include <cmath>
#include <limits>

double VolumeUsage::usedFraction() const
{
    if (total < 1)
        return 0;
    // In doubles: total minus a negative or huge available count must not overflow.
    return (static_cast<double>(total) - static_cast<double>(available)) / static_cast<double>(total);
}

std::int64_t VolumeUsage::usedPercent() const
{
    if (total < 1)
        return 0;
    std::int64_t used = 0;
    // The largest magnitude that can still be multiplied by 100 within 64 bits.
    constexpr std::int64_t kSafe = std::numeric_limits<std::int64_t>::max() / 100;
    // More available than total gives a negative percent: 100 and 150 give -50.
    if (!__builtin_sub_overflow(total, available, &used) && used <= kSafe && used >= -kSafe)
        return 100 * used / total; // exact: 29% stays 29, not 28.999...
    const double percent = std::trunc(100 * usedFraction());
    // Below 2^63, about 9.22e18, so the cast that follows stays in range.
    constexpr double kLimit = 9.0e18;
    return static_cast<std::int64_t>(std::fmax(-kLimit, std::fmin(kLimit, percent)));
}

std::string VolumeUsage::listText(const std::vector<VolumeUsage>& volumes)
{
    std::string out = "[";
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += StringLiteral::quoted(volumes[i].name + " " + std::to_string(volumes[i].usedPercent()) + "%",
                                     StringLiteral::HexDigits::lower);
    }
    out += "]";
    return out;
}
