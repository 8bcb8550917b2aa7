#include "app/panels/HudWindow.h"
#include "app/panels/PlacementSpace.h"
#include "app/platform/XInputClickMonitor.h"
#include "tests/testkit/RawXWindow.h"
#include "tests/testkit/X11TestApp.h"

#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The click monitor on a real X server, pressed with XTest (xdotool): which presses count
// as presses elsewhere, and what starting, stopping and a dying server leave behind.
namespace {

#define REQUIRE_DESKTOP()                                                                                    \
    REQUIRE_X11_DESKTOP();                                                                                   \
    if (!XDesktop::hasTool("xdotool"))                                                                       \
    GTEST_SKIP() << "missing xdotool (scripts/deps --test installs it)"

void press(const XDesktop& desktop, QPoint at, int button = 1)
{
    ASSERT_EQ(desktop.run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click",
                           std::to_string(button)}),
              0);
}

void press(QPoint at, int button = 1)
{
    press(x11Desktop(), at, button);
}

// Once another client has a press, the server has written the raw event of that press to
// the monitor's socket too (it flushes every client together): a few rounds of the event
// loop read it.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class Panel final : public HudWindow {
public:
    explicit Panel(const QRect& qtFrame) { setPlacementFrame(PlacementSpace::current().fromQt(QRectF(qtFrame))); }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(40, 150, 90, 220)); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class Managed final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

bool exposed(QWidget& w)
{
    return w.windowHandle() && w.windowHandle()->isExposed();
}

std::string shotPath(const char* name)
{
    return std::string(SORVANE_BINARY_DIR) + "/" + name;
}

} // namespace

TEST(XInputClickMonitorX11Test, ReportsEveryMouseDownOutsideOurWindowsOnce)
{
    REQUIRE_DESKTOP();
    ASSERT_TRUE(XInputClickMonitor::isAvailable());
    RawXWindow other(x11Desktop().display(), RawXWindow::frame(100, 100, 400, 300));
    ASSERT_TRUE(x11WaitUntil([&] { return other.isViewable(); }));

    Panel panel(QRect(650, 120, 160, 160));
    panel.orderFront();
    // A managed window of ours (as the setup window is): the manager's frame lies between
    // the root and it.
    Managed managed;
    managed.setWindowTitle("ours");
    managed.setGeometry(650, 420, 240, 160);
    managed.show();
    OverlayWindow overlay;
    overlay.setPlacementFrame(PlacementSpace::current().fromQt(QRectF(150, 150, 200, 200)));
    overlay.orderFront();
    ASSERT_TRUE(x11WaitUntil([&] { return exposed(panel) && exposed(managed) && exposed(overlay); }));
    const QPoint onManaged = managed.geometry().center();
    ASSERT_FALSE(QRect(100, 100, 400, 300).contains(onManaged));

    XInputClickMonitor monitor;
    int reports = 0;
    monitor.start([&] { ++reports; });
    ASSERT_TRUE(monitor.isListening());

    // Each press is read while the pointer is still where it was pressed: the test waits
    // until the window under it has the press, then reads what the monitor was sent.
    struct Case {
        const char* what;
        QPoint at;
        int button;
        int reported;
        std::function<int()> received; // presses the window under the pointer has had
    };
    const QPoint onOther(300, 370);
    const auto otherPresses = [&] { return other.buttonPresses(); };
    const auto panelPresses = [&] { return panel.presses; };
    const auto managedPresses = [&] { return managed.presses; };
    const Case cases[] = {
        {"left button on another app's window", onOther, 1, 1, otherPresses},
        {"right button", onOther, 3, 1, otherPresses},
        {"middle button", onOther, 2, 1, otherPresses},
        {"back button", onOther, 8, 1, otherPresses},
        {"wheel up", onOther, 4, 0, otherPresses},
        {"wheel down", onOther, 5, 0, otherPresses},
        {"scroll left", onOther, 6, 0, otherPresses},
        {"scroll right", onOther, 7, 0, otherPresses},
        {"our panel", panel.geometry().center(), 1, 0, panelPresses},
        {"our managed window", onManaged, 1, 0, managedPresses},
        {"through our click-through overlay onto another app", QPoint(250, 250), 1, 1, otherPresses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = reports;
        const int received = c.received();
        press(c.at, c.button);
        ASSERT_TRUE(x11WaitUntil([&] { return c.received() > received && reports >= before + c.reported; }));
        settle();
        EXPECT_EQ(reports - before, c.reported);
    }

    // The bare desktop belongs to no window of ours.
    const int before = reports;
    press(QPoint(1200, 60));
    ASSERT_TRUE(x11WaitUntil([&] { return reports > before; }));
    settle();
    EXPECT_EQ(reports, before + 1);
    x11Desktop().screenshot(shotPath("x11-click-monitor.png"));
}

TEST(XInputClickMonitorX11Test, StartReplacesTheCallbackAReportMayStopItAndStoppedItHearsNothing)
{
    REQUIRE_DESKTOP();
    RawXWindow other(x11Desktop().display(), RawXWindow::frame(100, 100, 400, 300));
    ASSERT_TRUE(x11WaitUntil([&] { return other.isViewable(); }));
    const QPoint onOther(300, 250);

    XInputClickMonitor monitor;
    int first = 0;
    int second = 0;
    monitor.start([&] { ++first; });
    monitor.start([&] { ++second; });
    press(onOther);
    ASSERT_TRUE(x11WaitUntil([&] { return second == 1; }));
    settle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // As the sheet's close does: the report stops the monitor while its notifier is signalling.
    monitor.start([&] {
        ++second;
        monitor.stop();
    });
    ASSERT_EQ(x11Desktop().run({"xdotool", "mousemove", "300", "250", "click", "--repeat", "2", "1"}), 0);
    ASSERT_TRUE(x11WaitUntil([&] { return other.buttonPresses() == 3 && second == 2; }));
    settle();
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(monitor.isListening());

    press(onOther);
    ASSERT_TRUE(x11WaitUntil([&] { return other.buttonPresses() == 4; }));
    settle();
    EXPECT_EQ(second, 2);

    // A new start listens on a new connection.
    int third = 0;
    monitor.start([&] { ++third; });
    ASSERT_TRUE(monitor.isListening());
    press(onOther);
    EXPECT_TRUE(x11WaitUntil([&] { return third == 1; }));
}

TEST(XInputClickMonitorX11Test, AServerThatDiesWhileStartedIsLetGoAndNeverPolledAgain)
{
    REQUIRE_DESKTOP();
    // A second server of its own: the test's Qt stays on the shared one, which must live.
    auto dying = std::make_unique<XDesktop>(XDesktop::Options {640, 480, false, false});
    if (!dying->isRunning())
        GTEST_SKIP() << "no second X server: " << dying->problem();
    XInputClickMonitor monitor({dying->display(), [] { return std::vector<uint32_t> {}; }});
    int reports = 0;
    monitor.start([&] { ++reports; });
    ASSERT_TRUE(monitor.isListening());
    press(*dying, QPoint(20, 20));
    ASSERT_TRUE(x11WaitUntil([&] { return reports == 1; }));

    dying.reset();
    ASSERT_TRUE(x11WaitUntil([&] { return !monitor.isListening(); }));
    EXPECT_TRUE(monitor.isRunning());
    settle();
    EXPECT_EQ(reports, 1);

    // Started again with nothing to connect to: silent, not failing.
    monitor.start([&] { ++reports; });
    EXPECT_FALSE(monitor.isListening());
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
}
