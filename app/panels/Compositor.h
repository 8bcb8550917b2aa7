#pragma once

#include <cstdint>
#include <optional>

class XcbConnection;

// Whether a compositing manager runs on the screen: the owner of the _NET_WM_CM_S<n>
// selection. Without one, translucent windows show black, so round panels fall back
// to a bounding shape (WindowShape) and the overlays shrink to what they draw.
//
// Asked afresh each time (a compositor may start or stop while we run); one round trip.
// Off the xcb platform there is no X server and the answer is `true`: the offscreen
// platform composes by itself. Main thread only.
namespace Compositor {

[[nodiscard]] bool isActive();
// The same question on a given connection; false for an invalid one.
[[nodiscard]] bool isActive(XcbConnection& connection);

// The answer as last seen by a watcher that keeps it (StackingGuard's CompositorWatch, on
// a connection of its own, from the selection's events), with no round trip: what a
// window shown or reshaped asks, so a busy X server never holds the event loop for it.
// While nobody keeps it, or before its first answer, the same as `isActive()`.
[[nodiscard]] bool isActiveAsSeen();
// For the watcher: what it found, or nothing when it stops watching.
void setSeen(std::optional<bool> active);

} // namespace Compositor
