#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>

class QRegion;

// The rounded corners of a rectangle (AbsorbMotion's radius) as coverage, made once, that
// cut a picture drawn over the rectangle or a part of it: each corner's pixels are scaled
// by the rounded rectangle's antialiased coverage there, every other pixel is left alone. A
// rectangle too small for four separate corners is covered by one mask; a corner off the
// part drawn takes no memory. No failure path; a value type, no thread claims.
class RoundedCorners final {
public:
    RoundedCorners() = default;
    // `part`: what is drawn of the rectangle of `size` (its own pixels, top-left origin),
    // with `origin` its top-left corner.
    RoundedCorners(QSize size, const QRect& part, QPoint origin);

    // Cuts the corners out of `target` within `clip` (target pixels), the part's top-left
    // corner lying at `origin` in the target.
    void cut(QImage& target, QPoint origin, const QRegion& clip) const;

private:
    std::array<QImage, 4> m_masks; // the corners' coverage, top-left clockwise
    std::array<QPoint, 4> m_at; // each mask's top-left corner in the part
};
