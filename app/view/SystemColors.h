#pragma once

#include <QColor>

// The named system colours the views use, as light-appearance sRGB values, with an optional
// opacity (0…1). One table so every window agrees. The "secondary" and "tertiary" text
// styles are the given ink at reduced opacity. Pure functions.
namespace SystemColors {

[[nodiscard]] QColor cyan(double alpha = 1);   // 50, 173, 230
[[nodiscard]] QColor blue(double alpha = 1);   // 0, 122, 255
[[nodiscard]] QColor red(double alpha = 1);    // 255, 59, 48
[[nodiscard]] QColor purple(double alpha = 1); // 175, 82, 222
[[nodiscard]] QColor pink(double alpha = 1);   // 255, 45, 85
[[nodiscard]] QColor white(double alpha = 1);
[[nodiscard]] QColor black(double alpha = 1);

// Text styles over an ink colour.
[[nodiscard]] QColor secondary(QColor ink); // ink at 50 %
[[nodiscard]] QColor tertiary(QColor ink);  // ink at 26 %

// An sRGB colour from 0…255 components and an opacity 0…1.
[[nodiscard]] QColor rgb(int r, int g, int b, double alpha = 1);

} // namespace SystemColors
