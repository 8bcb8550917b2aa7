#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Whether our windows already stand in their order above every other window, read from
// the X server's stacking of the root's children, and if not, from which of them the
// raising must start. Raising a window that already stands where it should still costs
// the X server and the compositor a restack of the screen, so the tick raises only what
// is out of place. Pure arithmetic on window ids.
namespace StackOrder {

// `stacking`: the root's mapped children, bottom to top (unmapped ones left out).
// `wanted`: our windows, bottom to top, as they must end on top of the stack.
// Answers the index of the first window of `wanted` to raise (raising it and every later
// one, in order, restores the order): `wanted.size()` when all stand right already, 0
// when another window stands between or above ours.
[[nodiscard]] std::size_t firstToRaise(std::span<const uint32_t> stacking, std::span<const uint32_t> wanted);

} // namespace StackOrder
