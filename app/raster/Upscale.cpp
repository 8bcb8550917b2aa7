#include "app/raster/Upscale.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#define SORVANE_UPSCALE_VECTORS 1
#include <immintrin.h>
// The vector helpers below take and give AVX2 vectors inside this file only, always inlined;
// the note that such a signature would change the ABI across files does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

using Byte = std::uint8_t;

// The rounded-up mean of two bytes, the one step every weight is made of: one vector
// instruction per 16 or 32 bytes.
struct ByteMean {
    Byte operator()(Byte a, Byte b) const { return static_cast<Byte>((a + b + 1) >> 1); }
};

// Across: the n pixels between source pixels a and b, the m-th weighted (2m + 1) / 2n
// towards b: their mean, then moved half-way towards a or b once per further binary digit of
// the weight, from the last digit to the first.
template <int N, typename V, typename Mean>
[[gnu::always_inline]] inline void across(const V& a, const V& b, V* out, Mean mean)
{
    const V mid = mean(a, b);
    if constexpr (N == 2) {
        out[0] = mean(a, mid);
        out[1] = mean(b, mid);
    } else {
        const V a1 = mean(a, mid), b1 = mean(b, mid);
        if constexpr (N == 4) {
            out[0] = mean(a, a1);
            out[1] = mean(a, b1);
            out[2] = mean(b, a1);
            out[3] = mean(b, b1);
        } else {
            const V aa = mean(a, a1), ab = mean(a, b1), ba = mean(b, a1), bb = mean(b, b1);
            out[0] = mean(a, aa);
            out[1] = mean(a, ab);
            out[2] = mean(a, ba);
            out[3] = mean(a, bb);
            out[4] = mean(b, aa);
            out[5] = mean(b, ab);
            out[6] = mean(b, ba);
            out[7] = mean(b, bb);
        }
    }
}

// Down: the n rows between wide rows a and b, the m-th weighted (2m + 1) / 2n towards b: the
// means of neighbours level by level (weights 0, ½, 1, then the quarters, the eighths), and
// each row the mean of the two levels it lies between.
template <int N, typename V, typename Mean>
[[gnu::always_inline]] inline void down(const V& a, const V& b, V* out, Mean mean)
{
    const V m = mean(a, b);
    if constexpr (N == 2) {
        out[0] = mean(a, m);
        out[1] = mean(m, b);
    } else {
        const V p = mean(a, m), q = mean(m, b);
        if constexpr (N == 4) {
            out[0] = mean(a, p);
            out[1] = mean(p, m);
            out[2] = mean(m, q);
            out[3] = mean(q, b);
        } else {
            const V k1 = mean(a, p), k3 = mean(p, m), k5 = mean(m, q), k7 = mean(q, b);
            out[0] = mean(a, k1);
            out[1] = mean(k1, p);
            out[2] = mean(p, k3);
            out[3] = mean(k3, m);
            out[4] = mean(m, k5);
            out[5] = mean(k5, q);
            out[6] = mean(q, k7);
            out[7] = mean(k7, b);
        }
    }
}

// One source row of `width` pixels made n times wider into `out` (n × width pixels): copies
// of the end pixels out to the first and last pixel's centres, the blends between.
template <int N>
void widen(const std::uint32_t* line, int width, std::uint32_t* out)
{
    constexpr int half = N / 2;
    std::fill(out, out + half, line[0]);
    std::fill(out + N * (width - 1) + half, out + N * width, line[width - 1]);
    std::uint32_t* to = out + half;
    int i = 0;
#ifdef SORVANE_UPSCALE_VECTORS
    // Four source pixels at a time; their n blends each are laid side by side.
    auto mean = [](__m128i x, __m128i y) { return _mm_avg_epu8(x, y); };
    for (; i + 4 <= width - 1; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + 1));
        __m128i blends[N];
        across<N>(a, b, blends, mean);
        if constexpr (N == 2) {
            auto* at = reinterpret_cast<__m128i*>(to + 2 * i);
            _mm_storeu_si128(at, _mm_unpacklo_epi32(blends[0], blends[1]));
            _mm_storeu_si128(at + 1, _mm_unpackhi_epi32(blends[0], blends[1]));
        } else {
            for (int g = 0; g < N; g += 4) {
                const __m128i low01 = _mm_unpacklo_epi32(blends[g], blends[g + 1]);
                const __m128i low23 = _mm_unpacklo_epi32(blends[g + 2], blends[g + 3]);
                const __m128i high01 = _mm_unpackhi_epi32(blends[g], blends[g + 1]);
                const __m128i high23 = _mm_unpackhi_epi32(blends[g + 2], blends[g + 3]);
                const __m128i pixels[4] = {_mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
                                           _mm_unpacklo_epi64(high01, high23), _mm_unpackhi_epi64(high01, high23)};
                for (int p = 0; p < 4; ++p)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + N * (i + p) + g), pixels[p]);
            }
        }
    }
#endif
    for (; i < width - 1; ++i) {
        const auto* a = reinterpret_cast<const Byte*>(line + i);
        const auto* b = reinterpret_cast<const Byte*>(line + i + 1);
        for (int c = 0; c < 4; ++c) {
            Byte blends[N];
            across<N>(a[c], b[c], blends, ByteMean {});
            for (int m = 0; m < N; ++m)
                reinterpret_cast<Byte*>(to + N * i + m)[c] = blends[m];
        }
    }
}

