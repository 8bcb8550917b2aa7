#include "app/panels/AppResolver.h"
#include "app/panels/PlacementSpace.h"
#include "app/platform/X11WindowList.h"
#include "app/shell/SystemPlatform.h"
#include "tests/testkit/Process.h"
#include "tests/testkit/RawXWindow.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/X11TestApp.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace {

void writeEntry(const std::filesystem::path& folder, const std::string& id, const std::string& lines)
{
    std::ofstream(folder / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nExec=true\n" << lines << "\n";
}

// The app under a point as the running app asks for it: through the real desktop, own windows
// looked through.
AppResolver::Result resolveOnTheDesktop(QPointF point)
{
    return AppResolver::resolve(point, ::getpid(), SystemPlatform::appResolver());
}

std::unique_ptr<Process> showWindow(const std::string& spec)
{
    auto child = std::make_unique<Process>("/proc/self/exe", std::vector<std::string> {},
                                           Process::Environment {{"SORVANE_TEST_WINDOW", spec},
                                                                 {"DISPLAY", x11Desktop().display()}});
    return child;
}

} // namespace

TEST(AppResolverX11Test, FindsTheAppOfARealWindowUnderThePoint)
{
    if (!x11TestApp())
        GTEST_SKIP() << "no X desktop: " << x11Desktop().problem();
    // The app catalogue of this test alone; GIO reads these folders at its first use.
    TempFolder data;
    std::filesystem::create_directories(data.path() / "applications");
    writeEntry(data.path() / "applications", "sorvane.test.Window", "Name=Test Window");
    writeEntry(data.path() / "applications", "sorvane.test.Classy", "Name=Classy\nStartupWMClass=ClassyWindow");
    ::setenv("XDG_DATA_DIRS", data.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (data.path() / "none").c_str(), 1);

    auto byID = showWindow("100,100,400,300;sorvane.test.Window;");
    auto byClass = showWindow("700,100,300,300;;ClassyWindow");
    ASSERT_TRUE(byID->waitForOutput("ready", std::chrono::seconds(10))) << byID->output();
    ASSERT_TRUE(byClass->waitForOutput("ready", std::chrono::seconds(10))) << byClass->output();

    const PlacementSpace space = PlacementSpace::current();
    const QPointF inFirst = space.topLeftFromRoot({250, 250});
    AppResolver::Result result;
    const bool found = x11WaitUntil([&] {
        result = resolveOnTheDesktop(inFirst);
        return result.kind == AppResolver::Result::Kind::Found;
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(result.found.bundleID, "sorvane.test.Window");
    EXPECT_EQ(result.found.name, "Test Window");
    ASSERT_TRUE(result.found.rect.has_value());
    EXPECT_TRUE(result.found.rect->contains(inFirst));
    // The frame includes the window manager's decorations around the 400 x 300 client.
    EXPECT_GE(result.found.rect->width(), 400);
    EXPECT_GT(result.found.rect->height(), 300);

    AppResolver::Result classy;
    EXPECT_TRUE(x11WaitUntil([&] {
        classy = resolveOnTheDesktop(space.topLeftFromRoot({850, 250}));
        return classy.kind == AppResolver::Result::Kind::Found;
    }));
    EXPECT_EQ(classy.found.bundleID, "sorvane.test.Classy");

    // A window of our own in front is looked through.
    auto ownProperties = RawXWindow::frame(150, 150, 200, 200);
    ownProperties.applicationID = "sorvane.test.Classy";
    ownProperties.pid = uint32_t(::getpid());
    RawXWindow own(x11Desktop().display(), ownProperties);
    ASSERT_TRUE(x11WaitUntil([&] { return own.isViewable(); }));
    own.activate();
    EXPECT_TRUE(x11WaitUntil([&] { return own.activeWindow() == own.id(); }));
    EXPECT_EQ(resolveOnTheDesktop(space.topLeftFromRoot({250, 250})).found.bundleID,
              "sorvane.test.Window");

    // Nothing under an empty part of the screen.
    EXPECT_EQ(resolveOnTheDesktop(space.topLeftFromRoot({1200, 750})).kind,
              AppResolver::Result::Kind::Nothing);
    x11Desktop().screenshot(std::string(SORVANE_BINARY_DIR) + "/x11-appresolver.png");
}

TEST(AppResolverX11Test, ADockWindowWithoutAccessibilityAsksForIt)
{
    if (!x11TestApp())
        GTEST_SKIP() << "no X desktop: " << x11Desktop().problem();
    // No session bus in the test: accessibility reads as off.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvane-test-bus", 1);
    auto dockProperties = RawXWindow::frame(0, 740, 1280, 60);
    dockProperties.pid = uint32_t(::getppid());
    dockProperties.windowType = "DOCK";
    RawXWindow dock(x11Desktop().display(), dockProperties);
    ASSERT_TRUE(x11WaitUntil([&] { return dock.isViewable(); }));
    const QPointF onDock = PlacementSpace::current().topLeftFromRoot({640, 770});
    EXPECT_TRUE(x11WaitUntil([&] {
        return resolveOnTheDesktop(onDock).kind == AppResolver::Result::Kind::NeedsAccessibility;
    }, 10000));
}

TEST(AppResolverX11Test, MalformedPropertiesAreReadAsMissing)
{
    if (!x11TestApp())
        GTEST_SKIP() << "no X desktop: " << x11Desktop().problem();
    const PlacementSpace space = PlacementSpace::current();
    // A pid written as text, a type list of strings, a class without its NUL separators,
    // frame extents of the wrong length and an application ID of binary junk.
    RawXWindow odd(x11Desktop().display(), RawXWindow::frame(100, 100, 300, 200));
    ASSERT_TRUE(x11WaitUntil([&] { return odd.isViewable(); }));
    odd.setProperty("_NET_WM_PID", XCB_ATOM_STRING, 8, "1234", 4);
    odd.setProperty("_NET_WM_WINDOW_TYPE", XCB_ATOM_STRING, 8, "DOCK", 4);
    odd.setProperty("WM_CLASS", XCB_ATOM_STRING, 8, "NoSeparator", 11);
    const uint32_t twoExtents[] = {5, 5};
    odd.setProperty("_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32, twoExtents, 2);
    const char junk[] = {'\xff', '\0', 'x', '\n'};
    odd.setProperty("_GTK_APPLICATION_ID", odd.atom("UTF8_STRING"), 8, junk, sizeof junk);
    // Without a readable pid the window is skipped.
    EXPECT_EQ(resolveOnTheDesktop(space.topLeftFromRoot({250, 200})).kind,
              AppResolver::Result::Kind::Nothing);

    // A readable pid makes it an ordinary window; nothing names its app, so still nothing,
    // and the window list reads what it can.
    const uint32_t pid = uint32_t(::getppid());
    odd.setProperty("_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pid, 1);
    const uint32_t huge[] = {0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u};
    odd.setProperty("_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32, huge, 4);
    std::optional<WindowInfo> seen;
    EXPECT_TRUE(x11WaitUntil([&] {
        for (const WindowInfo& w : X11WindowList::frontToBack()) {
            if (w.id == odd.id() && w.pid == int64_t(pid))
                seen = w;
        }
        return seen.has_value();
    }));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->type, WindowInfo::Type::Normal);
    EXPECT_EQ(seen->classInstance, "NoSeparator");
    EXPECT_EQ(seen->className, "");
    ASSERT_TRUE(seen->bounds.has_value());
    EXPECT_LT(seen->bounds->width(), 1000); // the absurd extents are ignored
    EXPECT_EQ(resolveOnTheDesktop(space.topLeftFromRoot({250, 200})).kind,
              AppResolver::Result::Kind::Nothing);
}
