/*
 * Checks the orb's view from outside: input events and scenes go in, and what comes back is read
 * from the controller, the view's counters or the pixels of a grabbed picture. A fixture wires the
 * view to a rig with a hand-driven clock, so springs, tooltip delays and loop frames are reached
 * by advancing time rather than by waiting. The picture tests paint the same moment in two ways
 * and measure the difference. Those on the rest loop first bring the simulation to rest, then step
 * through exact frame times, forward from pass to pass.
 */
#include "app/orb/OrbView.h"

#include "app/layers/FrameClock.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbOutline.h"
#include "app/panels/Compositor.h"
#include "app/view/Symbols.h"
#include "core/notifications/Bubble.h"
#include "core/orb/OrbBadge.h"
#include "core/orb/OrbGeometry.h"
#include "core/orb/RestLoop.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/OrbRig.h"
#include "tests/testkit/PaintCounter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Green stands far above red and blue (200 against 20 and 60), so a test can recognise an icon by
// the gap between channels even after shading or blending has shifted the exact colour.
constexpr QColor kIconGreen(20, 200, 60);

// Art that needs no icon files: every app gets the same flat green square, whatever its name.
OrbLayers::Art greenArt()
{
    return { [](const std::string&, double scale) {
                // The side is rounded to whole pixels: at scale 2, 61.2 * 2 = 122.4 becomes 122
                // pixels, which the pixel ratio set below turns back into 61 points.
                QImage image(static_cast<int>(std::round(61.2 * scale)), static_cast<int>(std::round(61.2 * scale)),
                             QImage::Format_ARGB32_Premultiplied);
                image.fill(kIconGreen);
                image.setDevicePixelRatio(scale);
                return image;
            },
             [](double scale) { return Symbols::image(QStringLiteral("drop"), QSizeF(14.45, 14.45), Qt::white, scale); } };
}

// Members are built in the order declared and destroyed in reverse, so the rig must stay first:
// the references below bind into it and the view uses its parts. The connections come last and are
// therefore destroyed before the view and the counters their callbacks write to.
class OrbViewTest : public ::testing::Test {
protected:
    OrbViewTest()
    {
        // The tests name these four ids and rely on their order; `app.two`, for example, is
        // expected at index 1 of the scene.
        bubble.load({ { "app.one", "One" }, { "app.two", "Two" }, { "app.three", "Three" }, { "app.four", "Four" } });
        rig.start();
        view = std::make_unique<OrbView>(bubble, *ui, time, frames, baker, greenArt());
        menu = view->menuRequested.connect([this] { ++menus; });
        // `changed` can fire many times during one press, so a press is counted where `pressing()`
        // goes from false to true, not at each signal.
        pressWatch = ui->changed.connect([this] {
            if (ui->pressing() && !pressing)
                ++pressStarts;
            pressing = ui->pressing();
        });
    }

    OrbRig rig;
    FakeTimeSource& time = rig.time;
    FrameClock& frames = rig.frames;
    NoWaterBaker& baker = rig.baker;
    WidgetStore& store = rig.store;
    Bubble& bubble = rig.bubble;
    // A reference to the rig's pointer, not to the controller itself; the constructor dereferences
    // it after `rig.start()`.
    std::unique_ptr<BubbleController>& ui = rig.ui;
    std::unique_ptr<OrbView> view;

