#include "app/panels/AppChangeWatch.h"

#include "core/support/Log.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <system_error>
#include <utility>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// GLib ends the process when a new context finds no descriptor for its wake-up; asked
// first, a process at its descriptor limit goes on without the watch instead.
bool descriptorLeft()
{
    const int probe = ::eventfd(0, EFD_CLOEXEC);
    if (probe < 0)
        return false;
    ::close(probe);
    return true;
}

} // namespace

AppChangeWatch::AppChangeWatch(std::function<void()> changed)
    : m_changed(std::move(changed))
{
    if (!descriptorLeft()) {
        Log::write(std::string("changes to the installed apps are not followed: ") + std::strerror(errno));
        return;
    }
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    std::promise<void> listening;
    std::future<void> ready = listening.get_future();
    try {
        m_thread = std::thread([this, &listening] {
            ::pthread_setname_np(::pthread_self(), "sorvane.apps");
            g_main_context_push_thread_default(m_context);
            GAppInfoMonitor* monitor = g_app_info_monitor_get();
            const gulong handler = g_signal_connect_swapped(
                monitor, "changed", G_CALLBACK(+[](AppChangeWatch* watch) { watch->m_changed(); }), this);
            listening.set_value();
            g_main_loop_run(m_loop);
            g_signal_handler_disconnect(monitor, handler);
            g_object_unref(monitor);
            g_main_context_pop_thread_default(m_context);
        });
    } catch (const std::system_error& error) {
        Log::write(std::string("changes to the installed apps are not followed: ") + error.what());
        g_main_loop_unref(std::exchange(m_loop, nullptr));
        g_main_context_unref(std::exchange(m_context, nullptr));
        return;
    }
    // A change made right after this returns is heard.
    ready.wait();
}

AppChangeWatch::~AppChangeWatch()
{
    if (m_thread.joinable()) {
        // Quit from inside the loop: a quit before the loop had begun to run would be lost.
        g_main_context_invoke(
            m_context,
            +[](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
        m_thread.join();
    }
    if (m_loop)
        g_main_loop_unref(m_loop);
    if (m_context)
        g_main_context_unref(m_context);
}
