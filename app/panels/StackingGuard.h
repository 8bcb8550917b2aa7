#pragma once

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
// _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST_STACKING on a connection of its own and raises
// the visible HudWindows again (panels, then overlays) whenever either changes. The
// one-second tick calls `raiseNow()` as well, for window managers that do not keep
// those properties; it also notices a compositor that started or stopped since the last
// tick and has the windows' shapes sent again (one round trip). What it last found is
// `Compositor::isActiveAsSeen()` while it lives (one guard at a time).
//
// Each raise of a window makes the X server and the compositor restack and repaint, a
// cost per window per tick with many cards; so `raiseNow()` first reads the stacking
// (one round trip, and one more when other programs' windows stand above our lowest)
// and raises only from the first window out of place: nothing when all stand right.
//
// Off the xcb platform, or when the display cannot be opened, it watches nothing and
// `raiseNow()` still raises. A connection that breaks stops the watch quietly.
// Main thread only.
class StackingGuard final {
public:
    StackingGuard();
    ~StackingGuard();
    StackingGuard(const StackingGuard&) = delete;
    StackingGuard& operator=(const StackingGuard&) = delete;

    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }
    // Raises the visible windows that do not stand in order above all others; answers how
    // many it raised. Off X11 it cannot read the stacking and raises them all.
    int raiseNow();

    // Emitted after each raise caused by a change on the root window (tests wait on it).
    Signal<> raised;

private:
    void readEvents();
    // The index in `order` of the first window to raise; `order.size()` for none.
    [[nodiscard]] std::size_t firstToRaise(const std::vector<QWidget*>& order) const;

    XcbConnection m_connection;
    std::optional<bool> m_composited;
    uint32_t m_activeWindow = 0;
    uint32_t m_stacking = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
