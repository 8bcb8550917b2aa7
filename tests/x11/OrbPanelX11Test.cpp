#include "app/layers/FrameClock.h"
#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbArt.h"
#include "app/orb/OrbView.h"
#include "app/orb/WaterBaker.h"
#include "app/panels/HudWindow.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/RawXWindow.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/X11Orb.h"
#include "tests/testkit/X11TestApp.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <xcb/xcb.h>

// The orb's own panel as the bar builds it, on a real X server: what the panels' tests
// show for a plain round window must hold for the orb too (its input shape is the orb's
// circle, presses inside reach the orb view, it never takes the focus).
namespace {

// The orb as the app bakes its water, and whether a press runs, at each change of it the
// orb controller announces.
struct Orb : X11Orb<ThreadWaterBaker> {
    Orb()
        : X11Orb({{"no.such.app", "Nothing"}})
    {
        pressWatch = ui->changed.connect([this] {
            if (presses.empty() ? ui->pressing() : presses.back() != ui->pressing())
                presses.push_back(ui->pressing());
        });
    }

    std::vector<bool> presses;
    Connection pressWatch;
};

} // namespace

TEST(OrbPanelX11Test, PressesOnTheOrbReachItUnfocusedAndItsCornersLetClicksThrough)
{
    REQUIRE_X11_DESKTOP();
    if (!XDesktop::hasTool("xdotool"))
        GTEST_SKIP() << "missing xdotool (scripts/deps --test installs it)";
    Orb orb;
    ASSERT_TRUE(orb.show());
    HudWindow& panel = orb.bar->orbPanel();
    const QRect frame = panel.geometry();
    RawXWindow below(x11Desktop().display(), RawXWindow::frame(frame.x() - 60, frame.y() - 60, 300, 300));
    ASSERT_TRUE(x11WaitUntil([&] { return below.isViewable(); }));
    below.activate();
    ASSERT_TRUE(x11WaitUntil([&] { return below.activeWindow() == below.id(); }));
    // Raised after the orb: the stacking guard's tick puts the orb back on top.
    HudWindow::raiseAll();
    const auto id = uint32_t(panel.winId());
    EXPECT_TRUE(isOverrideRedirect(below.connection(), id));

    x11Click({frame.center().x(), frame.center().y() + 30});
    ASSERT_TRUE(x11WaitUntil([&] { return orb.presses.size() >= 2; }));
    EXPECT_TRUE(orb.presses.front()) << "the button went down on the orb";
    EXPECT_FALSE(orb.presses.back()) << "and up";
    EXPECT_EQ(below.buttonPresses(), 0);
    EXPECT_EQ(below.activeWindow(), below.id());
    EXPECT_NE(below.inputFocus(), id);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);

    // The square's corner lies outside the orb's circle: the click reaches the window below.
    const std::size_t pressed = orb.presses.size();
    x11Click({frame.x() + 3, frame.y() + 3});
    EXPECT_TRUE(x11WaitUntil([&] { return below.buttonPresses() == 1; }));
    EXPECT_EQ(orb.presses.size(), pressed);
    x11Desktop().screenshot(std::string(SORVANE_BINARY_DIR) + "/x11-orb-panel.png");
}
