// Paint time of one card face against the 16.7 ms of a 60 Hz frame (goal: under 0.3 ms).
// Runs on Qt's offscreen platform; drawing goes into images.

#include "app/cards/WaterBubble.h"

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

} // namespace
