#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QTransform>

#include <cstdint>
#include <vector>

// Turns a picture of white specks onto a premultiplied picture with QPainter's own bilinear
// filter and source-over blend (8-bit weights, 16.16 fixed point sample steps from each
// span's first pixel), visiting only the target pixels a speck can reach. Turned by
// QPainter, such a picture costs a filtered fetch for every pixel of its turned square,
// though its specks cover a few in a hundred of them.
//
// No state, reentrant; the caller keeps the scratch marks from one call to the next.
namespace SpeckRaster {

// A picture of white specks ready to be turned: its alpha a byte a pixel inside a clear
// border, and the pixels that hold a speck.
struct Coverage {
    static constexpr int kBorder = 2;
    std::vector<std::uint8_t> alpha;
    std::vector<QPoint> cells; // in the picture's pixels, without the border
    int width = 0; // 0: the picture is not white specks (or not premultiplied ARGB)
    int height = 0;

    [[nodiscard]] bool isUsable() const { return width > 0; }
    [[nodiscard]] std::size_t memoryBytes() const { return alpha.size() + cells.size() * sizeof(QPoint); }
};

// The coverage of `specks`; an unusable one when any pixel is not white (some shade of
// premultiplied white), or the picture is not premultiplied ARGB.
[[nodiscard]] Coverage coverageOf(const QImage& specks);

// Where the specks go: `forward` maps the units the picture is placed in (points) to the
// target's pixels; the picture's top-left pixel lies at `origin` in those units, at
// `ratio` pixels per unit.
struct Placement {
    QTransform forward;
    QPointF origin;
    double ratio = 1;
};

// The ring of target pixels the specks can reach: centres at `inner` to `outer` pixels
// from `middle` (every speck keeps its distance from the middle as it turns).
struct Band {
    QPointF middle;
    double inner = 0;
    double outer = 0;
};

// Blends the placed specks into `target` (premultiplied ARGB) over the pixels of `clip`
// within `band`. A transform that is not invertible, or empty coverage, draws nothing.
void blend(QImage& target, const QRect& clip, const Coverage& coverage, const Placement& placement, const Band& band,
           std::vector<std::uint64_t>& marks);

} // namespace SpeckRaster
