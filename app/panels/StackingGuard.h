#pragma once

#include "app/panels/CompositorWatch.h"
#include "app/panels/XcbConnection.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QWidget;

// Keeps the panels and overlays above windows the window manager raises after them.
// Override-redirect windows are never restacked by the window manager, so a window
// raised or activated later covers them; the guard watches the root window's
// _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST_STACKING on a connection of its own and checks
// the stacking whenever either changes. The one-second tick calls `check()` as well, for
// window managers that do not keep those properties. It also keeps whether a compositor
// runs (CompositorWatch, on the same connection) and has the windows' shapes sent again
// when one starts or stops; what it knows is `Compositor::isActiveAsSeen()` while it
// lives (one guard at a time).
//
// Each raise of a window makes the X server and the compositor restack and repaint, a
// cost per window per tick with many cards; so a check first reads the stacking and
// raises only from the first window out of place: nothing when all stand right.
//
// Nothing here waits for the X server: a check sends its questions and goes on when the
// answers arrive on the connection (the root's children, then the map state of other
// programs' windows above our lowest one), so a frozen or busy server delays a check but
// never holds the main thread. One check is in flight at a time; asking for one meanwhile
// runs another once it ends, so no change is missed.
//
// Off the xcb platform, or when the display cannot be opened, it watches nothing and
// `check()` raises every visible window at once. A connection that breaks stops the
// watch quietly. Main thread only.
class StackingGuard final {
public:
    StackingGuard();
    ~StackingGuard();
    StackingGuard(const StackingGuard&) = delete;
    StackingGuard& operator=(const StackingGuard&) = delete;

    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }
    // Starts a check of the stacking (at once off X11); `checked` tells its end.
    void check();

    // Emitted at the end of every check with how many windows it raised (tests wait on it).
    Signal<int> checked;

private:
    struct Check;

    void readEvents();
    void advance();
    void finish(std::size_t first);
    void compositorSeen();

    XcbConnection m_connection;
    std::unique_ptr<CompositorWatch> m_compositor;
    std::optional<bool> m_composited;
    uint32_t m_activeWindow = 0;
    uint32_t m_stacking = 0;
    std::unique_ptr<Check> m_check;
    bool m_again = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
