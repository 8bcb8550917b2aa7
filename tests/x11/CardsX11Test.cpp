#include "app/cards/BubbleWindows.h"
#include "app/layers/FrameClock.h"
#include "app/panels/PlacementSpace.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/ImageDifference.h"
#include "tests/testkit/RawXWindow.h"
#include "tests/testkit/X11Windows.h"
#include "tests/testkit/X11TestApp.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

namespace {

// The window's place on the root, as the X server has it.
QPoint rootPosition(xcb_connection_t* c, uint32_t window)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto cookie = xcb_translate_coordinates(c, window, screen->root, 0, 0);
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(c, cookie, nullptr);
    const QPoint p = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-99999, -99999);
    std::free(reply);
    return p;
}

struct Cards {
    FakeTimeSource time;
    FrameClock frames{time};
    WidgetStore store;
    std::unique_ptr<BubbleWindows> windows;
    CardLayout::Rect orb;

    Cards()
    {
        BubbleWindows::Platform platform = BubbleWindows::systemPlatform(nullptr, [this] { return orb; });
        windows = std::make_unique<BubbleWindows>(store, time, frames, platform);
    }

    BubbleCard* show(const std::string& id)
    {
        (void)store.apply(Command::post({.id = id, .title = "Card", .value = 0.5}), time.wallTime());
        windows->refresh();
        BubbleCard* card = windows->card(id);
        if (card)
            x11WaitUntil([&] { return card->windowHandle() && card->windowHandle()->isExposed(); });
        return card;
    }
};

TEST(CardsX11Test, ClickInACardsTransparentCornerReachesTheWindowBelow)
{
    REQUIRE_X11_DESKTOP();
    if (!XDesktop::hasTool("xdotool"))
        GTEST_SKIP() << "missing xdotool (scripts/deps --test installs it)";
    Cards cards;
    const PlacementSpace space = PlacementSpace::current();
    // An orb frame that puts the first card's panel at Qt (391, 300).
    const QRectF orbQt(300, 300 + 112 - 73 - 56.1, 112.2, 112.2);
    const QRectF orbPlaced = space.fromQt(orbQt);
    cards.orb = {orbPlaced.x(), orbPlaced.y(), orbPlaced.width(), orbPlaced.height()};
    BubbleCard* card = cards.show("corner");
    ASSERT_TRUE(card);
    const QRect frame = card->geometry();
    RawXWindow below(x11Desktop().display(), RawXWindow::frame(frame.x() - 40, frame.y() - 40, 200, 200));
    ASSERT_TRUE(x11WaitUntil([&] { return below.isViewable(); }));
    card->orderFront();

    int presses = 0;
    const Connection pressed = card->pressed.connect([&](BubbleCard::Phase p) { presses += p == BubbleCard::Phase::down; });
    // The bubble's centre takes the click.
    x11Click({frame.x() + 48, frame.y() + 39});
    ASSERT_TRUE(x11WaitUntil([&] { return presses == 1; }));
    EXPECT_EQ(below.buttonPresses(), 0);
    // The top-left corner of the card's window is transparent: the click goes through.
    x11Click({frame.x() + 3, frame.y() + 3});
    EXPECT_TRUE(x11WaitUntil([&] { return below.buttonPresses() == 1; }));
    EXPECT_EQ(presses, 1);
    x11Desktop().screenshot(std::string(SORVANE_BINARY_DIR) + "/x11-card-corner.png");
}