    // The rest loop's frame times, once the orb has come to rest.
    struct RestLoopTimes {
        double interval = 0; // between two loop frames
        int frames = 0;      // in one pass of the loop
        double first = 0;    // of the first loop frame
    };
    // Brings the orb to rest with a badge among what is composed, the loop running.
    void restWithABadge(RestLoopTimes& loop)
    {
        // Results leave through the reference parameter because gtest's fatal assertions need a
        // function returning void. A failed one leaves just this function, so callers wrap the
        // call in `ASSERT_NO_FATAL_FAILURE`; otherwise they would go on with an interval of 0.
        AppNotification n;
        n.app = "app.two";
        n.id = "1";
        (void)ui->notify(n);
        ASSERT_TRUE(rig.runToRest(ui->sim()));
        ASSERT_TRUE(view->layers().looping());
        loop.interval = ui->sim().restInterval();
        // Rounded, not cut off: a quotient that comes out as 99.9999 has to count as 100 frames,
        // or every later pass would be one frame out of step.
        loop.frames = static_cast<int>(std::lround(RestLoop::kLoopSeconds / loop.interval));
        loop.first = view->layers().loopStart() + RestLoop::kLeadSeconds;
    }
    // Turns a moment on the media clock into a step from now. Callers pass moments in rising
    // order, so the step is not negative.
    void goTo(double at) { time.advance(at - time.mediaTime()); }

    int pressStarts = 0;
    bool pressing = false;
    int menus = 0;
    Connection menu;
    Connection pressWatch;
};

QImage grabbed(OrbView& view)
{
    // One pixel to a point, starting fully transparent. `DrawChildren` without the window
    // background flag keeps Qt from filling behind the view, so alpha 0 in the result means that
    // the orb painted nothing there.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// How far apart two pictures of one size (premultiplied, as grabbed) are, over every
// channel of every pixel as premultiplied: as they add up on the screen, where a nearly
// clear pixel's colour counts for little.
struct Difference {
    double mean = 0;
    int worst = 0;
    int pixels = 0; // pixels that differ at all
};

// Both pictures must have 32-bit pixels and the same size, and must not be empty: `b` is read
// within `a`'s bounds and the mean divides by the pixel count. If one channel of one pixel in a 2
// by 2 picture is off by 4, the mean is 4 / 16 = 0.25, the worst 4 and the pixels 1.
Difference differenceOf(const QImage& a, const QImage& b)
{
    Difference d;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
            const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
            d.pixels += p != q;
            for (const int c : { qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q) }) {
                total += std::abs(c);
                d.worst = std::max(d.worst, std::abs(c));
            }
        }
    d.mean = total / (a.width() * a.height() * 4.0);
    return d;
}

} // namespace

TEST_F(OrbViewTest, ShrinksWhileDroppingAndSpringsBackWithoutOvershoot)
{
    OrbScene scene = view->layers().scene();
    const double t0 = time.mediaTime();
    // `scene` is a copy, so the edit has no effect on the view until `applyScene` hands it over.
    scene.dropping = true;
    const auto subscribers = frames.subscriberCount();
    view->applyScene(scene);
    // The spring starts from where the scale is: at the very moment of the change it is still
    // exactly 1. `scaleAt` also answers for moments ahead of the clock, which lets the curve be
    // sampled without advancing time.
    EXPECT_EQ(view->scaleAt(t0), 1);
    EXPECT_NEAR(view->scaleAt(t0 + 1.5), 0.94, 1e-3);
    EXPECT_EQ(frames.subscriberCount(), subscribers + 1); // repaints follow the spring
    time.advance(1.5);
    scene.dropping = false;
    view->applyScene(scene);
    const double t1 = time.mediaTime();
    double previous = view->scaleAt(t1);
    for (double t = 0; t <= 1.5; t += 0.01) {
        const double s = view->scaleAt(t1 + t);
        EXPECT_LE(s, 1.0) << t;
        // The small allowance absorbs rounding between neighbouring samples once the curve is
        // almost flat.
        EXPECT_GE(s, previous - 1e-12) << t; // rises without turning back
        previous = s;
    }
    EXPECT_NEAR(view->scaleAt(t1 + 1.5), 1, 1e-3);
    time.advance(2);
    // Once the spring has settled the view must give up its clock subscription, or an idle orb
    // would keep being woken for frames.
    EXPECT_EQ(frames.subscriberCount(), 0u);
}

