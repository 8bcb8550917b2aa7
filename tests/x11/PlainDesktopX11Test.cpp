// What a person sees on a bare X desktop (openbox, picom, no desktop environment, no Qt
// platform theme, no settings daemon): card symbols, the hub's tooltip, and cards without
// a compositor.
#include "app/cards/BubbleCard.h"
#include "app/layers/FrameClock.h"
#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbArt.h"
#include "app/orb/OrbView.h"
#include "app/orb/WaterBaker.h"
#include "app/panels/Compositor.h"
#include "app/panels/HudWindow.h"
#include "app/panels/XcbConnection.h"
#include "app/view/Symbols.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/X11Orb.h"
#include "tests/testkit/X11TestApp.h"
#include "tests/testkit/X11Windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The environment of a desktop without a desktop environment: Qt then picks no platform
// theme, and no settings daemon answers.
void bareDesktopEnvironment()
{
    // Qt chooses its platform theme while the application object is being built, so a variable
    // removed after that would change nothing. The style override goes too, since it would force a
    // widget style whatever the theme. The memory backend set below keeps GSettings inside this
    // process, away from the settings of the person running the test.
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "QT_STYLE_OVERRIDE"})
        ::unsetenv(name);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
}

// The environment is cleared first, before anything the second macro does can read it. This
// expands to two statements, so it must stand on a line of its own in a test body and not under an
// if without braces.
#define REQUIRE_BARE_X11_DESKTOP()                                                                           \
    bareDesktopEnvironment();                                                                                \
    REQUIRE_X11_DESKTOP()

std::string shotPath(const std::string& name)
{
    return std::string(SORVANE_BINARY_DIR) + "/" + name;
}

bool isViewable(xcb_connection_t* c, uint32_t window)
{
    // A window that no longer exists gives a null reply and so counts as not viewable. The hover
    // test relies on that when it waits for a tooltip window that may already be destroyed.
    xcb_get_window_attributes_reply_t* reply
        = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

// The root's children, bottom to top.
std::vector<uint32_t> stacking(XcbConnection& x)
{
    std::vector<uint32_t> order;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.raw())).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.raw(), xcb_query_tree(x.raw(), root), nullptr);
    // A failed query gives an empty order, which callers see as "window not found".
    if (!tree)
        return order;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // The children pointer points into the reply, so the ids are copied out before the reply is
    // freed.
    order.assign(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    return order;
}

// The tooltip window Qt shows, when one is visible.
QLabel* visibleTooltip()
{
    // Qt's tooltip class is private and has no public header, so it is matched by its class name.
    // It derives from QLabel, which is why the cast below works and the text can be read.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

TEST(PlainDesktopX11Test, EveryCardSymbolDrawsItsOwnIconWithoutAPlatformTheme)
{
    REQUIRE_BARE_X11_DESKTOP();
    FakeTimeSource time;
    FrameClock clock{time};
    WidgetStore store;
    // Id, kind and title are the same for every face, so two pictures can differ only through the
    // symbol. The card is grabbed without being shown on the desktop.
    const auto face = [&](const QString& symbol) {
        const HUDWidget widget{.id = "s", .kind = WidgetKind::status, .title = "Card", .symbol = symbol.toStdString()};
        BubbleCard card(widget, store, time, clock);
        return card.grab().toImage();
    };
    const QImage unknown = face(QStringLiteral("no.such.symbol"));
    const std::vector<QString> names = Symbols::names();
    // An empty or badly shortened list would let the loop below pass without checking much.
    ASSERT_GT(names.size(), 40u);

    // One picture of every card, the unknown name's first, for a person to look at.
    const int columns = 10;
    // Rounds up, counting one extra cell for the unknown symbol: 41 names make 42 cells, and (41 +
    // 1 + 9) / 10 gives 5 rows.
    const int rows = static_cast<int>(names.size() + 1 + columns - 1) / columns;
    QImage sheet(unknown.width() * columns, unknown.height() * rows, QImage::Format_ARGB32_Premultiplied);
    // The sheet is sized in device pixels, while the painter places cells in logical ones. Sharing
    // the ratio keeps both in step on a scaled screen.
    sheet.setDevicePixelRatio(unknown.devicePixelRatio());
    sheet.fill(QColor(96, 120, 150));
    QPainter painter(&sheet);
    const QSizeF cell = unknown.deviceIndependentSize();
    painter.drawImage(QPointF(0, 0), unknown);
    // Cell 0 already holds the unknown symbol. Index 12, for example, lands in column 2 of row 1.
    int index = 1;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = face(name);
        // A failure here does not stop the loop, so each bad name is reported and the sheet is
        // still saved.
        EXPECT_NE(image, unknown) << "drawn as the unknown name's glyph";
        painter.drawImage(QPointF(cell.width() * (index % columns), cell.height() * (index / columns)), image);
        ++index;
    }
    painter.end();
    sheet.save(QString::fromStdString(shotPath("x11-card-symbols.png")));
}

