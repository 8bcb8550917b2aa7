#pragma once

#include <QGradient>

#include <array>
#include <cstdint>

// The colours QPainter looks a gradient's stops up in: 1024 premultiplied ARGB values, entry
// i the gradient at i / 1023, taken from QPainter itself. A picture redrawn every frame from
// precomputed places on a gradient looks its colours up here and gets QPainter's pixels.
//
// No state, reentrant; needs a QGuiApplication like any QPainter on an image.
namespace GradientTable {

inline constexpr int kSize = 1024;
using Colours = std::array<std::uint32_t, kSize>;

[[nodiscard]] Colours of(const QGradientStops& stops);

// The entry QPainter takes for the place t on the gradient (0 to 1, padded beyond).
[[nodiscard]] inline int index(double t)
{
    const double at = t * (kSize - 1) + 0.5;
    if (!(at > 0))
        return 0;
    return at >= kSize - 1 ? kSize - 1 : static_cast<int>(at);
}

} // namespace GradientTable
