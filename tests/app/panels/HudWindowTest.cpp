/*
 * Checks a frameless window's flags, its placement on screen, its shapes and its place in the
 * stack, plus the code that turns images and paths into regions. A placement frame goes in with y
 * growing upwards and comes out as whole-pixel Qt geometry. An input shape goes in as a path and
 * comes out as a region. The stacking order is static state shared by the windows, so its test
 * compares the complete list and needs no other window left on screen. Tests that build windows
 * call qtTestApp() first, because a QWidget needs a running application object.
 */
#include "app/panels/HudWindow.h"

#include "app/panels/Compositor.h"
#include "app/panels/StackingGuard.h"
#include "app/panels/WindowShape.h"
#include "tests/testkit/QtTestApp.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

// The screen starts at the origin, so a placement frame's Qt top is 900 - y - height, with no
// offset to add.
const PlacementSpace kScreen(QRect(0, 0, 1440, 900));

} // namespace

TEST(HudWindowTest, IsAFramelessNeverFocusedWindowAboveOthers)
{
    qtTestApp();
    HudWindow panel;
    const Qt::WindowFlags flags = panel.windowFlags();
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint,
                                Qt::NoDropShadowWindowHint}) {
        SCOPED_TRACE(int(flag));
        EXPECT_TRUE(flags.testFlag(flag));
    }
    // A panel takes pointer input, while the overlay below lets it through; this flag and the
    // layer are what the test tells the two apart by.
    EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_X11DoNotAcceptFocus));
    EXPECT_EQ(panel.layer(), HudWindow::Layer::Panel);

    OverlayWindow overlay;
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_EQ(overlay.layer(), HudWindow::Layer::Overlay);
}

TEST(HudWindowTest, FrameMovesTheWindowOnlyWhenTheWholePixelRectangleChanges)
{
    qtTestApp();
    HudWindow panel;
    // The left edge 384.8 rounds to 385, the top is 900 - 28 - 112.2 = 759.8 and rounds to 760,
    // and the size 112.2 rounds to 112.
    EXPECT_TRUE(panel.setPlacementFrame(QRectF(384.8, 28, 112.2, 112.2), kScreen));
    EXPECT_EQ(panel.geometry(), QRect(385, 760, 112, 112));
    // Sub-pixel changes that round to the same pixels leave the window alone.
    EXPECT_FALSE(panel.setPlacementFrame(QRectF(384.9, 28.1, 112.3, 112.2), kScreen));
    // The exact frame is stored even when the call returns false, so callers read back the
    // fractions they set and not the rounded window.
    EXPECT_EQ(panel.placementFrame(), QRectF(384.9, 28.1, 112.3, 112.2));
    EXPECT_TRUE(panel.setPlacementFrame(QRectF(400, 28, 112.2, 112.2), kScreen));
    EXPECT_EQ(panel.geometry(), QRect(400, 760, 112, 112));
    // Off screen is allowed: cards may stand partly outside.
    EXPECT_TRUE(panel.setPlacementFrame(QRectF(-10, -44, 100, 336), kScreen));
    // The top is 900 + 44 - 336 = 608, so the lowest 44 rows hang below the screen and the first
    // 10 columns stand left of it.
    EXPECT_EQ(panel.geometry(), QRect(-10, 900 + 44 - 336, 100, 336));
}

TEST(HudWindowTest, NonFiniteFrameIsIgnored)
{
    qtTestApp();
    HudWindow panel;
    panel.setPlacementFrame(QRectF(10, 10, 50, 50), kScreen);
    const QRect before = panel.geometry();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A bad position and a bad size are both refused: the call returns false and the last good
    // geometry stays.
    EXPECT_FALSE(panel.setPlacementFrame(QRectF(nan, 0, 50, 50), kScreen));
    EXPECT_FALSE(panel.setPlacementFrame(QRectF(0, 0, std::numeric_limits<double>::infinity(), 50), kScreen));
    EXPECT_EQ(panel.geometry(), before);
}

TEST(HudWindowTest, InputShapeOfACircleLeavesTheCornersOut)
{
    qtTestApp();
    HudWindow panel;
    // The frame makes the window as big as the circle; the shape is given in the window's own
    // coordinates, from its top-left corner.
    panel.setPlacementFrame(QRectF(0, 0, 112, 112), kScreen);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 112, 112));
    panel.setInputShape(circle);
    // Must stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(panel.inputRegion().has_value());
    const QRegion region = *panel.inputRegion();
    EXPECT_TRUE(region.contains(QPoint(56, 56)));
    EXPECT_TRUE(region.contains(QPoint(56, 2)));
    // From the centre (56, 56) this point is 53 away on both axes, about 75 in all, well outside
    // the radius of 56; (56, 2) is only 54 away.
    EXPECT_FALSE(region.contains(QPoint(3, 3)));
    EXPECT_FALSE(region.contains(QPoint(108, 108)));
    panel.orderFront();
    EXPECT_TRUE(panel.isVisible());
    // Clearing goes back to having no region at all, which is not the same as holding an empty
    // one.
    panel.clearInputRegion();
    EXPECT_FALSE(panel.inputRegion().has_value());
}