using Orb = X11Orb<ThreadWaterBaker>;

TEST(PlainDesktopX11Test, HoveringTheHubMapsItsTooltipWhichGoesWhenThePointerLeaves)
{
    REQUIRE_BARE_X11_DESKTOP();
    if (!XDesktop::hasTool("xdotool"))
        GTEST_SKIP() << "missing xdotool (scripts/deps --test installs it)";
    Orb orb;
    ASSERT_TRUE(orb.show());
    HudWindow& panel = orb.bar->orbPanel();
    const QPoint hub = panel.geometry().center();
    // A connection of its own, as another client would see the windows.
    XcbConnection x = XcbConnection::open(x11Desktop().display().c_str());
    ASSERT_TRUE(x.isValid());

    ASSERT_EQ(x11Desktop().run({"xdotool", "mousemove", std::to_string(hub.x()), std::to_string(hub.y())}), 0);
    ASSERT_TRUE(x11WaitUntil([&] { return orb.ui->sim().hovering; }));
    EXPECT_FALSE(panel.isActiveWindow());
    // The tooltip's delay runs on the fake clock, so none may be up until the advance below.
    EXPECT_EQ(visibleTooltip(), nullptr);
    orb.time.advance(1.5);
    QLabel* tip = nullptr;
    ASSERT_TRUE(x11WaitUntil([&] {
        // Looked up afresh on each try, and the native window may not exist yet. Asking the server
        // as well proves that the tooltip is really mapped, not just visible to Qt.
        tip = visibleTooltip();
        return tip && tip->windowHandle() && isViewable(x.raw(), uint32_t(tip->windowHandle()->winId()));
    }));
    EXPECT_EQ(tip->text(), OrbView::hubTooltip());
    EXPECT_EQ(tip->text(),
              QStringLiteral("Press and hold for a moment: a drop comes out. Let it go on an app to watch it."));
    // The tick raises the panels again; the tooltip stays above the orb it tells about.
    const auto above = [&] {
        const auto order = stacking(x);
        const auto tipAt = std::find(order.begin(), order.end(), uint32_t(tip->windowHandle()->winId()));
        const auto orbAt = std::find(order.begin(), order.end(), uint32_t(panel.winId()));
        // A later place in the list means higher on the screen. Both windows must be found, or a
        // missing tooltip's end position would pass as being above the orb.
        return tipAt != order.end() && orbAt != order.end() && tipAt > orbAt;
    };
    EXPECT_TRUE(above());
    HudWindow::raiseAll();
    EXPECT_TRUE(x11WaitUntil(above, 2000));
    // Painted before the picture is taken.
    EXPECT_TRUE(x11WaitUntil([&] { return tip->windowHandle()->isExposed(); }));
    QElapsedTimer settle;
    settle.start();
    // The result is not used: this only lets 300 ms of real time pass, because the fake clock does
    // not hurry the X server or the compositor.
    x11WaitUntil([&] { return settle.elapsed() > 300; });
    x11Desktop().screenshot(shotPath("x11-hub-tooltip.png"));

    // Qt may delete the label once it hides, so the id is taken now and the label is not touched
    // after the pointer leaves.
    const auto tipWindow = uint32_t(tip->windowHandle()->winId());
    ASSERT_EQ(x11Desktop().run({"xdotool", "mousemove", std::to_string(hub.x() + 300), std::to_string(hub.y())}), 0);
    EXPECT_TRUE(x11WaitUntil([&] { return !orb.ui->sim().hovering; }));
    EXPECT_TRUE(x11WaitUntil([&] { return !visibleTooltip() && !isViewable(x.raw(), tipWindow); }));
}