TEST(CardsX11Test, CardTenPointsOffTheScreenEdgeStaysWhereItWasPut)
{
    REQUIRE_X11_DESKTOP();
    Cards cards;
    const PlacementSpace space = PlacementSpace::current();
    // An orb at the screen's left edge with a full row to its left: the card is clamped
    // to 10 points past the left edge and the window stands there.
    const QRectF screen = space.fromQt(QRectF(QGuiApplication::primaryScreen()->geometry()));
    cards.orb = {screen.x(), screen.y() + 300, 112.2, 112.2};
    // Enough cards that the row goes left.
    for (int i = 0; i < 20; ++i)
        (void)cards.store.apply(Command::post({.id = "c" + std::to_string(i), .value = 0.3}), cards.time.wallTime());
    cards.windows->refresh();
    BubbleCard* card = cards.windows->card("c0");
    ASSERT_TRUE(card);
    ASSERT_TRUE(x11WaitUntil([&] { return card->windowHandle() && card->windowHandle()->isExposed(); }));
    const auto origin = cards.windows->origin("c0");
    ASSERT_TRUE(origin);
    EXPECT_DOUBLE_EQ(origin->x, screen.x() - 10);
    RawXWindow probe(x11Desktop().display(), RawXWindow::frame(0, 0, 10, 10));
    const QPoint root = rootPosition(probe.connection(), static_cast<uint32_t>(card->winId()));
    EXPECT_EQ(root.x(), -10);
    x11Desktop().screenshot(std::string(SORVANE_BINARY_DIR) + "/x11-card-edge.png");
}

TEST(CardsX11Test, MovingWaterAndATickingNumberReachTheWindowWithoutARepaint)
{
    // Between repaints the rows a frame changed go straight to the card's window: after a few
    // seconds of frames with no repaint, the window holds the card's picture, and that is the
    // card drawn whole from nothing at this moment (within the step the water may lag by).
    REQUIRE_X11_DESKTOP();
    Cards cards;
    cards.orb = {300, 300, 112.2, 112.2};
    // Half a second off the whole ones, so the card's tick and the card drawn a fraction of a
    // second later read the same clock.
    (void)cards.store.apply(Command::post({.id = "timer", .kind = WidgetKind::timer, .duration = 600.5}),
                            cards.time.wallTime());
    BubbleCard* water = cards.show("water");
    BubbleCard* timer = cards.windows->card("timer");
    ASSERT_TRUE(water && timer);
    ASSERT_TRUE(x11WaitUntil([&] {
        return timer->windowHandle() && timer->windowHandle()->isExposed() && water->paintCount() > 0
            && timer->paintCount() > 0;
    }));
    const std::string number = timer->spec().number;

    for (BubbleCard* card : {water, timer}) {
        SCOPED_TRACE(card == water ? "water" : "timer");
        const QRect area(QPoint(0, 0), card->size() * card->devicePixelRatioF());
        const QImage before = windowPixels(x11Desktop().display(), uint32_t(card->winId()), area);
        ASSERT_FALSE(before.isNull()) << "the card's window is not of depth 32";
        const int paints = card->paintCount();
        // The frames of 2.6 s, then one turn of the event loop, which sends what they put.
        for (int frame = 0; frame < 78; ++frame)
            cards.time.advance(BubbleCard::kAnimationInterval);
        QCoreApplication::processEvents();
        const QImage shown = windowPixels(x11Desktop().display(), uint32_t(card->winId()), area);
        EXPECT_EQ(card->paintCount(), paints) << "no repaint";
        EXPECT_NE(shown, before);
        QImage picture = card->picture().copy();
        picture.setDevicePixelRatio(1);
        EXPECT_EQ(shown, picture);

        // A card of the same widget drawn from nothing, as a repaint of the whole window would.
        QImage whole(picture.size(), QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(card->devicePixelRatioF());
        whole.fill(Qt::transparent);
        {
            BubbleCard fresh(card->widget(), cards.store, cards.time, cards.frames);
            QPainter painter(&whole);
            fresh.render(painter, cards.time.wallTime2001());
        }
        whole.setDevicePixelRatio(1);
        const std::string name = card == water ? "water" : "timer";
        shown.save(QString::fromStdString(std::string(SORVANE_BINARY_DIR) + "/x11-card-" + name + "-shown.png"));
        whole.save(QString::fromStdString(std::string(SORVANE_BINARY_DIR) + "/x11-card-" + name + "-whole.png"));
        EXPECT_LT(ImageDifference::mean(shown, whole), 1.0);
    }
    EXPECT_NE(timer->spec().number, number) << "the number ticked";
}

} // namespace
