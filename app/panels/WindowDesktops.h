#pragma once

class QWidget;

// Asks the X11 window manager to keep a managed top-level window on every desktop
// (_NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY). Call it before the window
// is shown: the requests are properties of the unmapped window, which the window
// manager reads when it maps it. Does nothing off X11. Main thread.
namespace WindowDesktops {

void requestAllDesktops(QWidget& window);

} // namespace WindowDesktops
