#include "app/effects/AbsorbWindow.h"
#include "app/effects/CarryWindow.h"
#include "app/effects/DropletWindow.h"

#include "app/layers/FrameClock.h"
#include "app/panels/HudWindow.h"
#include "app/panels/WindowShape.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/FakeTimeSource.h"

#include <QBackingStore>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

const PlacementSpace kSpace(QRect(0, 0, 1920, 1080));

class EffectsTest : public ::testing::Test {
protected:
    EffectsTest() { FakeOrb::application(); }

    void save(QImage image, const char* name)
    {
        image.save(QString(SORVANE_BINARY_DIR) + "/" + name);
    }
    // Steps the frame clock to a moment `seconds` from now in frames of 1/60 s.
    void run(double seconds)
    {
        const int frames = static_cast<int>(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i)
            time.advance(1.0 / 60);
    }

    FakeTimeSource time;
    FrameClock frames {time};
    QPointF pointer {400, 300};
};

TEST_F(EffectsTest, TheDropGrowsAtThePointerFollowsItAndStretches)
{
    DropletWindow drop(time, frames, [this] { return pointer; }, [] { return kSpace; }, EffectCanvas::Mode::Cover);
    drop.begin();
    EXPECT_TRUE(drop.canvas().isShown());
    EXPECT_EQ(drop.pose().scale, 0.2);
    EXPECT_EQ(drop.pose().position, pointer);
    EXPECT_TRUE(drop.canvas().window().testAttribute(Qt::WA_TransparentForMouseEvents)
                || drop.canvas().window().windowFlags().testFlag(Qt::WindowTransparentForInput));
    run(0.37); // the clock ticks every 1/60 s: the first tick past 0.35 s
    EXPECT_NEAR(drop.pose().scale, 1, 1e-12);
    save(drop.canvas().grab(), "effect-drop-rest.png");

    pointer = {900, 300};
    run(0.1);
    EXPECT_GT(drop.pose().stretch, 0.1);
    EXPECT_LE(drop.pose().stretch, 0.55);
    EXPECT_NEAR(drop.pose().angle, 0, 1e-6);
    // Only the old and new drawn rectangles repaint, never the whole screen.
    EXPECT_LT(drop.canvas().lastDirty().width(), 400);
    save(drop.canvas().grab(), "effect-drop-moving.png");

    const QImage image = drop.canvas().grab();
    const QPoint centre = kSpace.toQt(drop.pose().position).toPoint() - drop.canvas().drawn().topLeft();
    EXPECT_GT(qAlpha(image.pixel(centre)), 100); // the core
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);

    // A stalled frame moves the spring by a thirtieth of a second only.
    drop.hide();
    EXPECT_FALSE(drop.canvas().isShown());
}

// The drop's window is drawn once a tick however many of its animations step in it, and not
// at all while the drop, grown, is held still.
TEST_F(EffectsTest, TheDropIsDrawnOnceATickAndNotWhenStill)
{
    DropletWindow drop(time, frames, [this] { return pointer; }, [] { return kSpace; }, EffectCanvas::Mode::Cover);
    drop.begin();
    const std::uint64_t shown = drop.canvas().changes();
    run(0.2); // growing and following: two animations a tick
    EXPECT_EQ(drop.canvas().changes() - shown, 12u);
    run(0.2); // grown: the pose stays as it is
    const std::uint64_t grown = drop.canvas().changes();
    run(0.5);
    EXPECT_EQ(drop.canvas().changes(), grown);
    EXPECT_NEAR(drop.pose().scale, 1, 1e-12);

    pointer = {700, 300};
    run(0.1);
    EXPECT_EQ(drop.canvas().changes() - grown, 6u);
    EXPECT_GT(drop.pose().stretch, 0.1);
    drop.dry(pointer);
    const std::uint64_t dried = drop.canvas().changes();
    run(0.1); // shrinking alone
    EXPECT_EQ(drop.canvas().changes() - dried, 6u);
}

TEST_F(EffectsTest, TheDropDriesThenHidesAndFliesOnAnArcCallingBackOnce)
{
    DropletWindow drop(time, frames, [this] { return pointer; }, [] { return kSpace; }, EffectCanvas::Mode::Cover);
    drop.begin();
    run(0.5);
    drop.dry({500, 500});
    EXPECT_EQ(drop.pose().position, QPointF(500, 500));
    // Shown already: the drop's old and new rectangles repaint, not the whole screen.
    EXPECT_LT(drop.canvas().lastDirty().width(), 600);
    run(0.27);
    EXPECT_NEAR(drop.pose().scale, 0.01, 1e-9);
    EXPECT_TRUE(drop.canvas().isShown());
    run(0.06);
    EXPECT_FALSE(drop.canvas().isShown());

    int calls = 0;
    drop.fly({100, 200}, {500, 200}, [&] { ++calls; });
    run(0.225);
    EXPECT_NEAR(drop.pose().position.y(), 245, 3);
    save(drop.canvas().grab(), "effect-drop-flying.png");
    run(0.25);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(drop.canvas().isShown());
    EXPECT_EQ(drop.pose().position, QPointF(500, 200));
    EXPECT_NEAR(drop.pose().scale, 0.45, 1e-9);
    run(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frames.subscriberCount(), 0u);
}

