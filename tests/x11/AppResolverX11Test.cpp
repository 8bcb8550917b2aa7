#include "app/panels/AppResolver.h"
#include "app/panels/SpecSpace.h"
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

    const SpecSpace space = SpecSpace::current();
    const QPointF inFirst = space.topLeftFromRoot({250, 250});
    AppResolver::Result result;
    const bool found = x11WaitUntil([&] {
        result = AppResolver::resolve(inFirst, ::getpid());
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
        classy = AppResolver::resolve(space.topLeftFromRoot({850, 250}), ::getpid());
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
    EXPECT_EQ(AppResolver::resolve(space.topLeftFromRoot({250, 250}), ::getpid()).found.bundleID,
              "sorvane.test.Window");

    // Nothing under an empty part of the screen.
    EXPECT_EQ(AppResolver::resolve(space.topLeftFromRoot({1200, 750}), ::getpid()).kind,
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
    const QPointF onDock = SpecSpace::current().topLeftFromRoot({640, 770});
    EXPECT_TRUE(x11WaitUntil([&] {
        return AppResolver::resolve(onDock, ::getpid()).kind == AppResolver::Result::Kind::NeedsAccessibility;
    }, 10000));
}
