#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

// Bilinear enlargement of a premultiplied image by 1, 2, 4 or 8, written straight into a
// larger image: the samples sit where QPainter's smooth scaling puts them (pixel centres
// aligned, edges clamped), within a step or two of its rounding. Each weight is a binary
// fraction, so it is made of byte averages, taken 16 or 32 bytes at a time by vector
// instructions (AVX2 where the processor has it): a full-HD frame from a quarter-size
// picture costs well under a millisecond, where QPainter's own smooth scaling costs several.
//
// No state, reentrant. Bad arguments (another format, another factor, nothing to draw) do
// nothing and say so.
namespace Upscale {

[[nodiscard]] bool supports(int factor);

// Writes the enlarged `source` into `target` over `area` (target pixels), the enlarged
// picture's top-left corner lying at `origin`; what was there is replaced. Pixels of `area`
// outside the enlarged picture or the target are left alone. Both images are
// Format_ARGB32_Premultiplied. Returns false when nothing could be drawn for that reason.
[[nodiscard]] bool into(const QImage& source, int factor, QImage& target, QPoint origin, const QRect& area);

} // namespace Upscale
