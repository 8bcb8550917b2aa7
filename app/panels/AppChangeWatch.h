#pragma once

#include <functional>
#include <thread>

using GMainContext = struct _GMainContext;
using GMainLoop = struct _GMainLoop;

// Hears GIO's reports that the installed apps changed (an entry added, edited or removed in
// an "applications" folder). GIO reports on the GLib main context of the thread that asked
// for its monitor, and the app's event loop is Qt's own, which never runs GLib's: so the
// watch runs a context of its own on a thread of its own, asleep until GIO reports.
// `changed` is called on that thread. Made and destroyed on one thread; destruction stops
// and joins the watch's thread.
class AppChangeWatch {
public:
    explicit AppChangeWatch(std::function<void()> changed);
    ~AppChangeWatch();
    AppChangeWatch(const AppChangeWatch&) = delete;
    AppChangeWatch& operator=(const AppChangeWatch&) = delete;

    // False when the watch could not start (no descriptor or thread left): changes are
    // then not heard, and the cause was logged.
    [[nodiscard]] bool isFollowing() const { return m_thread.joinable(); }

private:
    std::function<void()> m_changed;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::thread m_thread;
};
