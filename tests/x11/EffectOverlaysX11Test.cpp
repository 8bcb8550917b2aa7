#include "app/effects/AbsorbWindow.h"
#include "app/effects/DropletWindow.h"
#include "app/layers/FrameClock.h"
#include "app/panels/HudWindow.h"
#include "app/panels/PlacementSpace.h"
#include "app/panels/WindowPresenter.h"
#include "app/platform/XInputClickMonitor.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/RawXWindow.h"
#include "tests/testkit/X11TestApp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// The drop and the absorb as they stand over another app's window on a real X server,
// with and without the compositor's full-screen surface: a click on what they draw reaches
// the window below, and the click monitor counts it as a press in that app.
namespace {

// Steps of a tenth of a second: the effects are functions of the time, and a frame of the
// fallback's shaped window is slow in a sanitized build.
void run(FakeTimeSource& time, double seconds)
{
    const int steps = static_cast<int>(std::lround(seconds * 10));
    for (int i = 0; i < steps; ++i)
        time.advance(0.1);
}

const char* name(EffectCanvas::Mode mode)
{
    return mode == EffectCanvas::Mode::Cover ? "cover" : "fallback";
}

class EffectOverlaysX11Test : public ::testing::TestWithParam<EffectCanvas::Mode> {
protected:
    void SetUp() override
    {
        if (!x11TestApp())
            GTEST_SKIP() << "no X desktop: " << x11Desktop().problem();
        if (!XDesktop::hasTool("xdotool"))
            GTEST_SKIP() << "missing xdotool (scripts/deps --test installs it)";
        below = std::make_unique<RawXWindow>(x11Desktop().display(), RawXWindow::frame(100, 100, 600, 400));
        ASSERT_TRUE(x11WaitUntil([&] { return below->isViewable(); }));
        monitor.start([this] { ++reports; });
        ASSERT_TRUE(monitor.isListening());
    }

    // Clicks the overlay where it draws: the window below must have the press, and the
    // monitor must report it.
    void clickThrough(OverlayWindow& overlay, QPoint at, const char* shot)
    {
        ASSERT_TRUE(x11WaitUntil([&] { return overlay.windowHandle() && overlay.windowHandle()->isExposed(); }));
        ASSERT_TRUE(overlay.geometry().contains(at));
        x11Desktop().screenshot(std::string(SORVANE_BINARY_DIR) + "/x11-" + shot + "-" + name(GetParam()) + ".png");
        const int pressed = below->buttonPresses();
        const int reported = reports;
        x11Click(at);
        EXPECT_TRUE(x11WaitUntil([&] { return below->buttonPresses() == pressed + 1; }));
        EXPECT_TRUE(x11WaitUntil([&] { return reports == reported + 1; }));
    }

    FakeTimeSource time;
    FrameClock frames {time};
    std::unique_ptr<RawXWindow> below;
    XInputClickMonitor monitor;
    int reports = 0;
};

} // namespace

TEST_P(EffectOverlaysX11Test, TheDropTakesNoClick)
{
    const PlacementSpace space = PlacementSpace::current();
    const QPoint at(400, 300);
    DropletWindow drop(time, frames, [&] { return space.fromQt(QPointF(at)); }, [space] { return space; },
                       GetParam());
    drop.begin();
    run(time, 0.4);
    ASSERT_TRUE(drop.canvas().isShown());
    ASSERT_TRUE(drop.canvas().drawn().contains(at));
    clickThrough(drop.canvas().window(), at, "drop");
    drop.hide();
}

TEST_P(EffectOverlaysX11Test, TheAbsorbTakesNoClick)
{
    const PlacementSpace space = PlacementSpace::current();
    const QRectF over(250, 200, 300, 200);
    const QPoint at(400, 300);
    AbsorbWindow absorb(time, frames, [space] { return space; }, GetParam());
    absorb.play(space.fromQt(over), space.fromQt(QPointF(at)), [] {});
    // Covering the window by now.
    run(time, 0.6);
    ASSERT_TRUE(absorb.isPlaying());
    clickThrough(absorb.canvas().window(), at, "absorb");
}

// Over the compositor's surface the drop's frames go straight to its window: it moves on the
// screen, and leaves its old place clear, while Qt never repaints the window.
TEST_P(EffectOverlaysX11Test, TheDropsFramesGoStraightToTheWindow)
{
    if (GetParam() != EffectCanvas::Mode::Cover)
        GTEST_SKIP() << "the shaped window's frames change its shape, which Qt sets";
    const PlacementSpace space = PlacementSpace::current();
    QPoint at(400, 300);
    DropletWindow drop(time, frames, [&] { return space.fromQt(QPointF(at)); }, [space] { return space; },
                       GetParam());
    drop.begin();
    run(time, 0.4);
    OverlayWindow& window = drop.canvas().window();
    ASSERT_TRUE(x11WaitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    if (WindowPresenter presenter(window); !presenter.isUsable())
        GTEST_SKIP() << "the overlay has no 32-bit visual on this server";
    QCoreApplication::processEvents(); // Qt's first paint of the window is done with
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } paints;
    window.installEventFilter(&paints);
    at = QPoint(500, 350);
    run(time, 1);
    ASSERT_TRUE(drop.canvas().drawn().contains(at));
    QCoreApplication::processEvents();
    const std::string file = std::string(SORVANE_BINARY_DIR) + "/x11-drop-straight.png";
    ASSERT_TRUE(x11WaitUntil([&] {
        QCoreApplication::processEvents();
        if (!x11Desktop().screenshot(file))
            return false;
        const QImage shot(QString::fromStdString(file));
        // The drop where it is; its old place looks like the window far from both.
        return !shot.isNull() && shot.pixel(at) != shot.pixel(150, 450) && shot.pixel(400, 300) == shot.pixel(150, 450);
    }));
    EXPECT_EQ(paints.count, 0);
    drop.hide();
}

INSTANTIATE_TEST_SUITE_P(Modes, EffectOverlaysX11Test,
                         ::testing::Values(EffectCanvas::Mode::Cover, EffectCanvas::Mode::Fallback),
                         [](const auto& info) { return std::string(name(info.param)); });
