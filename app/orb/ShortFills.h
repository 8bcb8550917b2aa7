#pragma once

#include <QRectF>

#include <functional>

class QPainter;

// Drawing a small piece of a picture with one painter over the whole picture: QPainter hands
// every fill of 96 spans or more to its thread pool, whose switches cost several times the
// drawing of a piece this small, so a piece that reaches more rows than that is drawn once
// per band of the rows it covers instead, each band's painter in the same state.
namespace ShortFills {

// Runs `draw` on `painter`, whose device is a picture, when what it fills within `bounds`
// (the painter's units) reaches at most `mostRows` of its pixel rows; else once per band
// of at most `mostRows` rows across them, with a painter on the band in `painter`'s state
// (transform, opacity, render hints, blend). On other devices `draw` runs on `painter`.
// `painter` is left as it was.
void paint(QPainter& painter, const QRectF& bounds, int mostRows, const std::function<void(QPainter&)>& draw);

} // namespace ShortFills
