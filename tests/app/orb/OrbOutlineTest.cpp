#include "app/orb/OrbOutline.h"

#include "app/orb/BarController.h"
#include "app/orb/OrbLayers.h"
#include "app/orb/OrbSim.h"
#include "app/orb/OrbView.h"
#include "app/panels/HudWindow.h"
#include "core/orb/IconPose.h"
#include "core/orb/OrbBadge.h"
#include "core/orb/OrbGeometry.h"
#include "tests/testkit/OrbRig.h"
#include "tests/testkit/TempFolder.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

bool isBadgeRed(QRgb p)
{
    return qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) < 120 && qBlue(p) < 120;
}

} // namespace

// The window's margin holds the widest badge of an icon anywhere the physics lets it go,
// at any depth and tilt, its soft edge included.
TEST(OrbOutlineTest, TheWindowHoldsEveryBadgeAnIconMayShow)
{
    OrbRig rig;
    rig.bubble.load({{"app.one", "One"}});
    rig.start();
    const double limit = rig.ui->sim().physics().limit();
    const double low = -OrbOutline::kWindowMargin;
    const double high = OrbGeometry::kSize + OrbOutline::kWindowMargin;
    const OrbBadge::Frame badge = OrbBadge::frame(OrbBadge::width(24)); // "99+" in a wide bold font
    double reach = 0; // how far the furthest corner lies outside the square
    for (int degrees = 0; degrees < 360; degrees += 2)
        for (const double z : {0.0, 0.5, 1.0})
            for (const double tilt : {-14.0, 0.0, 14.0})
                for (const double tiltX : {-30.0, 0.0, 30.0})
                    for (const double tiltY : {-30.0, 0.0, 30.0}) {
                        OrbPhysics::Body body;
                        const double angle = degrees * std::numbers::pi / 180;
                        body.x = limit * std::cos(angle);
                        body.y = limit * std::sin(angle);
                        body.z = z;
                        body.tilt = tilt;
                        body.tiltX = tiltX;
                        body.tiltY = tiltY;
                        const IconPose pose = IconPose::of(body, {OrbGeometry::kCentre, OrbGeometry::kCentre});
                        const auto& m = pose.transform;
                        for (const double x : {badge.x - 1, badge.x + badge.width + 1})
                            for (const double y : {badge.y - 1, badge.y + badge.height + 1}) {
                                const double u = x - IconPose::kSide / 2;
                                const double v = y - IconPose::kSide / 2;
                                const double w = u * m.m13 + v * m.m23 + m.m33;
                                const double px = (u * m.m11 + v * m.m21 + m.m31) / w + pose.position.x;
                                const double py = (u * m.m12 + v * m.m22 + m.m32) / w + pose.position.y;
                                reach = std::max({reach, -px, -py, px - OrbGeometry::kSize, py - OrbGeometry::kSize});
                                ASSERT_GE(px, low);
                                ASSERT_LE(px, high);
                                ASSERT_GE(py, low);
                                ASSERT_LE(py, high);
                            }
                    }
    // The margin is needed: badges do reach past the square.
    EXPECT_GT(reach, OrbOutline::kWindowMargin - 3);
}

// A newly watched icon comes out of the hub and flies to the orb's top; its badge on the
// way is drawn whole inside the orb's window, at one and two pixels a point.
TEST(OrbOutlineTest, ABadgeAtTheOrbsTopIsInsideTheWindow)
{
    OrbRig rig;
    rig.bubble.load({{"app.one", "One"}});
    rig.start();
    TempFolder folder;
    BarController::Options options;
    options.orbPath = folder.path() / "orb.json";
    options.art = {[](const std::string&, double scale) {
                       QImage image(static_cast<int>(61.2 * scale), static_cast<int>(61.2 * scale),
                                    QImage::Format_ARGB32_Premultiplied);
                       image.fill(QColor(20, 90, 200));
                       image.setDevicePixelRatio(scale);
                       return image;
                   },
                   {}};
    BarController bar(rig.store, rig.bubble, *rig.ui, rig.time, rig.frames, rig.baker, std::move(options));
    OrbView& view = bar.orbView();
    OrbScene scene;
    scene.apps = rig.bubble.watched();
    scene.counts = {{"app.one", 120}};
    view.applyScene(scene);
    // A new icon: out of the hub, upward.
    rig.ui->sim().setIcons({});
    rig.ui->sim().setIcons({"app.one"});
    double above = 0;
    for (int frame = 0; frame < 240 && above < 3; ++frame) {
        rig.time.advance(1.0 / 60);
        for (const QPainterPath& badge : view.layers().badgeOutlines(rig.time.mediaTime(), 0))
            above = std::max(above, -badge.boundingRect().top());
    }
    ASSERT_GE(above, 3) << "the badge never rose above the orb's square";
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        QImage image(static_cast<int>(std::ceil(view.width() * scale)), static_cast<int>(std::ceil(view.height() * scale)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int red = 0;
        int top = image.height();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (!isBadgeRed(image.pixel(x, y)))
                    continue;
                ++red;
                top = std::min(top, y);
                EXPECT_TRUE(x > 0 && y > 0 && x < image.width() - 1 && y < image.height() - 1)
                    << "the badge touches the window's edge at " << x << ", " << y;
            }
        EXPECT_GT(red, 0);
        // Above the orb's square, where the window used to end.
        EXPECT_LT(top / scale, view.squareOrigin().y() - 1);
    }
}

// Without a compositor the window shows its pixels with their alpha ignored: each pixel the
// shape keeps must be opaque, or its colour shows darkened toward black. The glass over
// the backdrop is, wherever the square falls on the pixels; the glass alone is not.
TEST(OrbOutlineTest, WithoutACompositorEveryKeptPixelOfTheDiscIsOpaque)
{
    struct Case {
        double scale;
        double origin;
    };
    const Case kCases[] = {{1, 24.9}, {1, 25}, {1, 25.5}, {2, 24.9}, {2, 25.25}, {1.5, 24.9}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.scale << " at " << c.origin);
        const QPointF origin(c.origin, c.origin);
        const QRegion kept = OrbOutline::discRegion(origin);
        const auto translucentKept = [&](bool overBackdrop) {
            const int side = static_cast<int>(std::ceil((OrbGeometry::kSize + 2 * c.origin) * c.scale));
            QImage window(side, side, QImage::Format_ARGB32_Premultiplied);
            window.setDevicePixelRatio(c.scale);
            window.fill(Qt::transparent);
            {
                QPainter p(&window);
                p.translate(origin);
                p.drawImage(QPointF(0, 0), OrbOutline::glassImage(c.scale, overBackdrop));
            }
            int count = 0;
            // The shape is scaled to the window's pixels as its rectangles are sent.
            for (const QRect& r : kept) {
                const int left = static_cast<int>(std::floor(r.left() * c.scale));
                const int right = static_cast<int>(std::ceil((r.right() + 1) * c.scale));
                const int top = static_cast<int>(std::floor(r.top() * c.scale));
                const int bottom = static_cast<int>(std::ceil((r.bottom() + 1) * c.scale));
                for (int y = top; y < bottom; ++y)
                    for (int x = left; x < right; ++x)
                        count += qAlpha(window.pixel(x, y)) < 255 ? 1 : 0;
            }
            return count;
        };
        EXPECT_EQ(translucentKept(true), 0);
        EXPECT_GT(translucentKept(false), 0);
    }
}
