#include "core/system/ByteCount.h"

#include <array>

namespace ByteCount {

std::string format(std::int64_t bytes)
{
    // The magnitude in unsigned arithmetic, so the most negative count has one too.
    const std::uint64_t magnitude = bytes < 0 ? ~static_cast<std::uint64_t>(bytes) + 1
                                              : static_cast<std::uint64_t>(bytes);
    const std::string sign = bytes < 0 ? "-" : "";
    if (magnitude < 1000)
        return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");

    struct Unit {
        std::uint64_t size;
        const char* name;
    };
    static constexpr std::array<Unit, 6> kUnits {{
        {1'000ULL, "kB"},
        {1'000'000ULL, "MB"},
        {1'000'000'000ULL, "GB"},
        {1'000'000'000'000ULL, "TB"},
        {1'000'000'000'000'000ULL, "PB"},
        {1'000'000'000'000'000'000ULL, "EB"},
    }};
    for (size_t i = 0; i < kUnits.size(); ++i) {
        const auto& unit = kUnits[i];
        // Tenths of the unit, rounded half away from zero; no step can overflow,
        // since the largest magnitude plus half a tenth of an exabyte fits.
        const std::uint64_t tenths = (magnitude + unit.size / 20) / (unit.size / 10);
        if (tenths < 10'000 || i + 1 == kUnits.size())
            return sign + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unit.name;
    }
    return {}; // not reached: the last unit always answers
}

} // namespace ByteCount
