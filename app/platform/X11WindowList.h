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
// a malformed property leaves its field empty. Main thread only.
namespace X11WindowList {

[[nodiscard]] std::vector<WindowInfo> frontToBack();
[[nodiscard]] std::vector<WindowInfo> frontToBack(XcbConnection& connection, const PlacementSpace& space);

} // namespace X11WindowList
