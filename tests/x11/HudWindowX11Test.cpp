#include "app/panels/Compositor.h"
#include "app/panels/HudWindow.h"
#include "app/panels/StackingGuard.h"
#include "app/panels/WindowShape.h"
#include "app/panels/XcbConnection.h"
#include "tests/testkit/RawXWindow.h"
#include "tests/testkit/X11TestApp.h"
#include "tests/testkit/X11Windows.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/shape.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// A round panel as the orb draws it: a disc in a square, clicks only on the disc.
class DiscWindow final : public HudWindow {
public:
    explicit DiscWindow(const QRect& qtFrame)
    {
        setPlacementFrame(PlacementSpace::current().fromQt(QRectF(qtFrame)));
        QPainterPath disc;
        disc.addEllipse(QRectF(0, 0, qtFrame.width(), qtFrame.height()));
        setInputShape(disc);
        setFallbackMask(WindowShape::regionFromPath(disc));
    }
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 200), 2));
        p.setBrush(QColor(30, 140, 230, 190));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

bool hasXdotool()
{
    return XDesktop::hasTool("xdotool");
}

std::string shotPath(const char* name)
{
    return std::string(SORVANE_BINARY_DIR) + "/" + name;
}

} // namespace

TEST(HudWindowX11Test, IsOverrideRedirectAndAClickNeitherFocusesNorActivates)
{
    REQUIRE_X11_DESKTOP();
    if (!hasXdotool())
        GTEST_SKIP() << "missing xdotool (scripts/deps --test installs it)";
    RawXWindow below(x11Desktop().display(), RawXWindow::frame(100, 100, 400, 300));
    ASSERT_TRUE(x11WaitUntil([&] { return below.isViewable(); }));
    below.activate();
    ASSERT_TRUE(x11WaitUntil([&] { return below.activeWindow() == below.id(); }));

    DiscWindow panel(QRect(200, 200, 112, 112));
    panel.orderFront();
    ASSERT_TRUE(x11WaitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    const auto id = uint32_t(panel.winId());
    EXPECT_TRUE(isOverrideRedirect(below.connection(), id));

    x11Click({256, 256});
    ASSERT_TRUE(x11WaitUntil([&] { return panel.presses == 1; }));
    EXPECT_EQ(below.activeWindow(), below.id());
    EXPECT_NE(below.inputFocus(), id);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_EQ(below.buttonPresses(), 0);

    // The square's corner is outside the disc: the click reaches the window below.
    x11Click({203, 203});
    EXPECT_TRUE(x11WaitUntil([&] { return below.buttonPresses() == 1; }));
    EXPECT_EQ(panel.presses, 1);
    x11Desktop().screenshot(shotPath("x11-hudwindow-click.png"));
}

TEST(HudWindowX11Test, OverlayLetsEveryClickThrough)
{
    REQUIRE_X11_DESKTOP();
    if (!hasXdotool())
        GTEST_SKIP() << "missing xdotool (scripts/deps --test installs it)";
    RawXWindow below(x11Desktop().display(), RawXWindow::frame(100, 100, 400, 300));
    ASSERT_TRUE(x11WaitUntil([&] { return below.isViewable(); }));
    OverlayWindow overlay;
    overlay.setPlacementFrame(PlacementSpace::current().fromQt(QRectF(150, 150, 200, 200)));
    overlay.orderFront();
    ASSERT_TRUE(x11WaitUntil([&] { return overlay.windowHandle() && overlay.windowHandle()->isExposed(); }));
    EXPECT_TRUE(isOverrideRedirect(below.connection(), uint32_t(overlay.winId())));
    x11Click({250, 250});
    EXPECT_TRUE(x11WaitUntil([&] { return below.buttonPresses() == 1; }));
}

TEST(HudWindowX11Test, StaysAboveAWindowRaisedAfterIt)
{
    REQUIRE_X11_DESKTOP();
    DiscWindow panel(QRect(200, 200, 112, 112));
    panel.orderFront();
    ASSERT_TRUE(x11WaitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    StackingGuard guard;
    ASSERT_TRUE(guard.isWatching());
    int raised = 0;
    const Connection raisedConnection = guard.checked.connect([&](int) { ++raised; });

    RawXWindow later(x11Desktop().display(), RawXWindow::frame(150, 150, 300, 300));
    ASSERT_TRUE(x11WaitUntil([&] { return later.isViewable(); }));
    later.activate();
    const auto id = uint32_t(panel.winId());
    const auto above = [&] {
        const auto order = later.stacking();
        const auto panelAt = std::find(order.begin(), order.end(), id);
        const auto laterAt = std::find(order.begin(), order.end(), later.topLevel());
        return panelAt != order.end() && laterAt != order.end() && panelAt > laterAt;
    };
    EXPECT_TRUE(x11WaitUntil([&] { return raised > 0 && above() && later.activeWindow() == later.id(); }));
    x11Desktop().screenshot(shotPath("x11-hudwindow-above.png"));
}

namespace {

// Restacks and moves the X server carries out on some windows, seen from a connection of
// its own as the compositor sees them (each one costs it a restack and a repaint).
class ConfigureCounter final {
public:
    explicit ConfigureCounter(const std::vector<uint32_t>& windows)
        : m_x(XcbConnection::open(x11Desktop().display().c_str()))
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (uint32_t w : windows)
            xcb_change_window_attributes(m_x.raw(), w, XCB_CW_EVENT_MASK, &mask);
        settle();
    }
    // The configure events delivered since the last call, after both Qt's requests and
    // ours have reached the server.
    int settle()
    {
        XcbConnection qt = XcbConnection::qt();
        std::free(xcb_get_input_focus_reply(qt.raw(), xcb_get_input_focus(qt.raw()), nullptr));
        std::free(xcb_get_input_focus_reply(m_x.raw(), xcb_get_input_focus(m_x.raw()), nullptr));
        int count = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.raw())) {
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY)
                ++count;
            std::free(event);
        }
        return count;
    }
    XcbConnection& connection() { return m_x; }