TEST(HudWindowTest, StackingOrderPutsOverlaysAboveAndFollowsOrderFront)
{
    qtTestApp();
    HudWindow orb;
    HudWindow card;
    OverlayWindow drop;
    HudWindow hidden;
    // The overlay is brought forward first and still ends up last in the list, which runs from
    // bottom to top: the layer counts before the order of the calls.
    drop.orderFront();
    orb.orderFront();
    card.orderFront();
    // The window named hidden was never ordered front, so it must not appear.
    EXPECT_EQ(HudWindow::stackingOrder(), (std::vector<HudWindow*> {&orb, &card, &drop}));
    // Bringing a shown window forward again moves it to the top of its own layer without listing
    // it twice, and it stays below the overlay.
    orb.orderFront();
    EXPECT_EQ(HudWindow::stackingOrder(), (std::vector<HudWindow*> {&card, &orb, &drop}));
    card.orderOut();
    EXPECT_EQ(HudWindow::stackingOrder(), (std::vector<HudWindow*> {&orb, &drop}));
    // Off X11 the guard watches nothing, and still raises from the tick.
    StackingGuard guard;
    EXPECT_FALSE(guard.isWatching());
    // Starts at -1 so that a signal that never came can't pass for a count of zero.
    int raised = -1;
    const Connection checked = guard.checked.connect([&](int n) { raised = n; });
    guard.check();
    // Two windows are still shown, orb and drop; card was ordered out and hidden never came up.
    EXPECT_EQ(raised, 2);
}

TEST(HudWindowTest, ShapesOffX11AreKeptButNotSent)
{
    qtTestApp();
    EXPECT_TRUE(Compositor::isActive());
    HudWindow panel;
    panel.orderFront();
    // False means that nothing was sent to a window system; a null window gets the same answer.
    EXPECT_FALSE(WindowShape::setInput(panel.windowHandle(), QRegion(0, 0, 5, 5)));
    EXPECT_FALSE(WindowShape::setBlurBehind(panel.windowHandle(), QRegion(0, 0, 5, 5)));
    EXPECT_FALSE(WindowShape::setInput(nullptr, QRegion()));
    // The panel remembers its regions whether or not they could be sent, so they can be read back
    // here.
    panel.setFallbackMask(QRegion(0, 0, 5, 5));
    EXPECT_EQ(panel.fallbackMask(), QRegion(0, 0, 5, 5));
    panel.setBlurRegion(QRegion(1, 2, 3, 4));
    EXPECT_EQ(panel.blurRegion(), QRegion(1, 2, 3, 4));
    // Nothing is checked after this call: it only has to get through the windows without a crash.
    HudWindow::reapplyAllShapes();
}

TEST(WindowShapeTest, RegionFromAlphaCoversTheDrawnPixels)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0, 0, 40, 40));
    }
    const QRegion region = WindowShape::regionFromAlpha(image);
    EXPECT_TRUE(region.contains(QPoint(20, 20)));
    EXPECT_TRUE(region.contains(QPoint(20, 1)));
    // The centre of pixel (1, 1) is 18.5 from the circle's centre on both axes, about 26 in all
    // against a radius of 20; pixel (20, 1) is 18.5 off on one axis only.
    EXPECT_FALSE(region.contains(QPoint(1, 1)));
    EXPECT_FALSE(region.contains(QPoint(38, 38)));
    EXPECT_TRUE(WindowShape::regionFromAlpha(QImage()).isEmpty());
    // An opaque image covers its whole rectangle; thresholds outside 1...255 are clamped.
    QImage opaque(7, 3, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    // The threshold 999 is clamped to 255, which opaque pixels still reach. The exclusive-or of
    // two regions is empty just when they cover the same pixels.
    EXPECT_TRUE((WindowShape::regionFromAlpha(opaque, 999) ^ QRegion(0, 0, 7, 3)).isEmpty());
    EXPECT_TRUE(WindowShape::regionFromPath(QPainterPath()).isEmpty());
}

TEST(WindowShapeTest, RegionFromAlphaHoldsEveryPixelAgainstTheThreshold)
{
    // Runs starting and ending at every position of the sixteen pixels scanned at a time, rows
    // of widths around that count (the tail pixels checked one by one), alphas just either
    // side of the threshold and the extremes, as straight and premultiplied pixels.
    for (const int width : {1, 7, 15, 16, 17, 32, 45, 100}) {
        for (const int threshold : {1, 128, 255}) {
            QImage image(width, 48, QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    // Stripes whose length (a pixel to longer than a scan's step) and phase
                    // change with the row.
                    constexpr int lengths[] = {1, 2, 3, 5, 8, 13, 21, 40};
                    // In row 1 the stripes are 2 long: x = 0 gives 1 / 2 = 0 and is inside, x = 1
                    // and 2 give 1 and are outside, x = 3 and 4 give 2 and are inside again.
                    const bool inside = (x + y) / lengths[y % 8] % 2 == 0;
                    // Inside pixels sit exactly on the threshold or at 255, outside ones one below
                    // it or at 0, so an off-by-one in the comparison changes the region.
                    const int alpha = inside ? (y % 3 == 0 ? 255 : threshold) : (y % 4 == 0 ? 0 : threshold - 1);
                    // Green runs against alpha, so a scan that took the wrong channel would find
                    // other stripes: at threshold 128, alpha 128 goes with green 127.
                    row[x] = qRgba(200, 255 - alpha, 30, std::clamp(alpha, 0, 255));
                }
            }
            SCOPED_TRACE(testing::Message() << width << " wide, threshold " << threshold);
            // The reference is built one pixel at a time with the plain comparison, independent of
            // how the scan groups pixels.
            QRegion expected;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < width; ++x)
                    if (qAlpha(image.pixel(x, y)) >= threshold)
                        expected += QRect(x, y, 1, 1);
            EXPECT_TRUE((WindowShape::regionFromAlpha(image, threshold) ^ expected).isEmpty());
            // Premultiplying scales the colours and leaves alpha alone, so the same region is
            // expected.
            const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_TRUE((WindowShape::regionFromAlpha(premultiplied, threshold) ^ expected).isEmpty());
        }
    }
}
