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
