/*
 * Checks the layer model apart from painting: geometry, animations, paint order and hit testing.
 * Times are plain numbers passed in by the test, so no clock runs and any moment can be read. The
 * stored fields are the model; presented(t) lays the animations in force at t over them, and
 * paintOrder() and hitTest() go by those presented values.
 */
#include "app/layers/Layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

std::shared_ptr<Layer> square(QRectF frame, double z = 0)
{
    auto layer = std::make_shared<Layer>();
    layer->setFrame(frame);
    layer->zPosition = z;
    return layer;
}

TEST(LayerTest, FrameIsBoundsAboutTheAnchor)
{
    Layer layer;
    layer.setFrame({10, 20, 30, 40});
    EXPECT_EQ(layer.bounds, QRectF(0, 0, 30, 40));
    // The anchor is the middle of the bounds, so the position is (10 + 15, 20 + 20).
    EXPECT_EQ(layer.position, QPointF(25, 40));
    EXPECT_EQ(layer.frame(), QRectF(10, 20, 30, 40));
    EXPECT_EQ(layer.toSuperlayer(0).map(QPointF(0, 0)), QPointF(10, 20));

    // A turn happens about the anchor: a square turned by a half turn keeps its frame.
    layer.transform = Mat4::rotation(std::numbers::pi, 0, 0, 1);
    // Local (0, 0) trades places with the opposite corner: it showed at (10, 20) and now shows at
    // (40, 60).
    const QPointF corner = layer.toSuperlayer(0).map(QPointF(0, 0));
    EXPECT_NEAR(corner.x(), 40, 1e-9);
    EXPECT_NEAR(corner.y(), 60, 1e-9);
}

TEST(LayerTest, AnimationsOverrideTheModelUntilTheyFinish)
{
    Layer layer;
    layer.position = {5, 5};
    // Begins at 1 and lasts 1 s, so 1.5 is halfway. The end is exclusive: at 2 the animation no
    // longer counts.
    layer.addAnimation("move", Animation::basic(LayerProperty::Position, QPointF(0, 0), QPointF(10, 0), 1, 1));
    EXPECT_EQ(layer.presented(0.5).position, QPointF(5, 5)); // before its begin
    EXPECT_EQ(layer.presented(1.5).position, QPointF(5, 0));
    EXPECT_TRUE(isAnimating(layer, 1.5));
    EXPECT_EQ(layer.presented(2).position, QPointF(5, 5)); // finished: the model shows
    EXPECT_FALSE(isAnimating(layer, 2));
    // The result tells whether an animation is left. The first call keeps this one, as it still
    // runs at 1.5; the second drops it.
    EXPECT_TRUE(layer.pruneFinished(1.5));
    EXPECT_FALSE(layer.pruneFinished(2));
    EXPECT_FALSE(layer.hasAnimations());
}

TEST(LayerTest, TheAnimationAddedLastWinsAndAKeyReplaces)
{
    // A lead-in plays once, then the loop takes over from its begin time.
    Layer layer;
    layer.addAnimation("lead-opacity", Animation::basic(LayerProperty::Opacity, 0.0, 1.0, 0, 2));
    // Begins at 2 with a period of 6 s. At 1 it has not begun, so the lead-in shows through; at 5
    // it is halfway, at 0.75; at 8 it wraps to its first value, 1, rather than staying at 0.5.
    layer.addAnimation("loop-opacity",
                       Animation::basic(LayerProperty::Opacity, 1.0, 0.5, 2, 6).repeatingForever());
    EXPECT_NEAR(layer.presented(1).opacity, 0.5, 1e-12);
    EXPECT_NEAR(layer.presented(5).opacity, 0.75, 1e-12);
    EXPECT_NEAR(layer.presented(8).opacity, 1, 1e-12);

    // Adding under a used key drops the old entry and puts the new one at the back, so it now
    // comes after the loop and hides it.
    layer.addAnimation("lead-opacity", Animation::basic(LayerProperty::Opacity, 0.2, 0.2, 0, 100));
    ASSERT_EQ(layer.animations().size(), 2u);
    EXPECT_EQ(layer.animations().back().first, "lead-opacity");
    EXPECT_NEAR(layer.presented(5).opacity, 0.2, 1e-12);
    layer.removeAnimation("lead-opacity");
    EXPECT_NEAR(layer.presented(5).opacity, 0.75, 1e-12);
    layer.removeAllAnimations();
    EXPECT_FALSE(layer.hasAnimations());
}