TEST_F(OrbViewTest, PressesInTheSquaresCornersDoNotReachTheOrb)
{
    view->show();
    const QPointF origin = view->squareOrigin();
    // Each point lies inside the square but outside the circle: (3, 3) is about 75 points from the
    // centre at (56.1, 56.1), while the rim is some 54 points out.
    for (QPointF corner : { QPointF(3, 3), QPointF(109, 4), QPointF(4, 109), QPointF(108, 108) })
        QTest::mousePress(view.get(), Qt::LeftButton, {}, (origin + corner).toPoint());
    EXPECT_EQ(pressStarts, 0);
    QTest::mousePress(view.get(), Qt::RightButton, {}, (origin + QPointF(3, 3)).toPoint());
    EXPECT_EQ(menus, 0);

    // A press inside reaches the controller, which takes it for a tap where it began
    // although the button went up elsewhere.
    const QPointF start(56, 20);
    // Worked out before the press, from the icons' positions and the rotation as they stand,
    // because the press and the opening that follows may change that state.
    const std::string tapped = OrbPress::tapTarget(ui->sim().app(BubbleController::orbUnits(start), OrbPress::kTapRadius),
                                                   ui->sim().ids(), ui->sim().physics().rotation(), "app.one");
    QTest::mousePress(view.get(), Qt::LeftButton, {}, (origin + start).toPoint());
    EXPECT_EQ(pressStarts, 1);
    EXPECT_TRUE(ui->pressing());
    QTest::mouseMove(view.get(), (origin + QPointF(70, 30)).toPoint());
    // The button goes up about 31 points from where it went down (24 across, 20 down). No time is
    // advanced in between, so on the fake clock this is a short press and not a hold.
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, (origin + QPointF(80, 40)).toPoint());
    EXPECT_FALSE(ui->pressing());
    EXPECT_TRUE(ui->isOpen());
    EXPECT_EQ(ui->selectedApp(), tapped);
}

TEST_F(OrbViewTest, RightClickAndControlClickAskForTheMenuWithoutAPress)
{
    view->show();
    const QPoint inside = (view->squareOrigin() + QPointF(56, 80)).toPoint();
    QTest::mousePress(view.get(), Qt::RightButton, {}, inside);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::ControlModifier, inside);
    // The release belongs to a press that went to the menu; it must neither ask for the menu again
    // nor reach the controller, hence two requests and no press below.
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::ControlModifier, inside);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(pressStarts, 0);
}

TEST_F(OrbViewTest, TooltipOnlyOverTheHub)
{
    struct Case {
        QPointF at;
        bool shows;
    };
    // The hub is a circle: 13.5 points from the centre is inside and 13.7 outside. The offset (10,
    // 10) tells it from a square, as each coordinate is below 13.5 but the distance is 14.1.
    const Case cases[] = { { { 56.1, 56.1 }, true }, { { 56.1 + 13.5, 56.1 }, true }, { { 56.1, 56.1 - 13.5 }, true },
                           { { 56.1 + 13.7, 56.1 }, false }, { { 56.1 + 10, 56.1 + 10 }, false }, { { 3, 3 }, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.x());
        EXPECT_EQ(!OrbView::tooltipAt(c.at).isEmpty(), c.shows);
    }
    EXPECT_EQ(OrbView::hubTooltip(),
              QStringLiteral("Press and hold for a moment: a drop comes out. Let it go on an app to watch it."));
}

