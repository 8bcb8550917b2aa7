#pragma once

#include "app/panels/PlacementSpace.h"
#include "app/panels/WindowInfo.h"

#include <vector>

class XcbConnection;

// The managed top-level windows of the X server, front to back: the root's
// _NET_CLIENT_LIST_STACKING (bottom to top) walked in reverse, each read into a
// WindowInfo with its frame in the top-left space (the client's geometry translated to
// the root and grown by _NET_FRAME_EXTENTS). Off the xcb platform, without a window
// manager that keeps the list, or when the server does not answer, the list is empty;
// a malformed property leaves its field empty. Main thread only (checked in debug
// builds).
namespace X11WindowList {

[[nodiscard]] std::vector<WindowInfo> frontToBack();
[[nodiscard]] std::vector<WindowInfo> frontToBack(XcbConnection& connection, const PlacementSpace& space);

// Asks the window manager to bring a window of the list forward: the EWMH
// _NET_ACTIVE_WINDOW message, sent to the root as a pager would (source 2), which also
// brings a minimised window back and switches to its desktop. It carries the X server's
// time, learnt from a property change on a window of a connection of its own, waited for
// at most a fifth of a second (the current time stands in after that), and waits as long
// at most for the server to have handled the message before it closes. False when no
// connection could be made or the message could not be sent; whether the window manager
// honours it is its own choice.
[[nodiscard]] bool activate(uint32_t window);

} // namespace X11WindowList
