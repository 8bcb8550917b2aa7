#include "core/paths/HUDPaths.h"
#include "app/platform/SystemBus.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/TerminationSignals.h"
#include "app/time/QtOwnDispatcher.h"
#include "core/socket/CommandServer.h"
#include "core/support/Log.h"

#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

extern "C" void ignorePipeSignal(int)
{
}

AppDelegate* g_delegate = nullptr;

// Qt, the X connection, the threads' wake-ups, the socket and the state files need about
// thirty descriptors together, and clients may take half of them: with fewer, start-up
// failed in misleading ways, or GLib aborted when a thread found none for its wake-up.
constexpr rlim_t kLeastDescriptors = 64;

// The last steps of every end of the run, after the server was stopped: a reply already
// handed back (quit's "ok") is written, and the log is written out.
void finishRun()
{
    // The server no longer waits for the main thread.
    if (CommandServer* server = g_delegate ? g_delegate->server() : nullptr)
        server->waitUntilFinished(std::chrono::seconds(1));
    Log::finish(std::chrono::seconds(1));
    std::fflush(stdout);
    std::fflush(stderr);
}

// Qt's X11 platform ends the process with exit(1) from inside the event loop when the
// display goes away. The run then ends in the same order as a termination, the socket
// file removed, and with status 1 as Qt meant; like main()'s own end it skips the
// static destructors, which the server thread and the log thread may still outlive.
// main() itself ends with _exit, which never comes here.
extern "C" void endInOrderAtExit()
{
    static bool ending = false;
    if (!g_delegate || std::exchange(ending, true))
        return;
    g_delegate->applicationWillTerminate();
    finishRun();
    ::_exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (rlimit limit {}; ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kLeastDescriptors) {
        std::fprintf(stderr, "sorvane: it needs at least %llu open files, and this process may open %llu (ulimit -n)\n",
                     static_cast<unsigned long long>(kLeastDescriptors), static_cast<unsigned long long>(limit.rlim_cur));
        return 1;
    }
    // Without a display the socket side still serves, on Qt's offscreen platform.
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // From here on SIGINT and SIGTERM wait for the main loop (start-up step 12 reads
    // them) instead of ending the process; the signal mask stays empty.
    if (!TerminationSignals::install())
        Log::write("SIGINT and SIGTERM could not be caught: they end the process without its clean-up");
    // Sockets pass MSG_NOSIGNAL on every send; this covers a closed standard error. A
    // handler that does nothing rather than SIG_IGN: an ignored signal stays ignored
    // across exec, a caught one does not, so the apps started from here keep SIGPIPE.
    struct sigaction pipeAction {};
    pipeAction.sa_handler = &ignorePipeSignal;
    sigemptyset(&pipeAction.sa_mask);
    pipeAction.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &pipeAction, nullptr);

    Log::setFolder([] { return HUDPaths::folder(); });

    std::optional<QtOwnDispatcher> ownDispatcher(std::in_place);
    QApplication app(argc, argv);
    ownDispatcher.reset();
    SystemBus::startAccessBridge();
    // No main window: closing the setup window must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);

    // Never destroyed: the process ends with _exit below, while the server thread may
    // still be waiting on a hop to the main thread.
    auto* delegate = new AppDelegate(QCoreApplication::arguments());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, delegate, &AppDelegate::applicationWillTerminate);
    QMetaObject::invokeMethod(delegate, &AppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
    g_delegate = delegate;
    std::atexit(&endInOrderAtExit);

    const int status = QApplication::exec();
    // The server was stopped on aboutToQuit.
    finishRun();
    ::_exit(status);
}
