// Opening a watched app from the message sheet on a real desktop: an open window of it is
// brought forward through the window manager, and nothing is launched.

#include "app/orb/NotificationOpener.h"
#include "app/platform/WorkspaceLinux.h"
#include "app/platform/X11WindowList.h"
#include "app/shell/SystemPlatform.h"
#include "tests/testkit/RawXWindow.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/X11TestApp.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr const char* kApp = "sorvane.test.Raise";

// Asks the window manager to minimise a window, as its own client would (ICCCM).
void iconify(RawXWindow& window)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window.id();
    message.type = window.atom("WM_CHANGE_STATE");
    message.data.data32[0] = 3; // IconicState
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(window.connection())).data->root;
    xcb_send_event(window.connection(), 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(window.connection());
}

} // namespace

TEST(WorkspaceLinuxX11Test, ARowsTapWithTheAppsWindowOpenActivatesItAndLaunchesNothing)
{
    REQUIRE_X11_DESKTOP();
    // The app catalogue of this test alone; GIO reads these folders at its first use.
    TempFolder data;
    std::filesystem::create_directories(data.path() / "applications");
    std::ofstream(data.path() / "applications" / (std::string(kApp) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=Raise Test\nExec=true\n";
    ::setenv("XDG_DATA_DIRS", data.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (data.path() / "none").c_str(), 1);

    std::vector<std::string> launched;
    WorkspaceLinux::Windows windows;
    windows.naming = SystemPlatform::appResolver();
    windows.activate = [](uint32_t window) { return X11WindowList::activate(window); };
    windows.ownPID = ::getpid();
    WorkspaceLinux workspace(std::move(windows), [&](const std::string& id) {
        launched.push_back(id);
        return true;
    });
    AppNotification tapped;
    tapped.app = kApp;
    tapped.id = "1";
    tapped.title = "New message";

    // The app's window, then another program's window over it, which has the focus.
    auto appProperties = RawXWindow::frame(100, 100, 400, 300);
    appProperties.applicationID = kApp;
    appProperties.pid = uint32_t(::getppid());
    std::optional<RawXWindow> shown;
    RawXWindow& app = shown.emplace(x11Desktop().display(), appProperties);
    ASSERT_TRUE(x11WaitUntil([&] { return app.isViewable(); }));
    auto otherProperties = RawXWindow::frame(150, 150, 400, 300);
    otherProperties.pid = uint32_t(::getppid());
    RawXWindow other(x11Desktop().display(), otherProperties);
    ASSERT_TRUE(x11WaitUntil([&] { return other.isViewable(); }));
    other.activate();
    ASSERT_TRUE(x11WaitUntil([&] { return other.activeWindow() == other.id(); }));

    NotificationOpener::open(tapped, workspace);
    EXPECT_TRUE(x11WaitUntil([&] { return app.activeWindow() == app.id(); }));
    EXPECT_TRUE(launched.empty());
    x11Desktop().screenshot(std::string(SORVANE_BINARY_DIR) + "/x11-workspace-raised.png");

    // Minimised, it comes back from its icon.
    iconify(app);
    ASSERT_TRUE(x11WaitUntil([&] { return !app.isViewable(); }));
    other.activate();
    ASSERT_TRUE(x11WaitUntil([&] { return other.activeWindow() == other.id(); }));
    NotificationOpener::open(tapped, workspace);
    EXPECT_TRUE(x11WaitUntil([&] { return app.isViewable() && app.activeWindow() == app.id(); }));
    EXPECT_TRUE(launched.empty());

    // With the app's window gone, only another program's window is open: the tap
    // launches the app and brings nothing forward.
    shown.reset();
    ASSERT_TRUE(x11WaitUntil([&] {
        for (const WindowInfo& w : X11WindowList::frontToBack())
            if (w.applicationID == kApp)
                return false;
        return true;
    }));
    other.activate();
    ASSERT_TRUE(x11WaitUntil([&] { return other.activeWindow() == other.id(); }));
    NotificationOpener::open(tapped, workspace);
    EXPECT_EQ(launched, std::vector<std::string> {kApp});
    EXPECT_EQ(other.activeWindow(), other.id());
}