TEST_F(EffectsTest, TheCarriedIconPopsDimsOutsideAndEnds)
{
    CarryWindow carry(time, frames, [this] { return pointer; }, [] { return kSpace; }, EffectCanvas::Mode::Cover);
    carry.setIsOutside([](QPointF p) { return p.x() > 600; });
    QPixmap icon(92, 92);
    icon.fill(QColor(220, 80, 40));
    carry.begin(QIcon(icon), pointer);
    EXPECT_EQ(carry.scale(), 0.9);
    run(0.14);
    EXPECT_NEAR(carry.scale(), 1.15, 1e-9);
    save(carry.canvas().grab(), "effect-carry.png");
    const QImage image = carry.canvas().grab();
    const QPoint c = kSpace.toQt(pointer).toPoint() - carry.canvas().drawn().topLeft();
    EXPECT_EQ(qRed(image.pixel(c)), 220);
    // The shadow lies below the icon, not above.
    const int below = qAlpha(image.pixel(c + QPoint(0, 30)));
    const int above = qAlpha(image.pixel(c - QPoint(0, 30)));
    EXPECT_GT(below, above);

    pointer = {700, 300};
    run(0.06);
    EXPECT_TRUE(carry.outside());
    EXPECT_GT(carry.opacity(), 0.6);
    run(0.09);
    EXPECT_NEAR(carry.opacity(), 0.6, 1e-9);
    pointer = {500, 300};
    run(0.2);
    EXPECT_NEAR(carry.opacity(), 1, 1e-9);

    carry.removed({700, 300});
    run(0.24);
    EXPECT_NEAR(carry.scale(), 0.01, 1e-9);
    EXPECT_FALSE(carry.canvas().isShown());

    for (int i = 0; i < 12; ++i) {
        carry.begin(QIcon(icon), pointer);
        carry.returned();
        EXPECT_LE(carry.animationCount(), 8u);
    }
    run(0.2);
    EXPECT_NEAR(carry.scale(), 0.9, 1e-9);
    EXPECT_FALSE(carry.canvas().isShown());
}

TEST_F(EffectsTest, TheAbsorbCoversTheWindowLaunchesOnceAndEnds)
{
    AbsorbWindow absorb(time, frames, [] { return kSpace; }, EffectCanvas::Mode::Cover);
    absorb.screens = [] { return std::vector<QRect>{kSpace.primaryGeometry()}; };
    int launches = 0;
    absorb.play({100, 80, 640, 400}, {220, 340}, [&] { ++launches; });
    EXPECT_EQ(absorb.canvas().geometry(), QRect(100, 600, 640, 400));
    run(0.1);
    save(absorb.canvas().grab(), "effect-absorb-0.1.png");
    run(0.46);
    save(absorb.canvas().grab(), "effect-absorb-0.56.png");
    const QImage covered = absorb.canvas().grab();
    EXPECT_GT(qAlpha(covered.pixel(630, 380)), 0); // the far corner is under water
    EXPECT_EQ(launches, 0);
    run(0.27);
    EXPECT_EQ(launches, 1);
    save(absorb.canvas().grab(), "effect-absorb-0.83.png");
    run(0.2);
    EXPECT_EQ(launches, 1);
    EXPECT_FALSE(absorb.isPlaying());
    EXPECT_FALSE(absorb.canvas().isShown());

    // A new play before 0.82 s drops the first launch.
    int first = 0, second = 0;
    absorb.play({0, 0, 300, 300}, {150, 150}, [&] { ++first; });
    run(0.5);
    absorb.play({0, 0, 300, 300}, {150, 150}, [&] { ++second; });
    run(1.1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // A touch that is not a number: nothing plays.
    absorb.play({0, 0, 10, 10}, {NAN, 0}, [&] { ++first; });
    EXPECT_FALSE(absorb.isPlaying());
}

// The absorb's frame at its present t drawn whole into a clear image of its window, cut to
// `rect` (Qt global space).
QImage wholeAbsorbFrame(const AbsorbWindow& absorb, const QRect& rect)
{
    QImage image(absorb.shown().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // A fresh picture: the window's own keeps nothing from frame to frame that this one lacks.
        AbsorbPicture picture = *absorb.picture();
        picture.paint(p, absorb.t());
    }
    return image.copy(rect.translated(-absorb.shown().topLeft()));
}

// Pixels whose stored (premultiplied) channels differ by more than the level or two that a
// thin antialiased stroke's edge may round differently under another clip; against an opaque
// image (a backing store without alpha) only the colour is compared.
int differingPixels(const QImage& shown, const QImage& whole)
{
    if (shown.size() != whole.size() || whole.format() != QImage::Format_ARGB32_Premultiplied
        || shown.depth() != 32)
        return -1;
    const int channels = shown.hasAlphaChannel() ? 4 : 3;
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(whole.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            bool differs = false;
            for (int c = 0; c < channels; ++c)
                differs |= std::abs(static_cast<int>((a[x] >> (8 * c)) & 0xff) - static_cast<int>((b[x] >> (8 * c)) & 0xff)) > 2;
            differing += differs;
        }
    }
    return differing;
}

