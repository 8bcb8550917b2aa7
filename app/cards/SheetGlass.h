#pragma once

#include <QImage>

// The message sheet's still layers, drawn once per pixel ratio: its surface (a soft shadow
// 10 points down, the glass stand-in with its milky gradient, the bright inner rim and the
// faint blue glow along the upper inside) and the rim line that goes over the rows, both the
// panel's size, and the disc that cuts the rows, the disc's size. Pure drawing, no state.
namespace SheetGlass {

struct Layers {
    QImage surface;
    QImage rim;
    QImage mask;
};

[[nodiscard]] Layers draw(double ratio);

} // namespace SheetGlass
