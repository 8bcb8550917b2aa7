#pragma once

#include <QImage>
#include <QRect>

// Layers drawn inside a shape through its coverage: QPainter fills the shape once (white, so
// its alpha is the antialiased coverage) and each layer is then cut or laid through that
// coverage, with QPainter's own rounding, instead of filling the shape's outline once more per
// layer. The pixels are the ones QPainter's antialiased fills of the shape give.
//
// No state, reentrant. All images are Format_ARGB32_Premultiplied; pixels of `area` outside
// any of them are left alone.
namespace CoverBlend {

// `out` holds a layer drawn over `area` as it would be on clear pixels; cuts it to the shape,
// as filling the shape with that layer onto clear pixels gives.
void cut(QImage& out, const QImage& cover, const QRect& area);

// Lays `source` over `area` of `out` at `opacity` (0 to 1) within the shape, as filling the
// shape with `source` as a texture at that opacity does.
void blend(QImage& out, const QImage& cover, const QImage& source, double opacity, const QRect& area);

} // namespace CoverBlend
