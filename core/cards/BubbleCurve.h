#pragma once

#include <span>
#include <vector>

// Geometry of the message sheet's curved list: where each row sits, how large it is
// drawn, how far it leans back and how visible it is, so that rows shrink, tilt and
// fade away from the sheet's centre like labels on a drum. Also the content's row
// centres and scroll range. Pure arithmetic in points; no drawing, no state.
namespace BubbleCurve {

inline constexpr double kRadius = 120;        // the sheet's centre lies this far below its top
inline constexpr double kRowHeight = 42;      // row height of the fixed-height layout
inline constexpr double kRowStep = 48;        // row height plus the 6-point gap
inline constexpr double kTop = 46;            // sheet top to the origin of the content
inline constexpr double kPaddingTop = 30;     // empty content above the first row
inline constexpr double kPaddingBottom = 70;  // empty content below the last row
inline constexpr double kViewport = 194;      // height of the visible part of the list

// Placement of one row.
struct Row {
    double dy = 0;       // row centre below the sheet's centre (negative above)
    double scale = 1;    // 0.58 to 1
    double tilt = 0;     // degrees, -55 to 55, positive below the centre
    double opacity = 1;  // 0 to 1

    friend bool operator==(const Row&, const Row&) = default;
};

// Placement of a row whose centre is dy below the sheet's centre. Fully visible from
// 58 above to 96 below the centre, gone from 84 above and 118 below.
[[nodiscard]] Row row(double dy);

// Row whose centre lies at `centre` in content coordinates (see centres()), with the
// list scrolled by `scroll` and stretched by the overscroll `stretch`.
[[nodiscard]] Row rowAtCentre(double centre, double scroll, double stretch);

// Row `index` of the fixed-height layout.
[[nodiscard]] Row rowAtIndex(int index, double scroll, double stretch);

// Content-coordinate centre of each row of the given heights, rows `gap` apart.
[[nodiscard]] std::vector<double> centres(std::span<const double> heights, double gap);

// Largest scroll offset for rows of these heights; 0 when everything fits.
[[nodiscard]] double maxScroll(std::span<const double> heights, double gap);

// Largest scroll offset for `count` rows of the fixed-height layout.
[[nodiscard]] double maxScroll(int count);

} // namespace BubbleCurve
