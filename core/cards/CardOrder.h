#pragma once

#include <span>

// Arithmetic for reordering a horizontal row of cards by dragging one of them.
// A row is given as slots: the width each card takes (its own width plus any gap),
// left to right. Pure functions, no view and no state.
namespace CardOrder {

// Left edge of the card at `index`, measured from the row's start: the sum of the
// widths before it. 0 for index 0 or below; the whole row's width past the end.
[[nodiscard]] double leftEdge(std::span<const double> slots, int index);

// Index the dragged card at `index` should take among the others, once it has
// travelled `travel` points (positive to the right) from the left edge `startX` it
// had when the drag began. It goes in front of the first card whose centre its own
// centre has not passed; landing exactly on a centre does not pass it.
// An index outside the row comes back unchanged.
[[nodiscard]] int targetIndex(std::span<const double> slots, int index, double startX, double travel);

} // namespace CardOrder
