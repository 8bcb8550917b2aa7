#pragma once

#include "app/panels/XcbConnection.h"
#include "core/support/ThreadChecker.h"

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// Keeps the panels and overlays above windows the window manager raises after them.
// Override-redirect windows are never restacked by the window manager, so a window
// raised or activated later covers them; the guard watches the root window's
// _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST_STACKING on a connection of its own and raises
// the visible HudWindows again (panels, then overlays) whenever either changes. The
// one-second tick calls `raiseNow()` as well, for window managers that do not keep
// those properties; it also notices a compositor that started or stopped since the last
// tick and has the windows' shapes sent again (one round trip).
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
    // Raises the visible windows; answers how many.
    int raiseNow();

    // Called after each raise caused by a change on the root window (tests wait on it).
    std::function<void()> onRaised;

private:
    void readEvents();

    XcbConnection m_connection;
    std::optional<bool> m_composited;
    uint32_t m_activeWindow = 0;
    uint32_t m_stacking = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