TEST(PlainDesktopX11Test, WithoutACompositorAHoveredCardsShapeHoldsItsCloseButtonAndLabel)
{
    REQUIRE_BARE_X11_DESKTOP();
    if (!XDesktop::hasTool("xdotool"))
        GTEST_SKIP() << "missing xdotool (scripts/deps --test installs it)";
    ASSERT_TRUE(x11Desktop().stopCompositor());
    // With no compositor a window has no see-through pixels, so its bounding shape alone decides
    // what appears of the card.
    ASSERT_FALSE(Compositor::isActive());
    XcbConnection x = XcbConnection::qt();
    ASSERT_TRUE(x.isValid());

    FakeTimeSource time;
    FrameClock clock{time};
    WidgetStore store;
    const HUDWidget widget{.id = "disk-home", .title = "Home is 93% full", .detail = "12 GB free"};
    (void)store.apply(Command::post(widget), time.wallTime());
    // The card is built from the store's own entry, so the post above has to come first.
    BubbleCard card(*store.widget("disk-home"), store, time, clock);
    card.move(400, 300);
    card.orderFront();
    ASSERT_TRUE(x11WaitUntil([&] { return card.windowHandle() && card.windowHandle()->isExposed(); }));
    const auto id = uint32_t(card.winId());
    const QPoint closeCentre(76, 11);
    const QRect label(2, 78, 92, 30);
    const auto labelPixels = [&](const QRegion& shape) {
        int n = 0;
        // A region's rectangles do not overlap, so their areas add up to the exact number of
        // pixels.
        for (const QRect& r : shape & QRegion(label))
            n += r.width() * r.height();
        return n;
    };
    EXPECT_TRUE(boundingShape(x.raw(), id).contains(QPoint(48, 39)));
    // At rest the close button must stay outside the shape, or its spot would show as an opaque
    // patch.
    EXPECT_FALSE(boundingShape(x.raw(), id).contains(closeCentre));

    // xdotool wants screen coordinates: with the card at 400, 300 this point is 448, 339.
    const QPoint bubble = card.mapToGlobal(QPoint(48, 39));
    ASSERT_EQ(x11Desktop().run({"xdotool", "mousemove", std::to_string(bubble.x()), std::to_string(bubble.y())}), 0);
    ASSERT_TRUE(x11WaitUntil([&] { return card.isHovering(); }));
    // The hover is real but its effect on the shape follows the fake clock, so the shape is read
    // only after this step.
    time.advance(1);
    const QRegion shape = boundingShape(x.raw(), id);
    EXPECT_TRUE(shape.contains(QPoint(48, 39)));
    EXPECT_TRUE(shape.contains(closeCentre));
    // The label's rectangle has 92 x 30 = 2760 pixels, and the shape need hold only a small part
    // of them.
    EXPECT_GT(labelPixels(shape), 150);
    QElapsedTimer settle;
    settle.start();
    x11WaitUntil([&] { return settle.elapsed() > 300; });
    x11Desktop().screenshot(shotPath("x11-card-hovered-nocompositor.png"));

    ASSERT_EQ(x11Desktop().run({"xdotool", "mousemove", "10", "10"}), 0);
    ASSERT_TRUE(x11WaitUntil([&] { return !card.isHovering(); }));
    time.advance(1);
    // The shape has to shrink back as well, leaving neither the button nor a single pixel of the
    // label.
    EXPECT_FALSE(boundingShape(x.raw(), id).contains(closeCentre));
    EXPECT_EQ(labelPixels(boundingShape(x.raw(), id)), 0);
    // Undoes the stop above for whatever uses this desktop next.
    EXPECT_TRUE(x11Desktop().startCompositor());
}

} // namespace
