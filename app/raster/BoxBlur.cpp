#include "app/raster/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

namespace {

// The three steps of a pass over one row of `count` bytes, written with the vector
// instructions themselves where there are some: the compiler leaves the plain loops scalar
// at -O2 (it cannot tell the rows apart), several times slower. The results are the same.
void addRow(std::uint16_t* sum, const std::uint8_t* add, std::size_t count)
{
    std::size_t c = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    const __m128i zero = _mm_setzero_si128();
    for (; c + 16 <= count; c += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + c));
        auto* at = reinterpret_cast<__m128i*>(sum + c);
        _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), _mm_unpacklo_epi8(bytes, zero)));
        _mm_storeu_si128(at + 1, _mm_add_epi16(_mm_loadu_si128(at + 1), _mm_unpackhi_epi8(bytes, zero)));
    }
#endif
    for (; c < count; ++c)
        sum[c] = static_cast<std::uint16_t>(sum[c] + add[c]);
}

// `to` = the means (the high half of sum × scale), then the window slides: + add − sub.
void meanAndSlide(std::uint16_t* sum, std::uint8_t* to, const std::uint8_t* add, const std::uint8_t* sub,
                  std::uint16_t scale, std::size_t count)
{
    std::size_t c = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(static_cast<short>(scale));
    for (; c + 16 <= count; c += 16) {
        auto* at = reinterpret_cast<__m128i*>(sum + c);
        const __m128i low = _mm_loadu_si128(at), high = _mm_loadu_si128(at + 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + c),
                         _mm_packus_epi16(_mm_mulhi_epu16(low, factor), _mm_mulhi_epu16(high, factor)));
        const __m128i plus = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + c));
        const __m128i minus = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + c));
        _mm_storeu_si128(at, _mm_sub_epi16(_mm_add_epi16(low, _mm_unpacklo_epi8(plus, zero)),
                                           _mm_unpacklo_epi8(minus, zero)));
        _mm_storeu_si128(at + 1, _mm_sub_epi16(_mm_add_epi16(high, _mm_unpackhi_epi8(plus, zero)),
                                               _mm_unpackhi_epi8(minus, zero)));
    }
#endif
    for (; c < count; ++c) {
        to[c] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(sum[c]) * scale) >> 16);
        sum[c] = static_cast<std::uint16_t>(sum[c] + add[c] - sub[c]);
    }
}

// Three box passes down the columns of a `width` × `height` block of pixels (rows
// `width` apart), with the edge rows repeated beyond the ends; `spare` is as large as the
// block, and the result ends in `block`.
void passesDown(std::vector<std::uint32_t>& block, std::vector<std::uint32_t>& spare, int width, int height, int r)
{
    const auto columns = static_cast<std::size_t>(width) * 4;
    const int span = 2 * r + 1;
    // The mean is the high half of sum × scale: sums stay below 255 × span ≤ 65535 (r ≤ 128).
    const auto scale = static_cast<std::uint16_t>((65536 + span - 1) / span);
    std::vector<std::uint16_t> sum(columns);
    for (int pass = 0; pass < 3; ++pass) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(block.data());
        auto* out = reinterpret_cast<std::uint8_t*>(spare.data());
        auto row = [&](int y) { return in + columns * static_cast<std::size_t>(std::clamp(y, 0, height - 1)); };
        std::fill(sum.begin(), sum.end(), std::uint16_t {0});
        for (int k = -r; k <= r; ++k)
            addRow(sum.data(), row(k), columns);
        for (int y = 0; y < height; ++y)
            meanAndSlide(sum.data(), out + columns * static_cast<std::size_t>(y), row(y + r + 1), row(y - r), scale,
                         columns);
        block.swap(spare);
    }
}

} // namespace

namespace BoxBlur {

int boxRadius(double radius)
{
    if (!(radius > 0) || !std::isfinite(radius))
        return 0;
    return static_cast<int>(std::lround(std::min(radius, 1000.0) / 1.7));
}

void apply(QImage& image, int r, const QRect& area)
{
    const QRect rect = area.intersected(image.rect());
    if (r < 1 || rect.isEmpty() || image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    r = std::min(r, 128); // sums of 255 × span stay far from the scale's limit
    const int w = rect.width(), h = rect.height();
    // Across: the block transposed, so that its rows are the image's columns.
    std::vector<std::uint32_t> block(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(rect.top() + y)) + rect.left();
        for (int x = 0; x < w; ++x)
            block[static_cast<std::size_t>(x) * static_cast<std::size_t>(h) + static_cast<std::size_t>(y)] = line[x];
    }
    std::vector<std::uint32_t> spare(block.size());
    passesDown(block, spare, h, w, r);
    std::vector<std::uint32_t> down(block.size());
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            down[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]
                = block[static_cast<std::size_t>(x) * static_cast<std::size_t>(h) + static_cast<std::size_t>(y)];
    passesDown(down, spare, w, h, r);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(rect.top() + y)) + rect.left();
        std::copy_n(down.begin() + static_cast<std::ptrdiff_t>(y) * w, w, line);
    }
}

} // namespace BoxBlur
