#pragma once

#include <QPainterPath>

// The part of `path` between the fractions `start` and `end` (0…1) of its length, following
// its elements in order (a stroke's start and end, as a trimmed stroke shows them). Curves
// are split, not flattened, so the piece stays smooth; several subpaths count end to end.
// Fractions are clamped; start ≥ end gives an empty path. Pure function.
[[nodiscard]] QPainterPath trimmedPath(const QPainterPath& path, double start, double end);
