#pragma once

#include <QImage>
#include <QRect>

// Three box passes across and three down over a rectangle of a premultiplied image, in place:
// the soft edge of a stroke at a fraction of what a Gaussian costs. Pixels beyond the
// rectangle's edges count as copies of its edge pixels, so give the rectangle a transparent
// margin of about 3 × radius around what it blurs. Runs down columns of whole rows at a time
// (across, on the transposed rectangle), which the compiler turns into vector instructions.
//
// No state, reentrant. Another format, a radius below 1 or an empty rectangle: nothing.
namespace BoxBlur {

// The box radius (pixels) that stands in for a blur of `radius` pixels.
[[nodiscard]] int boxRadius(double radius);

void apply(QImage& image, int boxRadius, const QRect& area);

} // namespace BoxBlur
