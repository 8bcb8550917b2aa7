// Paint time of one card face and of one frame of the message sheet with 50 rows while it
// scrolls, against the 16.7 ms of a 60 Hz frame (goals: a card under 0.3 ms, a sheet frame
// under 4 ms). Runs on Qt's offscreen platform; drawing goes into images.

#include "app/cards/MessagesBubble.h"
#include "app/cards/SheetHost.h"
#include "app/cards/WaterBubble.h"
#include "app/time/QtOwnDispatcher.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeOrbPlatform.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_cards";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const QtOwnDispatcher ownDispatcher; // the event dispatcher the app runs
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// One frame of a card's water: the face at a new phase, at one or two pixels per point.
void BM_CardFace(benchmark::State& state)
{
    app();
    const double ratio = static_cast<double>(state.range(0));
    HUDWidget widget{.id = "job", .kind = WidgetKind::progress, .title = "Copying", .symbol = "arrow.down.circle",
                     .value = 0.6};
    WaterBubble bubble(BubbleSpec::from(widget, 1'800'000'000), 50);
    QImage image(static_cast<int>(96 * ratio), static_cast<int>(112 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    double phase = 800'000'000;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        bubble.paint(painter, QPointF(48, 39), phase);
        phase += 1.0 / 30;
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CardFace)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same face drawn from nothing: what a change of face (once a second) costs.
void BM_CardFaceRebuilt(benchmark::State& state)
{
    app();
    HUDWidget widget{.id = "tea", .kind = WidgetKind::timer, .title = "Tea", .duration = 300};
    QImage image(96, 112, QImage::Format_ARGB32_Premultiplied);
    double now = 1'800'000'000;
    for (auto _ : state) {
        WaterBubble bubble(BubbleSpec::from(widget, now), 50);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        bubble.paint(painter, QPointF(48, 39), 100);
        now += 1;
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CardFaceRebuilt)->Unit(benchmark::kMicrosecond);

// The sheet's taps go nowhere while it is only drawn.
class SheetRecorder final : public SheetHost {
public:
    QIcon icon(const std::string&) const override { return {}; }
    void closeSheet() override {}
    void open(const AppNotification&) override {}
};

// One displayed frame of the sheet: a wheel step, the scroll and row placement, and the
// drawing of the disc with its rows, as the frame clock does it 60 times a second.
void BM_SheetFrame50RowsScrolling(benchmark::State& state)
{
    app();
    FakeOrb::Rig rig;
    WidgetStore store;
    Bubble bubble;
    bubble.load({{"org.Chat", "Chat"}});
    FrameClock frames(rig.time);
    BubbleController ui(bubble, store, rig.time, frames, rig.platform());
    for (int i = 0; i < 50; ++i)
        (void)ui.notify(AppNotification{.id = "n" + std::to_string(i), .app = "org.Chat",
                                        .title = "Sender " + std::to_string(i),
                                        .body = i % 3 ? std::string("Short note") :
                                                        std::string("A longer note that wraps onto a second line "
                                                                    "and sometimes a third one as well"),
                                        .date = rig.time.wallTime() - 60 * i});
    MessagesScroll scroll;
    SheetRecorder host;
    MessagesBubble sheet(bubble, ui.sheet(), host, scroll, rig.time, frames);
    ui.select("org.Chat");
    sheet.show();
    rig.time.advance(1);
    QImage image(336, 336, QImage::Format_ARGB32_Premultiplied);
    double direction = -12;
    for (auto _ : state) {
        scroll.state.scroll(direction);
        if (scroll.state.offset <= 0 || scroll.state.offset >= scroll.state.maxOffset())
            direction = -direction;
        rig.time.media += 1.0 / 60;
        rig.time.wall += 1.0 / 60;
        sheet.frame();
        image.fill(Qt::transparent);
        QPainter painter(&image);
        sheet.render(painter);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows drawn"] = static_cast<double>(sheet.placedRows().size());
}
BENCHMARK(BM_SheetFrame50RowsScrolling)->Unit(benchmark::kMicrosecond);

} // namespace