// The n target rows between wide rows a and b over `bytes` bytes, each straight into its
// row (`rows[m]`, null for a row not drawn). Every byte of a is read once for all n rows,
// and the levels stay in registers.
template <int N>
void downScalar(const Byte* a, const Byte* b, Byte* const* rows, std::size_t from, std::size_t bytes)
{
    for (std::size_t c = from; c < bytes; ++c) {
        Byte out[N];
        down<N>(a[c], b[c], out, ByteMean {});
        for (int m = 0; m < N; ++m)
            if (rows[m])
                rows[m][c] = out[m];
    }
}

#ifdef SORVANE_UPSCALE_VECTORS
// Built for AVX2 whatever the build's target, and called only where the processor has it.
#pragma GCC push_options
#pragma GCC target("avx2")
struct WideMean {
    __m256i operator()(__m256i x, __m256i y) const { return _mm256_avg_epu8(x, y); }
};

template <int N>
[[gnu::flatten]] void downWide(const Byte* a, const Byte* b, Byte* const* rows, std::size_t bytes)
{
    std::size_t c = 0;
    for (; c + 32 <= bytes; c += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + c));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + c));
        __m256i out[N];
        down<N>(x, y, out, WideMean {});
        for (int m = 0; m < N; ++m)
            if (rows[m])
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows[m] + c), out[m]);
    }
    downScalar<N>(a, b, rows, c, bytes);
}
#pragma GCC pop_options

template <int N>
void downNarrow(const Byte* a, const Byte* b, Byte* const* rows, std::size_t bytes)
{
    auto mean = [](__m128i x, __m128i y) { return _mm_avg_epu8(x, y); };
    std::size_t c = 0;
    for (; c + 16 <= bytes; c += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
        __m128i out[N];
        down<N>(x, y, out, mean);
        for (int m = 0; m < N; ++m)
            if (rows[m])
                _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[m] + c), out[m]);
    }
    downScalar<N>(a, b, rows, c, bytes);
}
#endif

template <int N>
void downRows(const Byte* a, const Byte* b, Byte* const* rows, std::size_t bytes)
{
#ifdef SORVANE_UPSCALE_VECTORS
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        downWide<N>(a, b, rows, bytes);
    else
        downNarrow<N>(a, b, rows, bytes);
#else
    downScalar<N>(a, b, rows, 0, bytes);
#endif
}

// Source rows made n times wider, the last two kept: each is widened once.
template <int N>
class WideRows {
public:
    explicit WideRows(const QImage& source)
        : m_source(source)
    {
        for (auto& row : m_rows)
            row.resize(static_cast<std::size_t>(N) * static_cast<std::size_t>(source.width()));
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
        widen<N>(reinterpret_cast<const std::uint32_t*>(m_source.constScanLine(j)), m_source.width(),
                 m_rows[k].data());
        m_held[k] = j;
        return m_rows[k].data();
    }

private:
    const QImage& m_source;
    std::array<std::vector<std::uint32_t>, 2> m_rows;
    std::array<int, 2> m_held {-1, -1};
};

template <int N>
void enlarge(const QImage& source, QImage& target, QPoint origin, const QRect& drawn)
{
    const int sh = source.height();
    constexpr int half = N / 2;
    WideRows<N> rows(source);
    const int left = drawn.left() - origin.x();
    const auto bytes = static_cast<std::size_t>(4 * drawn.width());
    auto out = [&](int y) { return target.scanLine(y) + 4 * drawn.left(); };
    auto copy = [&](int y, int j) { std::memcpy(out(y), rows.row(j) + left, bytes); };

    // Above the first source row's centre and below the last's, the rows are copies.
    const int top = origin.y() + half, bottom = origin.y() + N * (sh - 1) + half;
    for (int y = drawn.top(); y <= std::min(drawn.bottom(), top - 1); ++y)
        copy(y, 0);
    for (int y = std::max(drawn.top(), bottom); y <= drawn.bottom(); ++y)
        copy(y, sh - 1);
    const int firstPair = std::max(0, (drawn.top() - top) / N);
    const int lastPair = std::min(sh - 2, (drawn.bottom() - top) / N);
    for (int j = firstPair; j <= lastPair; ++j) {
        Byte* into[N];
        for (int m = 0; m < N; ++m) {
            const int y = top + N * j + m;
            into[m] = y < drawn.top() || y > drawn.bottom() ? nullptr : out(y);
        }
        // Row j first: asking for j + 1 must not give up j.
        const auto* upper = reinterpret_cast<const Byte*>(rows.row(j) + left);
        const auto* lower = reinterpret_cast<const Byte*>(rows.row(j + 1, j) + left);
        downRows<N>(upper, lower, into, bytes);
    }
}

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
    switch (n) {
    case 1:
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            std::memcpy(target.scanLine(y) + 4 * drawn.left(),
                        source.constScanLine(y - origin.y()) + 4 * (drawn.left() - origin.x()),
                        static_cast<std::size_t>(4 * drawn.width()));
        break;
    case 2:
        enlarge<2>(source, target, origin, drawn);
        break;
    case 4:
        enlarge<4>(source, target, origin, drawn);
        break;
    default:
        enlarge<8>(source, target, origin, drawn);
        break;
    }
    return true;
}

} // namespace Upscale
