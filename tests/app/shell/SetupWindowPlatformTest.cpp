#include "app/shell/SystemPlatform.h"

#include "app/layers/FrameClock.h"
#include "app/setup/SetupView.h"
#include "tests/app/setup/SetupTestKit.h"
#include "tests/testkit/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The desktop session's answers where the session has no bus and no compositor: the
// window still gets a complete platform and nothing blocks or fails.
TEST(SetupWindowPlatformTest, WithoutASessionBusAccessibilityIsOffAndNothingFails)
{
    TempFolder folder;
    const std::string address = "unix:path=" + (folder / "no-bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
    // The window reads and writes "setup.json" in the support folder: keep it here.
    ::setenv("SORVANE_HOME", (folder / "support").c_str(), 1);
    SetupTest::application();

    auto platform = SystemPlatform::setupWindow();
    EXPECT_FALSE(platform.accessibilityEnabled());
    EXPECT_FALSE(platform.sandboxed());
    EXPECT_TRUE(platform.alert);

    ::setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
    EXPECT_TRUE(platform.sandboxed());
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");

    FakeTimeSource time;
    FrameClock frames {time};
    SetupWindow window(time, frames, std::move(platform));
    EXPECT_FALSE(window.status().accessibility);
    window.show();
    EXPECT_TRUE(window.isVisible());
    time.advance(1);
    EXPECT_EQ(window.view().windowOpacity(), 1);
    window.close();
    time.advance(1);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
