#include "app/effects/SwirlTexture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__x86_64__) && defined(__GNUC__)
#define SORVANE_SWIRL_VECTORS 1
#include <immintrin.h>
#endif

namespace {

// Fraction of a turn, wrapped into [0, 1) and written in 1/65536 turns.
std::uint16_t turns(double fraction)
{
    const double wrapped = fraction - std::floor(fraction);
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(std::lround(wrapped * 65536)) & 0xffffu);
}

// Each channel of a premultiplied pixel times a / 255, rounded as QPainter rounds it.
std::uint32_t byteMul(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

#ifdef SORVANE_SWIRL_VECTORS
// The same for four pixels, each channel times its 16-bit lane of `a`.
__m128i byteMul(__m128i x, __m128i a)
{
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(x, mask), a);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(x, 8), a);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    ag = _mm_andnot_si128(mask, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
    return _mm_or_si128(rb, ag);
}

// Blends eight pixels at a time for processors with AVX2: the colours gathered, the same
// rounding in 16-bit lanes. Returns the first pixel left to do.
#pragma GCC push_options
#pragma GCC target("avx2")
__m256i byteMulWide(__m256i x, __m256i a)
{
    const __m256i mask = _mm256_set1_epi32(0x00ff00ff);
    const __m256i half = _mm256_set1_epi16(0x80);
    __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(x, mask), a);
    __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), a);
    rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
    ag = _mm256_andnot_si256(mask, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
    return _mm256_or_si256(rb, ag);
}

int blendWide(std::uint32_t* line, const std::uint16_t* turn, int from, int to, std::uint16_t shift,
              std::uint32_t alpha, const std::uint32_t* colours)
{
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(alpha));
    const __m256i offset = _mm256_set1_epi32(shift), low16 = _mm256_set1_epi32(0xffff);
    const __m256i steps = _mm256_set1_epi32(GradientTable::kSize - 1), round = _mm256_set1_epi32(32768);
    int x = from;
    for (; x + 8 <= to + 1; x += 8) {
        const __m256i turns = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(turn + x)));
        const __m256i place = _mm256_and_si256(_mm256_add_epi32(turns, offset), low16);
        const __m256i entry = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(place, steps), round), 16);
        const __m256i source
            = byteMulWide(_mm256_i32gather_epi32(reinterpret_cast<const int*>(colours), entry, 4), factor);
        __m256i rest = _mm256_sub_epi32(_mm256_set1_epi32(255), _mm256_srli_epi32(source, 24));
        rest = _mm256_or_si256(rest, _mm256_slli_epi32(rest, 16));
        auto* at = reinterpret_cast<__m256i*>(line + x);
        _mm256_storeu_si256(at, _mm256_add_epi32(source, byteMulWide(_mm256_loadu_si256(at), rest)));
    }
    return x;
}
#pragma GCC pop_options
#endif

} // namespace

SwirlTexture::SwirlTexture(QSize size, QPointF centre, const QGradientStops& stops)
    : m_size(size.expandedTo(QSize(0, 0)))
    , m_colours(GradientTable::of(stops))
{
    // As QPainter does: a pixel's place on the gradient is 1 − its angle / 2π, the angle
    // measured at the pixel's centre, y down.
    m_turn.resize(static_cast<std::size_t>(m_size.width()) * static_cast<std::size_t>(m_size.height()));
    std::size_t i = 0;
    for (int y = 0; y < m_size.height(); ++y)
        for (int x = 0; x < m_size.width(); ++x)
            m_turn[i++] = turns(1 - std::atan2(y + 0.5 - centre.y(), x + 0.5 - centre.x()) / (2 * std::numbers::pi));
}

QRect SwirlTexture::within(const QImage& out, const QRect& area) const
{
    if (out.format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    return area.intersected(QRect(QPoint(0, 0), m_size)).intersected(out.rect());
}

void SwirlTexture::fill(QImage& out, double degrees, const QRect& area) const
{
    const QRect rect = within(out, area);
    // Turning the gradient by the angle moves every place on it back by angle / 2π.
    const std::uint16_t shift = turns(-degrees / 360);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        const std::uint16_t* turn = m_turn.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_size.width());
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const std::uint32_t place = static_cast<std::uint16_t>(turn[x] + shift);
            line[x] = m_colours[(place * (GradientTable::kSize - 1) + 32768) >> 16];
        }
    }
}

void SwirlTexture::blend(QImage& out, double degrees, double opacity, const QRect& area) const
{
    const QRect rect = within(out, area);
    // QPainter keeps an opacity in 256ths, cut down, and covers a pixel by 255ths of that.
    const double clamped = opacity > 0 ? std::min(opacity, 1.0) : 0;
    const auto alpha = static_cast<std::uint32_t>((255 * static_cast<int>(clamped * 256)) >> 8);
    const std::uint16_t shift = turns(-degrees / 360);
    auto colour = [&](std::uint16_t turn) {
        const std::uint32_t place = static_cast<std::uint16_t>(turn + shift);
        return m_colours[(place * (GradientTable::kSize - 1) + 32768) >> 16];
    };
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        const std::uint16_t* turn = m_turn.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_size.width());
        int x = rect.left();
#ifdef SORVANE_SWIRL_VECTORS
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide)
            x = blendWide(line, turn, x, rect.right(), shift, alpha, m_colours.data());
        // Four pixels at a time, with QPainter's own rounding in 16-bit lanes.
        const __m128i factor = _mm_set1_epi16(static_cast<short>(alpha));
        for (; x + 4 <= rect.right() + 1; x += 4) {
            const __m128i colours = _mm_set_epi32(static_cast<int>(colour(turn[x + 3])), static_cast<int>(colour(turn[x + 2])),
                                                  static_cast<int>(colour(turn[x + 1])), static_cast<int>(colour(turn[x])));
            const __m128i source = byteMul(colours, factor);
            // 255 − the source's alpha, in both 16-bit halves of each pixel.
            __m128i rest = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(source, 24));
            rest = _mm_or_si128(rest, _mm_slli_epi32(rest, 16));
            auto* at = reinterpret_cast<__m128i*>(line + x);
            _mm_storeu_si128(at, _mm_add_epi32(source, byteMul(_mm_loadu_si128(at), rest)));
        }
#endif
        for (; x <= rect.right(); ++x) {
            const std::uint32_t source = byteMul(colour(turn[x]), alpha);
            line[x] = source + byteMul(line[x], 255 - (source >> 24));
        }
    }
}
