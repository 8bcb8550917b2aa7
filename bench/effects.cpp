// One frame of each overlay effect against the 16.7 ms frame: the drop and the carried icon
// (a small dirty rectangle each), and the absorb over a 1920×1080 window. Run with
// QT_QPA_PLATFORM=offscreen.

#include "app/effects/AbsorbWindow.h"
#include "app/effects/CarryWindow.h"
#include "app/effects/DropletWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_effects";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

void dropFrame(benchmark::State& state)
{
    application();
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    DropletWindow::Pose pose {{0, 0}, 0.7, 0.4, 1.05};
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        DropletWindow::paint(p, {50, 50}, pose);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(dropFrame)->Unit(benchmark::kMicrosecond);

void carryFrame(benchmark::State& state)
{
    application();
    QImage icon(92, 92, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(200, 90, 40));
    const QImage shadow = CarryWindow::shadowOf(icon);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        CarryWindow::paint(p, {50, 50}, icon, shadow, 1.15, 0.6);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(carryFrame)->Unit(benchmark::kMicrosecond);

void absorbFrame(benchmark::State& state)
{
    application();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const double t = static_cast<double>(state.range(0)) / 100;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        AbsorbWindow::paintFrame(p, {1920, 1080}, {700, 500}, t);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(absorbFrame)->Arg(10)->Arg(56)->Arg(90)->Unit(benchmark::kMillisecond);

} // namespace