TEST(LayerTest, AnimateToStartsFromWhatShows)
{
    // The hub's ring: held for 0.1 s of a 0.3-s fill, then let go: it runs back from 1/3.
    Layer ring;
    ring.shape = LayerShape{Layer::ringPath({13.6, 13.6}, 16.6), Qt::transparent, Qt::white, 2.2, Qt::RoundCap, 0};
    ring.animateTo(LayerProperty::StrokeEnd, 1.0, 0.3, Timing::Linear, 10);
    EXPECT_EQ(ring.shape->strokeEnd, 1);
    EXPECT_NEAR(ring.presented(10.1).strokeEnd, 1.0 / 3, 1e-12);
    // The new run starts from the presented 1/3, not from the model's 1. It takes the place of the
    // first run under the property's key, so one animation is left. Halfway through its 0.15 s,
    // EaseOut has covered about 0.685 of the way, which leaves 0.315 / 3 ≈ 0.105.
    ring.animateTo(LayerProperty::StrokeEnd, 0.0, 0.15, Timing::EaseOut, 10.1);
    ASSERT_EQ(ring.animations().size(), 1u);
    EXPECT_EQ(ring.animations().front().first, "strokeEnd");
    EXPECT_NEAR(ring.presented(10.1).strokeEnd, 1.0 / 3, 1e-12);
    EXPECT_NEAR(ring.presented(10.175).strokeEnd, (1 - 0.6846431874274607) / 3, 1e-12);
    EXPECT_EQ(ring.presented(10.25).strokeEnd, 0);
    EXPECT_EQ(ring.shape->strokeEnd, 0);

    // A zero duration just sets the model.
    Layer glyph;
    glyph.animateTo(LayerProperty::Opacity, 0.28, 0, Timing::Linear, 0);
    EXPECT_EQ(glyph.opacity, 0.28);
    EXPECT_FALSE(glyph.hasAnimations());
}

TEST(LayerTest, RotationZReadsBackWhereATurningRingStands)
{
    // A speck ring turning once every 4 s from 0.5 rad backwards, read after 1 s.
    Layer ring;
    ring.transform = Mat4::rotation(0.5, 0, 0, 1);
    ring.addAnimation("turn", Animation::basic(LayerProperty::RotationZ, 0.5, 0.5 - 2 * std::numbers::pi, 0, 4)
                                  .repeatingForever());
    const Presented p = ring.presented(1);
    // A quarter of the period gives a quarter turn back. The animated angle replaces the model's
    // 0.5; adding the two would give 1.0 − π/2.
    EXPECT_NEAR(p.transform.rotationZ(), 0.5 - std::numbers::pi / 2, 1e-12);
    EXPECT_TRUE(isAnimating(ring, 1e6));
}

TEST(LayerTest, SublayersPaintInStableZOrder)
{
    Layer root;
    // a and c tie at 5 and must keep the order in which they were added.
    auto a = square({0, 0, 10, 10}, 5);
    auto b = square({0, 0, 10, 10}, -1);
    auto c = square({0, 0, 10, 10}, 5);
    root.addSublayer(a);
    root.addSublayer(b);
    root.addSublayer(c);
    EXPECT_EQ(paintOrder(root, 0), (std::vector<const Layer*>{b.get(), a.get(), c.get()}));
    // An animated zPosition reorders as presented.
    b->addAnimation("z", Animation::basic(LayerProperty::ZPosition, 9.0, 9.0, 0, 1));
    EXPECT_EQ(paintOrder(root, 0.5), (std::vector<const Layer*>{a.get(), c.get(), b.get()}));
    root.removeSublayer(a.get());
    EXPECT_EQ(root.sublayers.size(), 2u);
}

