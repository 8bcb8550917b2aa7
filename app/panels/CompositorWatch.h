#pragma once

#include "core/support/ThreadChecker.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

class XcbConnection;

// Knows whether a compositing manager runs (the owner of _NET_WM_CM_S<n>) without ever
// waiting for the X server: it asks for the selection's owner once and reads the answer
// only when it has come, and from then on learns every change of owner from the XFixes
// selection events. A frozen or busy X server thus never holds the caller's thread.
//
// It lives on a connection of its owner's (StackingGuard's), whose events the owner reads
// and hands to `take()`; `poll()` reads the pending answer without waiting. Where the
// server has no XFixes, `refresh()` asks again (at most one question in flight), so the
// answer then follows within one call of `refresh()`.
//
// Unknown (`active()` empty) until the first answer. Main thread only.
class CompositorWatch final {
public:
    // Starts watching; on an invalid connection it never knows anything.
    explicit CompositorWatch(XcbConnection& connection);
    CompositorWatch(const CompositorWatch&) = delete;
    CompositorWatch& operator=(const CompositorWatch&) = delete;

    [[nodiscard]] std::optional<bool> active() const { return m_active; }
    [[nodiscard]] bool hasEvents() const { return m_eventBase != 0; }

    // An event read from the connection; true when it changed the answer. Events of
    // others are ignored.
    bool take(const xcb_generic_event_t& event);
    // Takes the answer to the question in flight if it has come; true when it changed the
    // answer. Never waits.
    bool poll();
    // Without XFixes events: asks again unless a question is in flight. Never waits.
    void refresh();

private:
    void ask();
    bool set(bool active);

    XcbConnection& m_connection;
    uint32_t m_selection = 0;
    uint8_t m_eventBase = 0;
    std::optional<unsigned int> m_question;
    unsigned int m_asked = 0;
    // An event that came after the question was answered by the server is newer than the
    // answer: the answer is then not applied.
    bool m_newerThanQuestion = false;
    std::optional<bool> m_active;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