TEST_F(OrbViewTest, HubTooltipShowsAfterTheDelayWithoutAnActiveWindowAndGoesWhenThePointerLeaves)
{
    view->show();
    // A precondition of the test: with an active window it would not show that the tooltip comes
    // without one.
    ASSERT_FALSE(view->isActiveWindow());
    const auto move = [&](QPointF at) {
        // Sent straight to the view with no button held, so the result does not depend on where
        // the real pointer is.
        QMouseEvent event(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    };
    // The style gives milliseconds, the fake clock counts seconds.
    const double delay = view->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, view.get()) / 1000.0;
    const QPointF hub = view->squareOrigin() + QPointF(56, 57);

    move(hub);
    time.advance(delay * 0.9);
    EXPECT_FALSE(view->isTooltipShown());
    // Had the first move's delay kept running, 1.8 delays would have passed at the next check and
    // the tooltip would show. Restarted, 0.9 is still too early and 0.9 + 0.2 = 1.1 is enough.
    move(hub + QPointF(1, 0)); // moving starts the delay again
    time.advance(delay * 0.9);
    EXPECT_FALSE(view->isTooltipShown());
    time.advance(delay * 0.2);
    EXPECT_TRUE(view->isTooltipShown());
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), OrbView::hubTooltip());

    // Off the hub, still on the orb: it goes, and does not come back there.
    move(view->squareOrigin() + QPointF(56, 90));
    EXPECT_FALSE(view->isTooltipShown());
    EXPECT_FALSE(view->isTooltipPending());
    time.advance(2);
    EXPECT_FALSE(view->isTooltipShown());

    // Back over the hub, then out of the view before the delay: nothing shows.
    move(hub);
    EXPECT_TRUE(view->isTooltipPending());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    time.advance(2);
    EXPECT_FALSE(view->isTooltipShown());

    // A press takes it away at once.
    move(hub);
    time.advance(2);
    ASSERT_TRUE(view->isTooltipShown());
    // The tooltip must go on the press itself, so it is checked before the release.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, hub.toPoint());
    EXPECT_FALSE(view->isTooltipShown());
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, hub.toPoint());
    view->hide();
}

TEST_F(OrbViewTest, SceneIsBuiltFromBubbleAndTheController)
{
    AppNotification n;
    n.app = "app.two";
    n.id = "1";
    (void)ui->notify(n);
    ui->select(std::string("app.one"));
    const OrbScene& scene = view->layers().scene();
    // Fatal, because the next line indexes into the list.
    ASSERT_EQ(scene.apps.size(), 4u);
    EXPECT_EQ(scene.apps[1].bundleID, "app.two");
    EXPECT_EQ(scene.counts.at("app.two"), 1);
    // `at` throws for a missing key, so this also requires an entry of 0 for an app without
    // notifications.
    EXPECT_EQ(scene.counts.at("app.one"), 0);
    EXPECT_EQ(scene.selected, std::optional<std::string>("app.one"));
    EXPECT_EQ(scene.agitation, 0.9); // the ripple of the notification
    ui->closeSheet();
    EXPECT_FALSE(view->layers().scene().selected);
}

// Scene changes and the simulation's steps only mark the orb: it paints on the frame
// clock's next tick, once however many changes came before it.
TEST_F(OrbViewTest, ChangesWithinOneTickPaintTheOrbOnceOnTheNextTick)
{
    view->show();
    // A widget gets paint events only while it is shown, so counting before the window is exposed
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    PaintCounter paints(*view);
    const char* const apps[] = { "app.one", "app.two", "app.three", "app.four" };
    for (int tick = 0; tick < 6; ++tick) {
        SCOPED_TRACE(tick);
        // Lets a paint still owed from before happen now, so that the count starts from a view
        // with nothing pending.
        time.advance(frames.interval());
        QCoreApplication::processEvents();
        paints.count = 0;
        OrbScene scene = view->layers().scene();
        for (int i = 0; i < 12; ++i) {
            scene.selected = apps[i % 4];
            // Each change has to differ from the last, or the view could rightly skip it. The
            // count runs on across ticks: the first ends at 12 and the second starts at 13.
            scene.counts["app.two"] = tick * 12 + i + 1;
            view->applyScene(scene);
        }
        // An immediate repaint or a plain update request would surface here, before the clock has
        // ticked.
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.count, 0) << "painted before the clock ticked";
        time.advance(frames.interval());
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.count, 1);
    }
}

