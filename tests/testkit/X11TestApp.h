#pragma once

#include "app/time/QtOwnDispatcher.h"
#include "tests/testkit/XDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <poll.h>
#include <functional>
#include <string>

// The desktop and the QApplication of an x11 test program: one Xvfb + openbox + picom
// per process (CTest runs each test in a process of its own), and a QApplication on the
// xcb platform connected to it. Both are made on first use and live to the end of the
// process. `nullptr` when the desktop could not start;
// the test then skips with `x11Desktop().problem()`.
inline XDesktop& x11Desktop()
{
    static XDesktop desktop;
    return desktop;
}

inline QApplication* x11TestApp()
{
    if (!x11Desktop().isRunning())
        return nullptr;
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("DISPLAY", x11Desktop().display().c_str(), 1);
        static int argc = 1;
        static char name[] = "sorvane-x11-test";
        static char* argv[] = {name, nullptr};
        // Never destroyed, as in QtTestApp.h; the desktop stops at exit all the same.
        const QtOwnDispatcher ownDispatcher; // the event dispatcher the app runs
        return new QApplication(argc, argv);
    }();
    return app;
}

// Processes events until `done` answers true or `timeoutMs` passes; answers `done()`.
// For waiting on the X server (a map, a click delivered), never on a timer of ours.
inline bool x11WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        ::poll(nullptr, 0, 10);
    }
    return true;
}

// Skips the test, saying why, where the desktop could not start.
#define REQUIRE_X11_DESKTOP()                                                                                \
    if (!x11TestApp())                                                                                       \
    GTEST_SKIP() << "no X desktop: " << x11Desktop().problem()

// A real click at a root position, through XTest (xdotool).
inline void x11Click(QPoint at, int button = 1)
{
    ASSERT_EQ(x11Desktop().run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click",
                                std::to_string(button)}),
              0);
}

inline bool isOverrideRedirect(xcb_connection_t* c, uint32_t window)
{
    xcb_get_window_attributes_reply_t* reply
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool o = reply && reply->override_redirect;
    std::free(reply);
    return o;
}