private:
    XcbConnection m_x;
};

// Runs one check of the guard to its end, the X server's answers read by the event loop;
// answers how many windows it raised (-1 when it did not end).
int checkedRaises(StackingGuard& guard)
{
    std::optional<int> raised;
    const Connection connection = guard.checked.connect([&](int n) { raised = n; });
    guard.check();
    x11WaitUntil([&] { return raised.has_value(); });
    return raised.value_or(-1);
}

} // namespace

TEST(HudWindowX11Test, TheTickRestacksNothingWhileOurWindowsStandInOrderOnTop)
{
    REQUIRE_X11_DESKTOP();
    RawXWindow other(x11Desktop().display(), RawXWindow::frame(100, 100, 400, 300));
    ASSERT_TRUE(x11WaitUntil([&] { return other.isViewable(); }));
    DiscWindow a(QRect(200, 200, 112, 112));
    DiscWindow b(QRect(260, 200, 112, 112));
    DiscWindow c(QRect(320, 200, 112, 112));
    for (DiscWindow* w : {&a, &b, &c})
        w->orderFront();
    ASSERT_TRUE(x11WaitUntil([&] {
        return a.windowHandle()->isExposed() && b.windowHandle()->isExposed() && c.windowHandle()->isExposed();
    }));
    const std::vector<uint32_t> ids {uint32_t(a.winId()), uint32_t(b.winId()), uint32_t(c.winId())};
    const auto inOrderOnTop = [&] {
        const auto order = other.stacking();
        return order.size() >= 3 && std::equal(ids.begin(), ids.end(), order.end() - 3);
    };
    ASSERT_TRUE(inOrderOnTop());
    StackingGuard guard;
    ConfigureCounter configures(ids);

    // Nothing changed: no raise, so neither the server nor the compositor restacks.
    EXPECT_EQ(checkedRaises(guard), 0);
    EXPECT_EQ(checkedRaises(guard), 0);
    EXPECT_EQ(configures.settle(), 0);
    EXPECT_TRUE(inOrderOnTop());

    // The top one put to the bottom: only it is raised again.
    const uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(configures.connection().raw(), ids[2], XCB_CONFIG_WINDOW_STACK_MODE, &below);
    configures.settle();
    EXPECT_EQ(checkedRaises(guard), 1);
    configures.settle();
    EXPECT_TRUE(inOrderOnTop());
    // The lowest one put to the bottom: all go up again, in order.
    xcb_configure_window(configures.connection().raw(), ids[0], XCB_CONFIG_WINDOW_STACK_MODE, &below);
    configures.settle();
    EXPECT_EQ(checkedRaises(guard), 3);
    configures.settle();
    EXPECT_TRUE(inOrderOnTop());
    EXPECT_EQ(checkedRaises(guard), 0);
    EXPECT_EQ(configures.settle(), 0);
}