TEST_F(OrbViewTest, RestRepaintRunsOnlyWhileLoopingShownAndAwake)
{
    // The conditions are taken one at a time: not yet looping, looping but hidden, shown, hidden
    // again, shown but paused, and at last awake with the loop ended.
    EXPECT_FALSE(view->isRestRepainting());
    ASSERT_TRUE(rig.runToRest(ui->sim()));
    ASSERT_TRUE(view->layers().looping());
    EXPECT_FALSE(view->isRestRepainting()); // not shown
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_TRUE(view->isRestRepainting());
    view->hide();
    EXPECT_FALSE(view->isRestRepainting());
    view->show();
    ui->sim().setPaused(true);
    EXPECT_FALSE(view->isRestRepainting());
    ui->sim().setPaused(false); // wakes: live frames take over
    EXPECT_FALSE(view->layers().looping());
    EXPECT_FALSE(view->isRestRepainting());
}

TEST_F(OrbViewTest, GrabShowsWhatAPersonWouldSee)
{
    bubble.load({ { "app.one", "One" }, { "app.two", "Two" }, { "app.three", "Three" }, { "app.four", "Four" } });
    AppNotification n;
    n.app = "app.one";
    // Seven notifications with different ids for one app, to give its icon a badge.
    for (int i = 0; i < 7; ++i) {
        n.id = std::to_string(i);
        (void)ui->notify(n);
    }
    view->rebuild();
    // Time passes and the layers are rendered before the grab, so the picture shows the rebuilt
    // scene and not the start of a transition.
    time.advance(2);
    view->layers().render();
    const QImage image = grabbed(*view);
    ASSERT_FALSE(image.isNull());
    image.save(QStringLiteral(SORVANE_BINARY_DIR "/orb.png"));
    const QPointF o = view->squareOrigin();
    // Takes points in the orb's own square and adds the square's place in the window, so the
    // numbers below do not depend on the margins.
    auto at = [&](double x, double y) { return image.pixelColor(QPointF(o.x() + x, o.y() + y).toPoint()); };

    // Transparent outside the circle, in the square's corners.
    EXPECT_EQ(at(2, 2).alpha(), 0);
    EXPECT_EQ(at(110, 2).alpha(), 0);
    EXPECT_EQ(at(2, 110).alpha(), 0);
    // The rim: a bright line on the circle, brighter than the glass just inside it.
    const QColor rim = at(56.1, 2.2);
    EXPECT_GT(rim.alpha(), 80);
    EXPECT_GT(rim.lightness(), at(56.1, 6).lightness() - 5);
    // Each icon's pixels at its body's position; the badge's red at its place.
    const auto* one = view->layers().icon("app.one");
    ASSERT_TRUE(one);
    const IconPose pose = view->layers().shownPose(*one, time.mediaTime());
    const QColor icon = at(pose.position.x, pose.position.y);
    EXPECT_GT(icon.green(), icon.red() + 60) << icon.name().toStdString();
    EXPECT_GT(icon.green(), icon.blue() + 40);
    // The badge's centre in the icon's square, mapped through the icon's transform.
    const auto badge = OrbBadge::frame(one->badgeWidth);
    const auto& m = pose.transform;
    // Taking 15.3 from both coordinates moves the origin from the corner of the icon's square to
    // its middle, which is the point that `pose.position` places.
    const double bx = badge.x + 3.2 - 15.3, by = badge.y + badge.height / 2 - 15.3; // left of the text
    // The transform has perspective, so the mapped point must be divided by `w`. With bx = 10, by
    // = 0, m11 = m33 = 1 and m13 = 0.01, `w` is 1.1 and the point lands 9.09 across instead of 10;
    // without the division the sample could miss the badge.
    const double w = bx * m.m13 + by * m.m23 + m.m33;
    const QColor red = at(pose.position.x + (bx * m.m11 + by * m.m21) / w, pose.position.y + (bx * m.m12 + by * m.m22) / w);
    EXPECT_GT(red.red(), 150) << red.name().toStdString();
    EXPECT_LT(red.green(), red.red() - 60);
}

