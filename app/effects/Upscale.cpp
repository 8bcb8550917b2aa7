#include "app/effects/Upscale.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

using Byte = std::uint8_t;

// The rounded-up mean of two bytes: one vector instruction per 16 or 32 bytes.
inline Byte average(Byte a, Byte b)
{
    return static_cast<Byte>((a + b + 1) >> 1);
}

// `out` = the means of `a` and `b` over `count` bytes (`out` may be `a` or `b`). Written with
// the vector instructions themselves: the compiler leaves the plain loop scalar at -O2 (it
// cannot tell the rows apart), four times slower.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void averagesWide(const Byte* a, const Byte* b, Byte* out, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_avg_epu8(x, y));
    }
    for (; i < count; ++i)
        out[i] = average(a[i], b[i]);
}

void averagesNarrow(const Byte* a, const Byte* b, Byte* out, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_avg_epu8(x, y));
    }
    for (; i < count; ++i)
        out[i] = average(a[i], b[i]);
}

void averages(const Byte* a, const Byte* b, Byte* out, std::size_t count)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        averagesWide(a, b, out, count);
    else
        averagesNarrow(a, b, out, count);
}
#else
void averages(const Byte* a, const Byte* b, Byte* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = average(a[i], b[i]);
}
#endif

// `out` = the blend of `a` and `b` with the weight (2m + 1) / (2n) on `b`, over `count`
// bytes: a mean of a and b, then moved half-way towards a or b once per further binary
// digit of the weight, from the last digit to the first. The steps run in `work` (at least
// `count` bytes, small enough to stay in the cache) and the result is copied out in one go:
// a block copy writes memory that is not cached several times faster than stores do.
void blend(const Byte* a, const Byte* b, Byte* out, int count, int m, int n, Byte* work)
{
    const int numerator = 2 * m + 1;
    int digits = 0;
    for (int d = 2 * n; d > 1; d >>= 1)
        ++digits;
    const auto bytes = static_cast<std::size_t>(count);
    averages(a, b, work, bytes);
    for (int bit = 1; bit < digits; ++bit) {
        const Byte* towards = (numerator >> bit) & 1 ? b : a;
        averages(towards, work, work, bytes);
    }
    std::memcpy(out, work, static_cast<std::size_t>(count));
}

// One source row made `n` times wider.
class WideRows {
public:
    WideRows(const QImage& source, int n)
        : m_source(source)
        , m_n(n)
        , m_width(source.width())
        , m_phases(static_cast<std::size_t>(n) * static_cast<std::size_t>(std::max(0, m_width - 1)))
        , m_work(static_cast<std::size_t>(std::max(0, 4 * (m_width - 1))))
    {
        for (auto& row : m_rows)
            row.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(m_width));
    }

    // Row j, never giving up the row `keep` for it.
    const std::uint32_t* row(int j, int keep = -1)
    {
        for (std::size_t k = 0; k < m_rows.size(); ++k)
            if (m_held[k] == j)
                return m_rows[k].data();
        // Rows are asked for top to bottom: the slot of the upper row is the older one.
        std::size_t k = m_held[0] < m_held[1] ? 0 : 1;
        if (m_held[k] == keep)
            k = 1 - k;
        widen(j, m_rows[k].data());
        m_held[k] = j;
        return m_rows[k].data();
    }

private:
    void widen(int j, std::uint32_t* out)
    {
        const auto* line = reinterpret_cast<const std::uint32_t*>(m_source.constScanLine(j));
        const int n = m_n, w = m_width, half = n / 2;
        if (n == 1) {
            std::memcpy(out, line, static_cast<std::size_t>(w) * 4);
            return;
        }
        std::fill(out, out + half, line[0]);
        std::fill(out + n * (w - 1) + half, out + n * w, line[w - 1]);
        const auto* bytes = reinterpret_cast<const Byte*>(line);
        const std::size_t phase = m_work.size() / 4;
        for (int m = 0; m < n; ++m)
            blend(bytes, bytes + 4, reinterpret_cast<Byte*>(m_phases.data() + phase * static_cast<std::size_t>(m)),
                  4 * (w - 1), m, n, m_work.data());
        interleave(out + half, w - 1);
    }

    // Pixel i of the wide row's run between the first and last source pixel's centres is
    // pixel i / n of phase i % n.
    void interleave(std::uint32_t* to, int count) const
    {
        const int n = m_n;
        const std::size_t phase = m_work.size() / 4;
        const std::uint32_t* phases = m_phases.data();
        int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (n == 4) {
            const std::uint32_t* p0 = phases;
            const std::uint32_t* p1 = phases + phase;
            const std::uint32_t* p2 = phases + 2 * phase;
            const std::uint32_t* p3 = phases + 3 * phase;
            for (; i + 4 <= count; i += 4) {
                const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + i));
                const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + i));
                const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + i));
                const __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + i));
                const __m128i low01 = _mm_unpacklo_epi32(a0, a1), low23 = _mm_unpacklo_epi32(a2, a3);
                const __m128i high01 = _mm_unpackhi_epi32(a0, a1), high23 = _mm_unpackhi_epi32(a2, a3);
                auto* at = reinterpret_cast<__m128i*>(to + 4 * i);
                _mm_storeu_si128(at, _mm_unpacklo_epi64(low01, low23));
                _mm_storeu_si128(at + 1, _mm_unpackhi_epi64(low01, low23));
                _mm_storeu_si128(at + 2, _mm_unpacklo_epi64(high01, high23));
                _mm_storeu_si128(at + 3, _mm_unpackhi_epi64(high01, high23));
            }
        }