TEST(LayerTest, HitTestFindsTheFrontmostPresentedLayer)
{
    Layer root;
    root.setFrame({0, 0, 100, 100});
    auto back = square({10, 10, 40, 40}, 1);
    auto front = square({30, 30, 40, 40}, 2);
    // The front layer is added first, so its win at (35, 35) comes from zPosition and not from the
    // order of adding.
    root.addSublayer(front);
    root.addSublayer(back);
    EXPECT_EQ(hitTest(root, {35, 35}, 0), front.get());
    EXPECT_EQ(hitTest(root, {15, 15}, 0), back.get());
    // A point that no sublayer takes falls to the root, and a point outside the root's bounds hits
    // nothing.
    EXPECT_EQ(hitTest(root, {90, 10}, 0), &root);
    EXPECT_EQ(hitTest(root, {150, 10}, 0), nullptr);

    front->hidden = true;
    EXPECT_EQ(hitTest(root, {35, 35}, 0), back.get());
    front->hidden = false;
    // A layer this faint takes no hits, just like a hidden one.
    front->opacity = 0.005;
    EXPECT_EQ(hitTest(root, {35, 35}, 0), back.get());
    front->opacity = 1;

    // Where an animation shows the layer, not where its model stands.
    front->addAnimation("lead-position",
                        Animation::basic(LayerProperty::Position, QPointF(80, 80), QPointF(80, 80), 0, 10));
    // Centred on (80, 80), the front layer shows from 60 to 100 on both axes until the animation
    // ends at 10. At 11 its model position counts again.
    EXPECT_EQ(hitTest(root, {35, 35}, 1), back.get());
    EXPECT_EQ(hitTest(root, {90, 90}, 1), front.get());
    EXPECT_EQ(hitTest(root, {35, 35}, 11), front.get());
}

TEST(LayerTest, HitTestFollowsPerspective)
{
    // Tilted away on its right side, the layer's right edge draws nearer the centre.
    Layer root;
    root.setFrame({0, 0, 100, 100});
    auto icon = square({35, 35, 30, 30});
    icon->transform = Mat4::rotation(1.0, 0, 1, 0) * Mat4::perspective(-1.0 / 40);
    root.addSublayer(icon);
    // The right edge is 15 from the centre and lands at 15 · cos 1 / (1 + 15 · sin 1 / 40) ≈ 6.2,
    // so near x = 56.2 instead of the flat 65. The hits half a point to either side show that
    // hitTest() uses the same projection.
    const QPointF rightEdge = icon->toSuperlayer(0).map(QPointF(30, 15));
    EXPECT_LT(rightEdge.x(), 60);
    EXPECT_EQ(hitTest(root, {rightEdge.x() - 0.5, 50}, 0), icon.get());
    EXPECT_EQ(hitTest(root, {rightEdge.x() + 0.5, 50}, 0), &root);
}

TEST(LayerTest, RingStartsAtTheTopAndRunsClockwise)
{
    const QPainterPath ring = Layer::ringPath({20, 20}, 10);
    const QPointF start = ring.pointAtPercent(0);
    const QPointF quarter = ring.pointAtPercent(0.25);
    const QPointF half = ring.pointAtPercent(0.5);
    EXPECT_NEAR(start.x(), 20, 1e-6);
    EXPECT_NEAR(start.y(), 10, 1e-6);
    // Later points are found by length along curves that approximate a circle, hence the looser
    // tolerance than at the start.
    EXPECT_NEAR(quarter.x(), 30, 0.05);
    EXPECT_NEAR(quarter.y(), 20, 0.05);
    EXPECT_NEAR(half.y(), 30, 0.05);
}

} // namespace