TEST_F(OrbViewTest, RestFramesAreComposedOnceAPassOfTheLoopAndMatchTheDrawnOnes)
{
    RestLoopTimes loop;
    ASSERT_NO_FATAL_FAILURE(restWithABadge(loop));
    const double interval = loop.interval, first = loop.first;
    const int frames = loop.frames;

    int waves = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < frames; ++i) {
            // Frames are numbered on through the passes: with 100 frames to a pass, frame 3 of the
            // second pass is number 103. Each grab thus falls on an exact loop frame.
            goTo(first + (pass * frames + i) * interval);
            (void)grabbed(*view);
        }
        SCOPED_TRACE(pass);
        // Every loop frame once in the first pass; nothing new in the second.
        EXPECT_EQ(view->restFramesComposed(), frames);
        // The number of waves composed is known once the first pass is over; the second pass must
        // leave it unchanged.
        if (pass == 0)
            waves = view->restWavesComposed();
        EXPECT_EQ(view->restWavesComposed(), waves);
        EXPECT_GT(waves, 0);
        EXPECT_LE(waves, static_cast<int>(view->layers().water().wavesCount()));
    }
    ASSERT_TRUE(view->layers().looping());

    struct Case {
        int frame;
    };
    // The first frame, one further in and the last before the loop wraps, in rising order because
    // the clock moves forward. They are taken in a third pass, when the composed frames already
    // exist.
    const Case kCases[] = { { 0 }, { 17 }, { frames - 1 } };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.frame);
        goTo(first + (2 * frames + c.frame) * interval);
        // Both ways of painting are grabbed without advancing the clock, so any difference comes
        // from the way of painting and not from motion.
        view->setRestFrames(OrbView::RestFrames::Composed);
        const QImage composed = grabbed(*view);
        view->setRestFrames(OrbView::RestFrames::Drawn);
        const QImage drawn = grabbed(*view);
        const QString name = QStringLiteral(SORVANE_BINARY_DIR "/orb-rest-%1").arg(c.frame);
        composed.save(name + QStringLiteral("-composed.png"));
        drawn.save(name + QStringLiteral("-drawn.png"));
        const Difference d = differenceOf(composed, drawn);
        // Composing from kept pictures rounds differently from drawing directly, so small
        // differences are allowed: under 1 of 255 on average and at most 3 in any channel.
        EXPECT_LT(d.mean, 1.0);
        EXPECT_LE(d.worst, 3);
        // The icons are there: the composed frame is not the water alone.
        const auto* icon = view->layers().icon("app.one");
        ASSERT_TRUE(icon);
        const IconPose pose = view->layers().shownPose(*icon, time.mediaTime());
        const QColor at = composed.pixelColor((view->squareOrigin() + QPointF(pose.position.x, pose.position.y)).toPoint());
        EXPECT_GT(at.green(), at.red() + 60) << at.name().toStdString();
    }
}

TEST_F(OrbViewTest, AKeptRestFrameGivesWayWhenWhatItShowsChanges)
{
    RestLoopTimes loop;
    ASSERT_NO_FATAL_FAILURE(restWithABadge(loop));
    const double interval = loop.interval, first = loop.first;
    const int frames = loop.frames;
    // One loop frame, in pass `n` of the loop.
    const auto pass = [&](int n) { return first + (5 + n * frames) * interval; };
    const OrbScene scene = view->layers().scene();
    // Composes the frame for the first time, so that the first case already finds it kept.
    goTo(pass(0));
    (void)grabbed(*view);

    struct Case {
        const char* what;
        std::function<void(OrbScene&)> change;
    };
    const Case kCases[] = {
        { "a badge's count", [](OrbScene& s) { s.counts["app.two"] = 42; } },
        { "a new badge", [](OrbScene& s) { s.counts["app.three"] = 7; } },
        { "the selected app", [](OrbScene& s) { s.selected = "app.four"; } },
        { "a lifted icon", [](OrbScene& s) { s.lifted = "app.one"; } },
    };
    int at = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        goTo(pass(++at));
        const int composed = view->restFramesComposed();
        const QImage kept = grabbed(*view);
        EXPECT_EQ(view->restFramesComposed(), composed) << "the frame of the pass before is not kept";

        // Starts from the unchanged scene, so the cases do not add up.
        OrbScene changed = scene;
        c.change(changed);
        view->applyScene(changed);
        ASSERT_TRUE(view->layers().looping()) << "the change woke the simulation: nothing kept is tested";
        // At the same moment: only the change differs.
        const QImage shown = grabbed(*view);
        // Exactly one more: the outdated frame is composed again, once, and no others along with
        // it.
        EXPECT_EQ(view->restFramesComposed(), composed + 1);
        // Makes sure that the change can be seen; otherwise a stale frame would pass the
        // comparison below.
        EXPECT_GT(differenceOf(kept, shown).pixels, 20);
        view->setRestFrames(OrbView::RestFrames::Drawn);
        const Difference d = differenceOf(shown, grabbed(*view));
        view->setRestFrames(OrbView::RestFrames::Composed);
        EXPECT_LT(d.mean, 1.0);
        EXPECT_LE(d.worst, 3);

        view->applyScene(scene);
        // Going back must give the very same pixels. This grab also leaves the frame of the
        // unchanged scene kept, which the next case's first check relies on.
        EXPECT_EQ(differenceOf(kept, grabbed(*view)).pixels, 0);
    }
}

