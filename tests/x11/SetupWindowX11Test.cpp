// The setup window on a real X server with a window manager: placement, frame,
// focus, desktop hints, the compositor's fade and the title bar's close button.

#include "app/setup/SetupView.h"
#include "app/setup/SetupWindow.h"
#include "app/shell/SystemPlatform.h"
#include "tests/app/setup/SetupTestKit.h"
#include "tests/testkit/X11TestApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Plain X11 questions about a window, on Qt's own connection.
struct X11 {
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    std::vector<std::uint32_t> property(xcb_window_t w, const char* name, xcb_atom_t type)
    {
        std::vector<std::uint32_t> values;
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(name), type, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    xcb_window_t parent(xcb_window_t w)
    {
        auto* reply = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        const xcb_window_t p = reply ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
        std::free(reply);
        return p;
    }

    // The window's top-left on the root window.
    QPoint onRoot(xcb_window_t w)
    {
        auto* reply = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
        const QPoint p = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
        std::free(reply);
        return p;
    }

    // What a title bar's close button does: ask the window manager to close it.
    void closeThroughWindowManager(xcb_window_t w)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = atom("_NET_CLOSE_WINDOW");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = 2; // from a pager or the user
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }
};

class SetupWindowX11Test : public SetupTest::Fixture {
protected:
    void SetUp() override
    {
        if (!x11TestApp())
            GTEST_SKIP() << x11Desktop().problem();
        QGuiApplication::setQuitOnLastWindowClosed(true); // the window must not rely on the app's choice
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
};

TEST_F(SetupWindowX11Test, ItIsCentredManagedFocusableOnAllDesktopsAndItsCloseButtonOnlyHidesIt)
{
    compositing = false;
    auto& w = make();
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    w.showIfNeeded();
    ASSERT_TRUE(w.isVisible());
    auto& view = w.view();
    const auto id = static_cast<xcb_window_t>(view.winId());
    X11 x;

    // Managed: the window manager put a frame around it and gave it the focus.
    ASSERT_TRUE(x11WaitUntil([&] { return x.parent(id) != x.root && !x.property(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).empty(); }));
    const auto extents = x.property(id, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_GT(extents[2], 0u) << "a title bar";
    view.activateWindow();
    EXPECT_TRUE(x11WaitUntil([&] {
        const auto active = x.property(x.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return !active.empty() && active[0] == id && QGuiApplication::focusWindow() == view.windowHandle();
    }));

    // Centred on the screen, the window's own area exactly.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(x11WaitUntil([&] { return (QRect(x.onRoot(id), QSize(480, 640)).center() - screen.center()).manhattanLength() <= 2; }))
        << "client at " << x.onRoot(id).x() << "," << x.onRoot(id).y();
    EXPECT_EQ(view.size(), QSize(480, 640));

    // Above other windows and on every desktop.
    const auto states = x.property(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
    EXPECT_NE(std::find(states.begin(), states.end(), x.atom("_NET_WM_STATE_ABOVE")), states.end());
    // A window manager that knows the sticky state shows it; openbox keeps "all
    // desktops" in _NET_WM_DESKTOP alone.
    const auto supported = x.property(x.root, "_NET_SUPPORTED", XCB_ATOM_ATOM);
    if (std::find(supported.begin(), supported.end(), x.atom("_NET_WM_STATE_STICKY")) != supported.end()) {
        EXPECT_NE(std::find(states.begin(), states.end(), x.atom("_NET_WM_STATE_STICKY")), states.end());
    }
    EXPECT_EQ(x.property(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t>{0xFFFFFFFF});

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    shot.save(QString::fromStdString(std::string(SORVANE_BINARY_DIR) + "/setup-x11-screen.png"));

    // The title bar's close button: hidden at once, the run goes on.
    x.closeThroughWindowManager(id);
    ASSERT_TRUE(x11WaitUntil([&] { return !w.isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lastClosed.count(), 0);
    EXPECT_EQ(quitting.count(), 0);
    time->advance(1);
    EXPECT_FALSE(w.isPolling());

    // And it comes back, managed and centred again.
    w.show();
    EXPECT_TRUE(x11WaitUntil([&] { return x.parent(id) != x.root && (QRect(x.onRoot(id), QSize(480, 640)).center() - screen.center()).manhattanLength() <= 2; }));
}

TEST_F(SetupWindowX11Test, WithACompositorItFadesInAndOut)
{
    auto platform = SystemPlatform::setupWindow();
    EXPECT_TRUE(platform.compositing());
    compositing = true;
    auto& w = make();
    w.show();
    const auto id = static_cast<xcb_window_t>(w.view().winId());
    X11 x;
    ASSERT_TRUE(x11WaitUntil([&] { return x.parent(id) != x.root; }));
    time->advance(0.125);
    QCoreApplication::processEvents();
    const auto half = x.property(id, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_GT(half[0], 0x30000000u);
    EXPECT_LT(half[0], 0xC0000000u);
    time->advance(0.2);
    QCoreApplication::processEvents();
    const auto full = x.property(id, "_NET_WM_WINDOW_OPACITY", XCB_ATOM_CARDINAL);
    EXPECT_TRUE(full.empty() || full[0] == 0xFFFFFFFFu); // Qt drops the property at 1
    w.close();
    time->advance(0.3);
    EXPECT_FALSE(w.isVisible());
}

} // namespace
