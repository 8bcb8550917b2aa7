#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <array>
#include <vector>

class QPainter;

// The pictures of the orb's water, drawn once and then only moved: the 72 frames of a
// level's 6-second wave loop, one picture per ring of specks, and the glass highlight with
// its darkened rim. Each is size × scale pixels (premultiplied ARGB, the device pixel ratio
// set to `scale`), drawn in points with y down and cut to the water's circle, inset 1.7 points.
//
// Pure drawing on images: any thread (the bake runs on a worker). A size of 1 point or
// less, or a scale that is not positive, gives no pictures.
namespace WaterPictures {

inline constexpr int kFrames = 72;
inline constexpr double kFrameRate = 12;   // frames per second: 6 s per loop
inline constexpr double kLoopSeconds = 6;
inline constexpr double kInset = 1.7;

// The three wave colours, back to front: cyan 30 %, cyan 55 %, blue 45 %.
[[nodiscard]] std::array<QColor, 3> waveColors();

[[nodiscard]] std::vector<QImage> bake(double level, QSizeF size, double scale);
// Frame k of a level at t = k / 12 s.
[[nodiscard]] QImage frame(double level, QSizeF size, double scale, double t);
[[nodiscard]] QImage specks(QSizeF size, double scale, double lo, double hi);
[[nodiscard]] QImage top(QSizeF size, double scale);

// The surface line's height (points from the inner square's top) at time t.
[[nodiscard]] double surface(double innerHeight, double t);

} // namespace WaterPictures
