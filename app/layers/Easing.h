#pragma once

// Pacing of one cycle: linear, ease-out as the cubic Bézier (0, 0, 0.58, 1), or ease-in-out
// as (0.42, 0, 0.58, 1).
enum class Timing { Linear, EaseOut, EaseInOut };

// The eased progress of `t` in [0, 1]; EaseOut solves the Bézier's x(s) = t exactly (to
// double precision) and returns y(s).
[[nodiscard]] double eased(Timing timing, double t);

// The timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) at x = `t` (clamped to [0, 1]),
// solved to double precision. Pure; any thread.
[[nodiscard]] double cubicBezier(double x1, double y1, double x2, double y2, double t);
