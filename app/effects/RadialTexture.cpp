#include "app/effects/RadialTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define SORVANE_RADIAL_VECTORS 1
#include <immintrin.h>
#endif

namespace {

// Entries of `colours` for the pixels [from, to] of a row: the distance times `perPixel`,
// rounded, the last entry beyond the end.
void lookUp(const float* distance, std::uint32_t* line, int from, int to, float perPixel,
            const std::uint32_t* colours)
{
    constexpr float kLast = GradientTable::kSize - 1;
    for (int x = from; x <= to; ++x)
        line[x] = colours[static_cast<unsigned>(static_cast<int>(std::min(distance[x] * perPixel + 0.5f, kLast)))];
}

#ifdef SORVANE_RADIAL_VECTORS
// The same eight pixels at a time, the same float steps, for processors with AVX2.
#pragma GCC push_options
#pragma GCC target("avx2")
void lookUpWide(const float* distance, std::uint32_t* line, int from, int to, float perPixel,
                const std::uint32_t* colours)
{
    const __m256 scale = _mm256_set1_ps(perPixel), half = _mm256_set1_ps(0.5f);
    const __m256 last = _mm256_set1_ps(GradientTable::kSize - 1);
    int x = from;
    for (; x + 8 <= to + 1; x += 8) {
        const __m256 place = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(distance + x), scale), half);
        const __m256i entry = _mm256_cvttps_epi32(_mm256_min_ps(place, last));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x),
                            _mm256_i32gather_epi32(reinterpret_cast<const int*>(colours), entry, 4));
    }
    lookUp(distance, line, x, to, perPixel, colours);
}
#pragma GCC pop_options
#endif

} // namespace

RadialTexture::RadialTexture(QSize size, QPointF centre, const QGradientStops& stops)
    : m_size(size.expandedTo(QSize(0, 0)))
    , m_colours(GradientTable::of(stops))
{
    m_distance.resize(static_cast<std::size_t>(m_size.width()) * static_cast<std::size_t>(m_size.height()));
    std::size_t i = 0;
    for (int y = 0; y < m_size.height(); ++y) {
        const double dy = y + 0.5 - centre.y();
        for (int x = 0; x < m_size.width(); ++x) {
            const double dx = x + 0.5 - centre.x();
            // Not std::hypot: several times slower, and its care for huge values is not needed.
            m_distance[i++] = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        }
    }
}

void RadialTexture::fill(QImage& out, double radius, const QRect& area) const
{
    const QRect rect = area.intersected(QRect(QPoint(0, 0), m_size)).intersected(out.rect());
    if (rect.isEmpty() || out.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    // The place on the gradient is the distance over the radius; entry = place × 1023,
    // rounded, the last one beyond the end.
    const double end = radius >= 1 ? radius : 1; // a radius that is not a number too
    const float perPixel = static_cast<float>((GradientTable::kSize - 1) / end);
#ifdef SORVANE_RADIAL_VECTORS
    static const bool wide = __builtin_cpu_supports("avx2");
    const auto row = wide ? lookUpWide : lookUp;
#else
    const auto row = lookUp;
#endif
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const float* distance = m_distance.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_size.width());
        row(distance, reinterpret_cast<std::uint32_t*>(out.scanLine(y)), rect.left(), rect.right(), perPixel,
            m_colours.data());
    }
}