// The drop is drawn a few rows at a time into a picture of its own and copied: each frame
// shows what drawing it at once would, whatever its pose.
TEST_F(EffectsTest, TheDropsFramesAreTheDropDrawnAtOnce)
{
    DropletWindow drop(time, frames, [this] { return pointer; }, [] { return kSpace; }, EffectCanvas::Mode::Cover);
    drop.begin();
    struct Case {
        const char* name;
        QPointF pointer;
        double seconds;
    };
    const Case kCases[] = {
        {"growing", {400, 300}, 0.1},
        {"grown", {400, 300}, 0.3},
        {"stretched to the right", {900, 300}, 0.1},
        {"stretched down and left", {500, 700}, 0.08},
        {"half off the screen", {-10, 20}, 0.5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        pointer = c.pointer;
        run(c.seconds);
        const QRect drawn = drop.canvas().drawn();
        ASSERT_FALSE(drawn.isEmpty());
        QImage whole(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-drawn.topLeft());
            DropletWindow::paint(p, kSpace.toQt(drop.pose().position), drop.pose());
        }
        EXPECT_EQ(differingPixels(drop.canvas().grab(), whole), 0);
    }
}

TEST_F(EffectsTest, TheAbsorbRepaintsOnlyWhatChangedYetShowsWholeFrames)
{
    AbsorbWindow absorb(time, frames, [] { return kSpace; }, EffectCanvas::Mode::Cover);
    absorb.screens = [] { return std::vector<QRect>{kSpace.primaryGeometry()}; };
    absorb.play({100, 80, 640, 400}, {220, 340}, [] {});
    const QRect window = absorb.canvas().geometry();
    ASSERT_EQ(window, absorb.shown());
    // What the window holds: each frame repainted only what it and the frame before cover.
    auto onWindow = [&]() -> std::optional<QImage> {
        QCoreApplication::processEvents();
        QPaintDevice* device = absorb.canvas().window().backingStore()->paintDevice();
        if (!device || device->devType() != QInternal::Image)
            return std::nullopt;
        return static_cast<QImage*>(device)->copy(QRect(QPoint(0, 0), window.size()));
    };
    int smaller = 0;
    // Every frame from the first (t = 0) to the last, the water growing, covering the window
    // and drawing back: each is the whole frame, nothing stale left where the water was.
    for (int frame = 0; absorb.isPlaying(); ++frame) {
        SCOPED_TRACE(frame);
        const std::optional<QImage> shown = onWindow();
        if (!shown)
            GTEST_SKIP() << "the platform's backing store is not an image";
        EXPECT_EQ(differingPixels(*shown, wholeAbsorbFrame(absorb, window)), 0) << "at t = " << absorb.t();
        if (frame == 6 || frame == 33 || frame == 55)
            save(*shown, ("effect-absorb-window-" + std::to_string(frame) + ".png").c_str());
        smaller += absorb.canvas().lastDirty().width() * absorb.canvas().lastDirty().height()
                   < window.width() * window.height();
        time.advance(1.0 / 60);
    }
    // Early and late, only the water's part of the window was repainted.
    EXPECT_GT(smaller, 10);
}

TEST_F(EffectsTest, WithoutACompositorTheAbsorbsShapeComesFromTheFrameShown)
{
    AbsorbWindow absorb(time, frames, [] { return kSpace; }, EffectCanvas::Mode::Fallback);
    absorb.screens = [] { return std::vector<QRect>{kSpace.primaryGeometry()}; };
    absorb.play({100, 80, 640, 400}, {220, 340}, [] {});
    for (const double step : {0.0, 0.1, 0.46, 0.3, 0.1}) {
        run(step);
        SCOPED_TRACE(absorb.t());
        ASSERT_TRUE(absorb.isPlaying());
        const QRect drawn = absorb.canvas().drawn();
        EXPECT_EQ(absorb.canvas().geometry(), drawn);
        EXPECT_TRUE(absorb.shown().contains(drawn));
        const QImage whole = wholeAbsorbFrame(absorb, drawn);
        EXPECT_EQ(differingPixels(absorb.canvas().window().grab().toImage().convertToFormat(
                                      QImage::Format_ARGB32_Premultiplied),
                                  whole),
                  0);
        ASSERT_TRUE(absorb.canvas().window().fallbackMask());
        EXPECT_EQ(*absorb.canvas().window().fallbackMask(), WindowShape::regionFromAlpha(whole, 1));
    }
}

