#pragma once

#include <QFont>

// The system font at a size given in points of the screen (one point is one logical
// pixel), whatever the desktop's font DPI: Qt's point sizes go through the logical DPI,
// so 13.5 "points" would come out about 18 pixels at 96 dpi. Main thread.
[[nodiscard]] QFont cardFont(double pixels, QFont::Weight weight = QFont::Normal);