#endif
        for (; i < count; ++i)
            for (int m = 0; m < n; ++m)
                to[n * i + m] = phases[phase * static_cast<std::size_t>(m) + static_cast<std::size_t>(i)];
    }

    const QImage& m_source;
    int m_n;
    int m_width;
    std::vector<std::uint32_t> m_phases; // the n phases of a row, one after another
    std::vector<Byte> m_work;
    std::array<std::vector<std::uint32_t>, 2> m_rows;
    std::array<int, 2> m_held {-1, -1};
};

} // namespace

namespace Upscale {

bool supports(int factor)
{
    return factor == 1 || factor == 2 || factor == 4 || factor == 8;
}

bool into(const QImage& source, int factor, QImage& target, QPoint origin, const QRect& area)
{
    if (!supports(factor) || source.format() != QImage::Format_ARGB32_Premultiplied
        || target.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int n = factor, sw = source.width(), sh = source.height();
    const QRect drawn = area.intersected(target.rect()).intersected(QRect(origin, QSize(n * sw, n * sh)));
    if (drawn.isEmpty())
        return true;
    WideRows rows(source, n);
    const int half = n / 2;
    const int left = drawn.left() - origin.x();
    const auto bytes = static_cast<std::size_t>(4 * drawn.width());
    auto out = [&](int y) { return target.scanLine(y) + 4 * drawn.left(); };
    auto copy = [&](int y, int j) { std::memcpy(out(y), rows.row(j) + left, bytes); };

    // Above the first source row's centre and below the last's, the rows are copies.
    const int top = origin.y() + half, bottom = origin.y() + n * (sh - 1) + half;
    for (int y = drawn.top(); y <= std::min(drawn.bottom(), top - 1); ++y)
        copy(y, 0);
    for (int y = std::max(drawn.top(), bottom); y <= drawn.bottom(); ++y)
        copy(y, sh - 1);
    if (n == 1) {
        for (int y = std::max(drawn.top(), top); y <= std::min(drawn.bottom(), bottom - 1); ++y)
            copy(y, y - origin.y());
        return true;
    }
    // Between source rows j and j + 1 lie n target rows, the m-th weighted (2m + 1) / 2n
    // towards row j + 1: the means of neighbours, level by level, from the two rows alone
    // (weights 0 and 1) to the odd sixteenths. Each level's means serve all n rows.
    std::vector<std::vector<Byte>> levels;
    for (int weights = 2; weights < 2 * n; weights *= 2)
        levels.emplace_back(bytes * static_cast<std::size_t>(weights / 2));
    std::vector<const Byte*> known, next;
    std::vector<Byte> last(bytes);
    const int firstPair = std::max(0, (drawn.top() - top) / n);
    const int lastPair = std::min(sh - 2, (drawn.bottom() - top) / n);
    for (int j = firstPair; j <= lastPair; ++j) {
        known = {reinterpret_cast<const Byte*>(rows.row(j) + left),
                 reinterpret_cast<const Byte*>(rows.row(j + 1, j) + left)};
        for (auto& level : levels) {
            next.clear();
            for (std::size_t k = 0; k + 1 < known.size(); ++k) {
                Byte* mean = level.data() + bytes * k;
                const Byte* a = known[k];
                const Byte* b = known[k + 1];
                averages(a, b, mean, bytes);
                next.push_back(a);
                next.push_back(mean);
            }
            next.push_back(known.back());
            known.swap(next);
        }
        for (int m = 0; m < n; ++m) {
            const int y = top + n * j + m;
            if (y < drawn.top() || y > drawn.bottom())
                continue;
            const Byte* a = known[static_cast<std::size_t>(m)];
            const Byte* b = known[static_cast<std::size_t>(m) + 1];
            // Built in the cache and copied out whole: a block copy writes memory that is
            // not cached several times faster than stores do.
            averages(a, b, last.data(), bytes);
            std::memcpy(out(y), last.data(), bytes);
        }
    }
    return true;
}

} // namespace Upscale