// While the orb moves its frame is painted partly in bands and partly at once; each pixel
// shows what the orb painted in one piece shows: the glass, the water, the hub, icons with
// shadows, a badge and the selection outline, the rim, in the window's margins too.
TEST_F(OrbViewTest, AMovingFrameShowsTheOrbAsPaintedInOnePiece)
{
    // The window includes the margin on both sides, so whatever is painted beyond the orb's square
    // is compared too.
    const int side = static_cast<int>(std::round(OrbGeometry::kSize + 2 * OrbOutline::kWindowMargin));
    view->resize(side, side);
    AppNotification n;
    n.app = "app.two";
    n.id = "1";
    (void)ui->notify(n);
    ui->select("app.one");
    for (const double ratio : { 1.0, 2.0 }) {
        SCOPED_TRACE(ratio);
        time.advance(0.4);
        // At rest the view would show loop frames instead, and the painting of a moving orb would
        // go untested.
        ASSERT_FALSE(view->layers().looping());
        ASSERT_TRUE(ui->sim().isRunning());
        const double now = time.mediaTime();
        auto blank = [&] {
            QImage image((QSizeF(view->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            return image;
        };
        QImage frame = blank();
        view->render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage whole = blank();
        {
            // The expected picture: glass, then the layers, then the rim on top. The block ends
            // the painter before the picture is read.
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(view->squareOrigin());
            const double s = view->scaleAt(now);
            // Scales about the orb's centre, which stays in place. With a centre at 56.1 and a
            // scale of 0.94, x = 6.1 moves to 56.1 - 50 * 0.94 = 9.1.
            p.translate(OrbGeometry::kCentre, OrbGeometry::kCentre);
            p.scale(s, s);
            p.translate(-OrbGeometry::kCentre, -OrbGeometry::kCentre);
            p.drawImage(QPointF(0, 0), OrbOutline::glassImage(ratio, !Compositor::isActiveAsSeen()));
            view->layers().paint(p, now);
            p.drawImage(QPointF(0, 0), OrbOutline::rimImage(ratio));
        }
        const Difference d = differenceOf(frame, whole);
        // Far tighter than for the rest frames: bands are the same painting cut up, so a seam or a
        // shifted band must not hide within the tolerance.
        EXPECT_LT(d.mean, 0.01);
        EXPECT_LE(d.worst, 1);
        // Something of the icons shows: not the water alone.
        const auto* icon = view->layers().icon("app.one");
        ASSERT_TRUE(icon);
        const IconPose pose = view->layers().shownPose(*icon, now);
        // `pixelColor` counts pixels while positions are in points, hence the factor: at ratio 2,
        // point 50 is pixel 100.
        const QColor at
            = frame.pixelColor((view->squareOrigin() + QPointF(pose.position.x, pose.position.y)).toPoint() * ratio);
        EXPECT_GT(at.green(), at.red() + 60) << at.name().toStdString();
    }
}
