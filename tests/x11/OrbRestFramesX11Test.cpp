#include "app/layers/FrameClock.h"
#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbArt.h"
#include "app/orb/OrbView.h"
#include "app/orb/WaterBaker.h"
#include "app/panels/HudWindow.h"
#include "core/notifications/Bubble.h"
#include "core/orb/RestLoop.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/ImageDifference.h"
#include "tests/testkit/NoWaterBaker.h"
#include "tests/testkit/PaintCounter.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/X11TestApp.h"
#include "tests/testkit/X11Windows.h"

#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The orb's panel on the test desktop, shown, with a fake clock.
struct OrbOnDesktop {
    TempFolder folder;
    FakeTimeSource time;
    FrameClock frames {time};
    NoWaterBaker baker;
    WidgetStore store;
    Bubble bubble;
    std::unique_ptr<BubbleController> ui;
    std::unique_ptr<BarController> bar;

    OrbOnDesktop()
    {
        bubble.load({{"no.such.app", "Nothing"}, {"no.other.app", "Other"}});
        ui = std::make_unique<BubbleController>(bubble, store, time, frames, BubbleController::Platform {});
        BarController::Options options;
        options.orbPath = folder.path() / "orb.json";
        options.art = OrbArt::desktop();
        bar = std::make_unique<BarController>(store, bubble, *ui, time, frames, baker, std::move(options));
        bar->refresh();
    }
};

} // namespace

// The orb's rest frames reach its X window without a widget repaint: what the window
// holds right after a rest tick, before Qt's event loop runs again, is that frame.
TEST(OrbRestFramesX11Test, RestFramesReachTheWindowWithoutARepaintAndMatchTheDrawnOnes)
{
    REQUIRE_X11_DESKTOP();
    OrbOnDesktop desktop;
    FakeTimeSource& time = desktop.time;
    BubbleController& ui = *desktop.ui;
    HudWindow& panel = desktop.bar->orbPanel();
    OrbView& view = desktop.bar->orbView();
    ASSERT_TRUE(x11WaitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    for (int i = 0; i < 10000 && !view.layers().looping(); ++i)
        time.advance(0.05);
    ASSERT_TRUE(view.layers().looping());
    ASSERT_TRUE(x11WaitUntil([&] { return view.isRestRepainting(); }));

    const double scale = view.devicePixelRatioF();
    const QPoint offset = view.mapTo(&panel, QPoint(0, 0)) * scale;
    const QRect area(offset, view.size() * scale);
    // Into the loop past its lead, then one rest tick with no event processing after it.
    time.advance(RestLoop::kLeadSeconds + 1);
    QCoreApplication::processEvents();
    const QImage before = windowPixels(x11Desktop().display(), uint32_t(panel.winId()), area);
    time.advance(2 * ui.sim().restInterval());
    const QImage shown = windowPixels(x11Desktop().display(), uint32_t(panel.winId()), area);
    ASSERT_FALSE(shown.isNull()) << "the panel's window is not of depth 32";
    EXPECT_NE(shown, before); // the ticks' frames arrived with no repaint

    view.setRestFrames(OrbView::RestFrames::Drawn);
    QImage drawn(area.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(scale);
    drawn.fill(Qt::transparent);
    view.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    drawn.setDevicePixelRatio(1);
    shown.save(QStringLiteral(SORVANE_BINARY_DIR "/orb-rest-shown.png"));
    drawn.save(QStringLiteral(SORVANE_BINARY_DIR "/orb-rest-drawn.png"));
    EXPECT_LT(ImageDifference::mean(shown, drawn), 1.0);
}

// Frames at the display rate (a change on every tick, as while the simulation runs) reach
// the window the same way: drawn once each and put on the window, with no widget repaint.
TEST(OrbRestFramesX11Test, DisplayRateFramesReachTheWindowWithoutARepaint)
{
    REQUIRE_X11_DESKTOP();
    OrbOnDesktop desktop;
    FakeTimeSource& time = desktop.time;
    HudWindow& panel = desktop.bar->orbPanel();
    OrbView& view = desktop.bar->orbView();
    ASSERT_TRUE(x11WaitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    // Qt shows the whole orb once before frames go straight.
    ASSERT_TRUE(x11WaitUntil([&] {
        time.advance(desktop.frames.interval());
        return view.straightFrames() > 0;
    }));
    PaintCounter paints(view);
    const int before = view.straightFrames();
    // A change each tick (a badge's count), as while the simulation runs: a frame per tick.
    const int ticks = 20;
    OrbScene scene = view.layers().scene();
    for (int i = 0; i < ticks; ++i) {
        scene.counts["no.such.app"] = i + 1;
        view.applyScene(scene);
        time.advance(desktop.frames.interval());
    }
    QCoreApplication::processEvents();
    EXPECT_GE(view.straightFrames() - before, ticks / 2) << "a frame the server is behind on is dropped";
    EXPECT_EQ(paints.count, 0);
}
