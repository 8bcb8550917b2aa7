#include "core/widgets/Format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace Format {

namespace {

using Count = std::int64_t;

// 2^63 as a double; every double below it (and at least -2^63) converts to a
// 64-bit count without overflow.
constexpr double kCountLimit = 9223372036854775808.0;

// A whole number of seconds from an outside value: not-a-number and negative
// values count as 0 (no caller passes them), huge ones are clamped.
Count wholeSeconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    if (seconds >= kCountLimit)
        return std::numeric_limits<Count>::max();
    return static_cast<Count>(seconds);
}

// n: the seconds rounded up to the next whole number.
Count ceilingSeconds(double seconds)
{
    return wholeSeconds(std::ceil(seconds));
}

// A count divided as a real number and rounded half away from zero.
Count roundedQuotient(Count n, double divisor)
{
    return static_cast<Count>(std::round(static_cast<double>(n) / divisor));
}

std::string text(const char* format, long long a)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

std::string text(const char* format, long long a, long long b)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

std::string text(const char* format, long long a, long long b, long long c)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

} // namespace

std::string clock(double seconds)
{
    const Count n = ceilingSeconds(seconds);
    if (n < 3600)
        return text("%02lld:%02lld", n / 60, n % 60);
    return text("%lld:%02lld:%02lld", n / 3600, (n % 3600) / 60, n % 60);
}

std::string left(double seconds)
{
    const Count n = ceilingSeconds(seconds);
    if (n <= 59)
        return text("%lld s left", n);
    if (n < 600) {
        const Count m = n / 60;
        const Count r = n % 60;
        return r != 0 ? text("%lld min %lld s left", m, r) : text("%lld min left", m);
    }
    if (n < 3600)
        return text("%lld min left", roundedQuotient(n, 60));
    const Count h = n / 3600;
    const Count r = n % 3600;
    return r > 59 ? text("%lld h %lld min left", h, r / 60) : text("%lld h left", h);
}

std::string shortText(double seconds)
{
    const Count n = ceilingSeconds(seconds);
    if (n <= 59)
        return text("%lld s", n);
    if (n < 3600)
        return text("%lld min", roundedQuotient(n, 60));
    return text("%lld h", roundedQuotient(n, 3600));
}

std::string ago(double seconds)
{
    const Count n = wholeSeconds(seconds);
    if (n < 60)
        return "now";
    if (n < 3600)
        return text("%lld min", n / 60);
    if (n < 86400)
        return text("%lld h", n / 3600);
    return text("%lld d", n / 86400);
}

} // namespace Format
