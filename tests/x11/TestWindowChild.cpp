// When SORVANE_TEST_WINDOW is set, this test program is another application's process
// instead: it shows one ordinary window with its own _NET_WM_PID, says "ready" on
// standard error and stays until it is killed. The value is
// "x,y,width,height;applicationID;wmClass" (either name may be empty).
#include "tests/testkit/RawXWindow.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

int runTestWindow(const std::string& spec)
{
    RawXWindow::Properties p;
    std::istringstream in(spec);
    std::string geometry;
    std::getline(in, geometry, ';');
    std::getline(in, p.applicationID, ';');
    std::getline(in, p.wmClass, ';');
    if (std::sscanf(geometry.c_str(), "%d,%d,%d,%d", &p.x, &p.y, &p.width, &p.height) != 4)
        return 2;
    p.pid = uint32_t(::getpid());
    p.title = "test window " + p.applicationID + p.wmClass;
    const char* display = std::getenv("DISPLAY");
    RawXWindow window(display ? display : "", p);
    if (!window.isValid())
        return 1;
    std::fputs("ready\n", stderr);
    std::fflush(stderr);
    pollfd fd {xcb_get_file_descriptor(window.connection()), POLLIN, 0};
    while (!xcb_connection_has_error(window.connection())) {
        ::poll(&fd, 1, 1000);
        (void)window.buttonPresses();
    }
    return 0;
}

const bool kIsChild = [] {
    if (const char* spec = std::getenv("SORVANE_TEST_WINDOW"))
        ::_exit(runTestWindow(spec));
    return false;
}();

} // namespace