TEST_F(EffectsTest, TheAbsorbDrawsOnlyOnTheScreensAndAlwaysLaunches)
{
    AbsorbWindow absorb(time, frames, [] { return kSpace; }, EffectCanvas::Mode::Cover);
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
    absorb.screens = [&] { return std::vector<QRect>{left, right}; };

    // A window far larger than the screens: the pictures are the screens' size at most.
    int launches = 0;
    absorb.play({-10000, -10000, 30000, 30000}, {500, 500}, [&] { ++launches; });
    ASSERT_NE(absorb.picture(), nullptr);
    EXPECT_EQ(absorb.shown(), left | right);
    EXPECT_LE(absorb.picture()->size().width(), 3200 + 8);
    EXPECT_LE(absorb.picture()->size().height(), 1080 + 8);
    EXPECT_EQ(absorb.canvas().geometry(), absorb.shown());
    run(0.3);
    EXPECT_GT(qAlpha(absorb.canvas().grab().pixel(500, 580)), 0) << "water at the touch point";
    run(0.6);
    EXPECT_EQ(launches, 1);
    run(0.2);
    EXPECT_FALSE(absorb.isPlaying());

    // A rectangle that rounds to nothing, or lies off every screen: nothing drawn, nothing
    // shown, but the drop still launches at 0.82 s.
    for (const QRectF over : {QRectF(300, 300, 0.3, 0.3), QRectF(0, 0, 0, 0), QRectF(-5000, 200, 400, 300)}) {
        launches = 0;
        absorb.play(over, {300, 300}, [&] { ++launches; });
        EXPECT_TRUE(absorb.isPlaying());
        EXPECT_EQ(absorb.picture(), nullptr);
        EXPECT_FALSE(absorb.canvas().isShown());
        run(0.8);
        EXPECT_EQ(launches, 0);
        run(0.1);
        EXPECT_EQ(launches, 1);
        run(0.2);
        EXPECT_FALSE(absorb.isPlaying());
        EXPECT_EQ(launches, 1);
    }
}

TEST_F(EffectsTest, WithoutACompositorTheOverlayShrinksToWhatItDraws)
{
    DropletWindow drop(time, frames, [this] { return pointer; }, [] { return kSpace; },
                       EffectCanvas::Mode::Fallback);
    drop.begin();
    run(0.4);
    const QRect g = drop.canvas().geometry();
    EXPECT_LT(g.width(), 100);
    EXPECT_LT(g.height(), 100);
    EXPECT_TRUE(g.contains(kSpace.toQt(drop.pose().position).toPoint()));
    ASSERT_TRUE(drop.canvas().window().fallbackMask());
    EXPECT_FALSE(drop.canvas().window().fallbackMask()->isEmpty());
    EXPECT_LT(drop.canvas().window().fallbackMask()->boundingRect().width(), 70);
}

TEST_F(EffectsTest, WithoutACompositorEachFrameIsDrawnOnceForTheShapeAndTheScreen)
{
    int drawn = 0;
    QColor colour = Qt::red;
    EffectCanvas canvas([&](QPainter& p) {
        ++drawn;
        p.fillRect(QRect(110, 60, 20, 10), colour);
    }, EffectCanvas::Mode::Fallback);
    canvas.show(QRect(100, 50, 40, 30), QRect(100, 50, 40, 30));
    EXPECT_EQ(drawn, 1);
    ASSERT_TRUE(canvas.window().fallbackMask());
    EXPECT_EQ(canvas.window().fallbackMask()->boundingRect(), QRect(10, 10, 20, 10));

    // The window shows the frame the shape was taken from, without drawing it again.
    colour = Qt::blue;
    canvas.setDrawn(QRect(100, 50, 40, 30));
    EXPECT_EQ(drawn, 2);
    const QImage shown = canvas.window().grab().toImage();
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(shown.pixel(15, 15), QColor(Qt::blue).rgba());
    EXPECT_EQ(qAlpha(shown.pixel(5, 5)), 0);

    // Moved: the window follows and shows the frame at its new place.
    canvas.setDrawn(QRect(300, 200, 40, 30));
    EXPECT_EQ(canvas.geometry(), QRect(300, 200, 40, 30));
    EXPECT_EQ(qAlpha(canvas.window().grab().toImage().pixel(15, 15)), 0); // drawn at 110,60: outside
    canvas.hide();
}

} // namespace
