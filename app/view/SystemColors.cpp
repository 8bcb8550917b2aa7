/*
 * Builds the views' colours through one clamping helper, and dims a given ink by scaling the
 * opacity it already has.
 */
#include "app/view/SystemColors.h"

#include <algorithm>
#include <cmath>

namespace SystemColors {

QColor rgb(int r, int g, int b, double alpha)
{
    QColor c(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
    // A NaN passes through std::clamp unchanged, so a non-finite opacity is caught first and
    // counts as fully opaque.
    c.setAlphaF(static_cast<float>(std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0));
    return c;
}

QColor cyan(double alpha) { return rgb(50, 173, 230, alpha); }
QColor blue(double alpha) { return rgb(0, 122, 255, alpha); }
QColor red(double alpha) { return rgb(255, 59, 48, alpha); }
QColor purple(double alpha) { return rgb(175, 82, 222, alpha); }
QColor pink(double alpha) { return rgb(255, 45, 85, alpha); }
QColor white(double alpha) { return rgb(255, 255, 255, alpha); }
QColor black(double alpha) { return rgb(0, 0, 0, alpha); }

QColor secondary(QColor ink)
{
    // Multiplies instead of setting, so an ink at 0.8 comes out at 0.4.
    ink.setAlphaF(ink.alphaF() * 0.5f);
    return ink;
}

QColor tertiary(QColor ink)
{
    ink.setAlphaF(ink.alphaF() * 0.26f);
    return ink;
}

} // namespace SystemColors
