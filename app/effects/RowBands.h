#pragma once

#include <QImage>
#include <QRect>

#include <functional>

class QPainter;

// Draws into an image a band of rows at a time. QPainter hands every fill of more than 95
// spans to its thread pool, and for small pictures the thread switches cost several times
// the drawing; a painter on a few rows never makes that many. Each band is a painter on the
// image's own rows (nothing is copied), antialiased, with the image's coordinates (logical
// ones, the pixels divided by the image's device pixel ratio, which the band keeps).
//
// No state, reentrant. Another format than a 32-bit one, or an empty area: nothing.
namespace RowBands {

inline constexpr int kRows = 16;

// Runs `draw` once per band of at most `rows` rows covering the rows of `area` (in pixels).
void paint(QImage& image, const QRect& area, const std::function<void(QPainter&)>& draw, int rows = kRows);

// Copies `area` (logical coordinates) of `picture` to the same place under `painter`, replacing
// what is there, at most `rows` logical rows per draw: one copy of a whole window's picture is
// handed to the thread pool just as a fill is.
void copy(QPainter& painter, const QImage& picture, const QRect& area, int rows = kRows);

} // namespace RowBands
