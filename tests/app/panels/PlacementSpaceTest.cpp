/*
 * Converts points and rectangles between four coordinate spaces and checks them against worked
 * numbers, in most cases both ways. Qt's logical space is the hub: placement space has its origin
 * at the primary screen's bottom-left corner with y growing upwards, top-left space has it at the
 * top-left corner with y growing downwards, and root space counts native pixels. A space is a
 * plain value made from the primary screen's rectangle and a pixel ratio, so only the last test
 * needs an application.
 */
#include "app/panels/PlacementSpace.h"

#include "tests/testkit/QtTestApp.h"

#include <QScreen>

#include <gtest/gtest.h>

#include <limits>

namespace {

// A primary screen of 1440 x 900 that stands right of and below another screen, so the
// root origin is not the primary screen's origin.
const QRect kPrimary(1920, 200, 1440, 900);

// Compares with a tolerance of a few rounding steps, as fractions such as 384.8 have no exact
// binary form.
void expectPoint(QPointF actual, QPointF expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
}

void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

} // namespace

TEST(PlacementSpaceTest, PointsFlipAtThePrimaryScreensBottomEdge)
{
    const PlacementSpace space(kPrimary);
    struct Case {
        QPointF qt;
        QPointF placement;
    };
    // The primary screen's bottom edge is at 200 + 900 = 1100, so y becomes 1100 - y and x loses
    // 1920: (2304.8, 980.5) gives (384.8, 119.5).
    const Case kCases[] = {
        {{1920, 1100}, {0, 0}},         // bottom-left corner of the primary screen
        {{1920, 200}, {0, 900}},        // its top-left corner
        {{3360, 200}, {1440, 900}},     // its top-right corner
        {{0, 0}, {-1920, 1100}},        // the root origin, on the other screen
        {{2304.8, 980.5}, {384.8, 119.5}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.qt.x() << "," << c.qt.y());
        expectPoint(space.fromQt(c.qt), c.placement);
        // The way back must give the same point, so that the two conversions can't drift apart.
        expectPoint(space.toQt(c.placement), c.qt);
    }
}

TEST(PlacementSpaceTest, RectanglesKeepTheirSizeAndSwapTopForBottom)
{
    const PlacementSpace space(QRect(0, 0, 1440, 900));
    // The orb panel 28 points above the bottom, 384.8 from the left.
    const QRectF placement(384.8, 28, 112.2, 112.2);
    // A rectangle's top in Qt is its upper edge in placement space, so the height comes off too:
    // 900 - 28 - 112.2 = 759.8.
    const QRectF qt = space.toQt(placement);
    expectRect(qt, QRectF(384.8, 900 - 28 - 112.2, 112.2, 112.2));
    expectRect(space.fromQt(qt), placement);
    // Whole pixels for the window: x 385, top 760, size 112.
    EXPECT_EQ(space.toQtRounded(placement), QRect(385, 760, 112, 112));
}

TEST(PlacementSpaceTest, RoundedFrameOfNonFiniteRectangleIsEmpty)
{
    const PlacementSpace space(QRect(0, 0, 1440, 900));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A null rectangle has neither width nor height, so callers can tell a refused frame from a
    // real one.
    EXPECT_TRUE(space.toQtRounded(QRectF(nan, 0, 10, 10)).isNull());
    EXPECT_TRUE(space.toQtRounded(QRectF(0, inf, 10, 10)).isNull());
    // A negative width is cut to zero and not carried into the window's size.
    EXPECT_EQ(space.toQtRounded(QRectF(10, 10, -5, 20)).width(), 0);
}

TEST(PlacementSpaceTest, TopLeftSpaceIsRelativeToThePrimaryScreenAndRootIsNative)
{
    const PlacementSpace space(kPrimary, 2.0);
    expectPoint(space.topLeftFromQt({1920, 200}), {0, 0});
    // Points left of the primary screen are valid and get a negative x.
    expectPoint(space.topLeftFromQt({1900, 250}), {-20, 50});
    expectPoint(space.qtFromTopLeft({-20, 50}), {1900, 250});
    // Root pixels are twice the logical ones.
    expectPoint(space.topLeftFromRoot({3840, 400}), {0, 0});
    // The screen's origin is added before scaling: (1920 + 10) x 2 = 3860 and (200 + 20) x 2 =
    // 440.
    expectPoint(space.rootFromTopLeft({10, 20}), {3860, 440});
    // For rectangles the size scales as well: the top is 600 / 2 - 200 = 100, and 200 x 100 pixels
    // become 100 x 50 points.
    expectRect(space.topLeftFromRoot(QRectF(3840, 600, 200, 100)), QRectF(0, 100, 100, 50));
    expectRect(space.rootFromTopLeft(QRectF(0, 100, 100, 50)), QRectF(3840, 600, 200, 100));
    // Bottom-left and top-left of the same primary screen.
    expectPoint(space.topLeftFromPlacement({0, 0}), {0, 900});
    expectPoint(space.placementFromTopLeft({100, 100}), {100, 800});
    // The upper edge is at 20 + 40 = 60 above the bottom, which is 840 below the top.
    expectRect(space.topLeftFromPlacement(QRectF(10, 20, 30, 40)), QRectF(10, 900 - 60, 30, 40));
    expectRect(space.placementFromTopLeft(QRectF(10, 840, 30, 40)), QRectF(10, 20, 30, 40));
}

TEST(PlacementSpaceTest, ScreensAsPlacementRectangles)
{
    const PlacementSpace space(kPrimary);
    const ScreenRect primary = space.screen(kPrimary);
    EXPECT_DOUBLE_EQ(primary.x, 0);
    EXPECT_DOUBLE_EQ(primary.y, 0);
    EXPECT_DOUBLE_EQ(primary.width, 1440);
    EXPECT_DOUBLE_EQ(primary.height, 900);
    // A screen above the primary one has a positive y in the bottom-left space.
    const ScreenRect above = space.screen(QRect(1920, -880, 1280, 1080));
    EXPECT_DOUBLE_EQ(above.x, 0);
    EXPECT_DOUBLE_EQ(above.y, 900);
    // Without a screen the result is an empty rectangle, not a crash.
    const ScreenRect none = space.screenFrame(nullptr);
    EXPECT_DOUBLE_EQ(none.width, 0);
    EXPECT_DOUBLE_EQ(none.height, 0);
}

TEST(PlacementSpaceTest, ZeroSizedOrBadInputsConvertWithoutFaults)
{
    // A ratio that is not a number falls back to 1, as does the negative one below; with an empty
    // screen at the origin only the flip of y is left.
    const PlacementSpace empty(QRect(), std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(empty.devicePixelRatio(), 1.0);
    expectPoint(empty.fromQt({5, 5}), {5, -5});
    expectPoint(empty.topLeftFromRoot({5, 5}), {5, 5});
    const PlacementSpace negative(QRect(0, 0, 100, 100), -3);
    EXPECT_DOUBLE_EQ(negative.devicePixelRatio(), 1.0);
}

TEST(PlacementSpaceTest, CurrentReadsTheApplicationsPrimaryScreen)
{
    qtTestApp();
    const PlacementSpace space = PlacementSpace::current();
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(space.primaryGeometry(), QGuiApplication::primaryScreen()->geometry());
    // The bottom edge is computed as y + height because QRect::bottom() is one less, which would
    // put the point at y = 1.
    const QRect g = space.primaryGeometry();
    expectPoint(space.fromQt(QPointF(g.x(), g.y() + g.height())), {0, 0});
}
