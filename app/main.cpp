#include "paths/HUDPaths.h"
#include "shell/AppDelegate.h"
#include "shell/TerminationSignals.h"
#include "socket/CommandServer.h"
#include "support/Log.h"

#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display the socket side still serves, on Qt's offscreen platform.
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // Before QApplication starts any thread, so every thread inherits the mask.
    TerminationSignals::block();
    // Sockets pass MSG_NOSIGNAL on every send; this covers a closed standard error.
    std::signal(SIGPIPE, SIG_IGN);

    Log::setFolder([] { return HUDPaths::folder(); });

    QApplication app(argc, argv);
    // No main window: closing the setup window must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);

    // Never destroyed: the process ends with _exit below, while the server thread may
    // still be waiting on a hop to the main thread.
    auto* delegate = new AppDelegate(QCoreApplication::arguments());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, delegate, &AppDelegate::applicationWillTerminate);
    QMetaObject::invokeMethod(delegate, &AppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);

    const int status = QApplication::exec();
    // The server was stopped on aboutToQuit; let it finish writing a reply already
    // handed back (quit's "ok"). It no longer waits for this thread.
    if (CommandServer* server = delegate->server())
        server->waitUntilFinished(std::chrono::seconds(1));
    Log::drain(std::chrono::seconds(1));
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}