TEST(HudWindowX11Test, WithoutACompositorTheDiscBecomesTheBoundingShape)
{
    REQUIRE_X11_DESKTOP();
    XcbConnection x = XcbConnection::qt();
    ASSERT_TRUE(x.isValid());
    EXPECT_TRUE(Compositor::isActive());
    StackingGuard guard;
    // The guard learns of the compositor from the X server's answer, read by the event loop.
    ASSERT_TRUE(x11WaitUntil([] { return Compositor::isActiveAsSeen(); }));
    DiscWindow panel(QRect(200, 200, 112, 112));
    panel.orderFront();
    ASSERT_TRUE(x11WaitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    const auto id = uint32_t(panel.winId());
    const auto square = [&] { return boundingShape(x.raw(), id).contains(QPoint(2, 2)); };
    // With a compositor the window keeps its square and draws the disc translucently.
    EXPECT_TRUE(square());

    // The compositor goes: the selection's owner going cuts the window to the disc, with
    // no tick and no question asked.
    ASSERT_TRUE(x11Desktop().stopCompositor());
    EXPECT_FALSE(Compositor::isActive());
    EXPECT_TRUE(x11WaitUntil([&] { return !square(); }));
    EXPECT_FALSE(Compositor::isActiveAsSeen());
    const QRegion bounding = boundingShape(x.raw(), id);
    EXPECT_TRUE(bounding.contains(QPoint(56, 56)));
    EXPECT_FALSE(bounding.contains(QPoint(2, 2)));
    x11Desktop().screenshot(shotPath("x11-hudwindow-nocompositor.png"));

    // And back.
    EXPECT_TRUE(x11Desktop().startCompositor());
    EXPECT_TRUE(Compositor::isActive());
    EXPECT_TRUE(x11WaitUntil(square));
    EXPECT_TRUE(Compositor::isActiveAsSeen());
}

TEST(HudWindowX11Test, BlurRegionIsOfferedToTheCompositor)
{
    REQUIRE_X11_DESKTOP();
    XcbConnection x = XcbConnection::qt();
    DiscWindow panel(QRect(200, 200, 112, 112));
    panel.setBlurRegion(QRegion(10, 20, 30, 40));
    panel.orderFront();
    ASSERT_TRUE(x11WaitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    const auto id = uint32_t(panel.winId());
    EXPECT_EQ(x.cardinals(id, "_KDE_NET_WM_BLUR_BEHIND_REGION", XCB_ATOM_CARDINAL),
              (std::vector<uint32_t> {10, 20, 30, 40}));
    panel.setBlurRegion(QRegion());
    EXPECT_EQ(x.cardinals(id, "_KDE_NET_WM_BLUR_BEHIND_REGION", XCB_ATOM_CARDINAL), std::nullopt);
}

TEST(HudWindowX11Test, ACompositorWithShadowsDrawsNoneAroundThePanels)
{
    REQUIRE_X11_DESKTOP();
    if (!XDesktop::hasTool("import"))
        GTEST_SKIP() << "missing ImageMagick's import for the screenshot";
    ASSERT_TRUE(x11Desktop().stopCompositor());
    ASSERT_TRUE(x11Desktop().startCompositor({"-c"}));
    // A white window behind, so a shadow would show.
    RawXWindow below(x11Desktop().display(), RawXWindow::frame(200, 200, 400, 400));
    ASSERT_TRUE(x11WaitUntil([&] { return below.isViewable(); }));
    DiscWindow panel(QRect(300, 300, 112, 112));
    panel.orderFront();
    ASSERT_TRUE(x11WaitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    const std::string file = shotPath("x11-hudwindow-shadow.png");
    // The compositor paints on its own schedule: look until the disc is on screen and two
    // screenshots in a row agree.
    QImage shot;
    QImage previous;
    ASSERT_TRUE(x11WaitUntil([&] {
        previous = shot;
        shot = x11Desktop().screenshot(file) ? QImage(QString::fromStdString(file)) : QImage();
        return !shot.isNull() && shot == previous && shot.pixel(500, 500) == qRgb(255, 255, 255)
            && shot.pixel(356, 356) != qRgb(255, 255, 255);
    }));
    const QRgb background = shot.pixel(500, 500);
    EXPECT_EQ(background, qRgb(255, 255, 255));
    // The square's corners and just outside it show the background, shadow or not.
    for (const QPoint p : {QPoint(302, 302), QPoint(295, 295), QPoint(420, 420), QPoint(409, 409)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        EXPECT_EQ(shot.pixel(p), background);
    }
    EXPECT_NE(shot.pixel(356, 356), background);
    EXPECT_TRUE(x11Desktop().stopCompositor());
    EXPECT_TRUE(x11Desktop().startCompositor());
}
