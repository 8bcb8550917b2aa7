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
#include "tests/testkit/X11Orb.h"
#include "tests/testkit/X11TestApp.h"
#include "tests/testkit/X11Windows.h"

#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// The orb's rest frames reach its X window without a widget repaint: what the window
// holds right after a rest tick, before Qt's event loop runs again, is that frame.
TEST(OrbRestFramesX11Test, RestFramesReachTheWindowWithoutARepaintAndMatchTheDrawnOnes)
{
    REQUIRE_X11_DESKTOP();
    X11Orb<NoWaterBaker> orb({{"no.such.app", "Nothing"}, {"no.other.app", "Other"}});
    ASSERT_TRUE(orb.show());
    ASSERT_TRUE(orb.settle());
    FakeTimeSource& time = orb.time;
    HudWindow& panel = orb.bar->orbPanel();
    OrbView& view = orb.bar->orbView();
    ASSERT_TRUE(x11WaitUntil([&] { return view.isRestRepainting(); }));

    const double scale = view.devicePixelRatioF();
    const QPoint offset = view.mapTo(&panel, QPoint(0, 0)) * scale;
    const QRect area(offset, view.size() * scale);
    // Into the loop past its lead, then one rest tick with no event processing after it.
    time.advance(RestLoop::kLeadSeconds + 1);
    QCoreApplication::processEvents();
    const QImage before = windowPixels(x11Desktop().display(), uint32_t(panel.winId()), area);
    time.advance(2 * orb.ui->sim().restInterval());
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
    X11Orb<NoWaterBaker> orb({{"no.such.app", "Nothing"}, {"no.other.app", "Other"}});
    ASSERT_TRUE(orb.show());
    FakeTimeSource& time = orb.time;
    OrbView& view = orb.bar->orbView();
    // Qt shows the whole orb once before frames go straight.
    ASSERT_TRUE(x11WaitUntil([&] {
        time.advance(orb.frames.interval());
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
        time.advance(orb.frames.interval());
    }
    QCoreApplication::processEvents();
    EXPECT_GE(view.straightFrames() - before, ticks / 2) << "a frame the server is behind on is dropped";
    EXPECT_EQ(paints.count, 0);
}
