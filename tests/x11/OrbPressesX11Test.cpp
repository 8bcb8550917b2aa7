// The real sorvane process on the test desktop, driven with XTest (xdotool) as a person
// would: a click in another app's window closes the open message sheet, and a drop pulled
// from the hub and let go on another app's window makes that app watched.
#include "tests/testkit/Process.h"
#include "tests/testkit/RawXWindow.h"
#include "tests/testkit/SorvaneTest.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/UnixClient.h"
#include "tests/testkit/X11TestApp.h"

#include <QRect>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The desktop's view of the sorvane process's windows, on a connection of the test's own.
class Windows final {
public:
    explicit Windows(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr))
    {
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        auto cookie = xcb_intern_atom(m_c, 0, 11, "_NET_WM_PID");
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_c, cookie, nullptr);
        m_pid = reply ? reply->atom : XCB_NONE;
        std::free(reply);
    }
    ~Windows() { xcb_disconnect(m_c); }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // The viewable top-level windows of the process, in root coordinates.
    std::vector<QRect> shown(pid_t pid)
    {
        std::vector<QRect> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return out;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            if (pidOf(w) != uint32_t(pid) || !isViewable(w))
                continue;
            xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
            if (g)
                out.emplace_back(g->x, g->y, g->width, g->height);
            std::free(g);
        }
        std::free(tree);
        return out;
    }

private:
    uint32_t pidOf(xcb_window_t w)
    {
        auto cookie = xcb_get_property(m_c, 0, w, m_pid, XCB_ATOM_CARDINAL, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_c, cookie, nullptr);
        uint32_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return pid;
    }

    bool isViewable(xcb_window_t w)
    {
        auto reply = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pid = XCB_NONE;
};

using SorvaneRun::waitUntil;

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OrbPressesX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* exe = std::getenv("SORVANE_EXE");
        if (!exe)
            GTEST_SKIP() << "SORVANE_EXE is not set";
        if (!x11Desktop().isRunning())
            GTEST_SKIP() << "no X desktop: " << x11Desktop().problem();
        if (!XDesktop::hasTool("xdotool"))
            GTEST_SKIP() << "missing xdotool (scripts/deps --test installs it)";
        // The orb in the middle of the screen.
        folder.write("support/orb.json", R"({"x":0.5,"y":0.5})");
        sorvane = std::make_unique<Process>(exe, std::vector<std::string> {"--no-system"},
                                            SorvaneRun::desktopEnvironment(folder, home, x11Desktop().display()));
        ASSERT_TRUE(sorvane->waitForOutput(SorvaneRun::listeningLine(home + "/hud.sock"))) << sorvane->output();
        // The orb is the process's one square window.
        ASSERT_TRUE(waitUntil([&] {
            const auto shown = windows.shown(sorvane->pid());
            if (shown.size() != 1 || shown.front().width() != shown.front().height())
                return false;
            orb = shown.front();
            return true;
        })) << "no orb window";
    }

    void xdotool(const std::vector<std::string>& steps)
    {
        std::vector<std::string> command {"xdotool"};
        command.insert(command.end(), steps.begin(), steps.end());
        ASSERT_EQ(x11Desktop().run(command), 0);
    }

    // The sheet is the one window of the process far larger than the orb (cards are smaller).
    bool sheetShown()
    {
        const auto shown = windows.shown(sorvane->pid());
        return std::any_of(shown.begin(), shown.end(), [&](const QRect& w) { return w.width() > 2 * orb.width(); });
    }

    static std::string n(int value) { return std::to_string(value); }

    std::string send(const std::string& line)
    {
        UnixClient client(home + "/hud.sock");
        if (!client.isConnected() || !client.write(line + "\n"))
            return "not sent";
        return client.readLine().value_or("no reply");
    }

    TempFolder folder;
    std::string home = folder / "support";
    std::unique_ptr<Process> sorvane;
    Windows windows {x11Desktop().display()};
    QRect orb;
};

} // namespace

TEST_F(OrbPressesX11Test, AClickInAnotherAppsWindowClosesTheOpenSheet)
{
    ASSERT_EQ(send(R"({"op":"watch","app":"vim","name":"Vim"})"), "ok");
    RawXWindow other(x11Desktop().display(), RawXWindow::frame(20, 40, 240, 160));
    ASSERT_TRUE(waitUntil([&] { return other.isViewable(); }));

    // A tap in the orb's water, away from the hub, opens the sheet of its one app.
    const QPoint centre = orb.center();
    xdotool({"mousemove", n(centre.x()), n(centre.y() + 32), "click", "1"});
    ASSERT_TRUE(waitUntil([&] { return sheetShown(); })) << "the sheet did not open";
    x11Desktop().screenshot(std::string(SORVANE_BINARY_DIR) + "/x11-sheet-open.png");

    // A click in the other window, the pointer back over the orb at once: the pointer is
    // never away long enough for the sheet to close by itself.
    xdotool({"mousemove", "140", "120", "click", "1", "mousemove", n(centre.x()), n(centre.y())});
    EXPECT_TRUE(waitUntil([&] { return other.buttonPresses() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !sheetShown(); }, 3s)) << "the sheet stayed open";
}

TEST_F(OrbPressesX11Test, ADropLetGoOnAnotherAppsWindowWatchesThatApp)
{
    // Another program's window that names its app as a desktop file of this machine does.
    Process app("/proc/self/exe", {},
                Process::Environment {{"SORVANE_TEST_WINDOW", "40,60,420,320;vim;"},
                                      {"DISPLAY", x11Desktop().display()}});
    ASSERT_TRUE(app.waitForOutput("ready", 10s)) << app.output();
    ASSERT_EQ(readFile(home + "/watch.json").find("vim"), std::string::npos);

    // Held on the hub past the hold, carried over the window and let go there.
    const QPoint centre = orb.center();
    xdotool({"mousemove", n(centre.x()), n(centre.y()), "mousedown", "1", "sleep", "0.8", "mousemove", "400",
             "300", "sleep", "0.2", "mousemove", "250", "220", "sleep", "0.2", "mouseup", "1"});
    EXPECT_TRUE(waitUntil([&] { return readFile(home + "/watch.json").find("\"vim\"") != std::string::npos; }))
        << readFile(home + "/watch.json") << sorvane->output();
    x11Desktop().screenshot(std::string(SORVANE_BINARY_DIR) + "/x11-drop-watched.png");
}
