// One frame of each overlay effect against the 16.7 ms frame: the drop and the carried icon
// (a small dirty rectangle each), and the absorb over a 1920×1080 window, with what its start
// costs once. The absorb's times are the process's CPU time: QPainter hands large fills to
// its own threads. Run with QT_QPA_PLATFORM=offscreen, on one core for the figure that
// matters (taskset -c 0).

#include "app/effects/AbsorbPicture.h"
#include "app/effects/CarryWindow.h"
#include "app/effects/DropletWindow.h"
#include "app/effects/EffectCanvas.h"
#include "app/layers/FrameClock.h"
#include "app/panels/HudWindow.h"
#include "app/panels/PlacementSpace.h"
#include "app/raster/Upscale.h"
#include "app/time/QtOwnDispatcher.h"
#include "app/time/QtTimeSource.h"

#include <QApplication>

#include <optional>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <benchmark/benchmark.h>

namespace {

// The application lives in main, not in a function's static: a static one would be destroyed
// after Qt's own globals, and once a window was shown (the pointing devices it registers are
// the application's children) that crashed the program on its way out.
void application()
{
    Q_ASSERT(QApplication::instance());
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

// The drop's frame as its window draws it (a few rows at a time, into a picture of its own,
// then copied): grown at rest (0), or chased down and right by the pointer for a tenth of a
// second (1), stretched and turned. The process's CPU time: a fill QPainter hands to its
// threads shows here.
void dropWindowFrame(benchmark::State& state)
{
    application();
    QtTimeSource time;
    FrameClock frames(time);
    const PlacementSpace space(QRect(0, 0, 1920, 1080));
    QPointF pointer(400, 300);
    DropletWindow drop(time, frames, [&] { return pointer; }, [&] { return space; }, EffectCanvas::Mode::Cover);
    drop.begin();
    // Grown (a third of a second), then only its pose is wanted.
    QElapsedTimer waited;
    waited.start();
    while (drop.pose().scale < 0.999 && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (state.range(0) == 1) {
        pointer = QPointF(1400, 1300);
        waited.restart();
        while (waited.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    drop.hide();
    state.counters["stretch"] = drop.pose().stretch;
    for (auto _ : state)
        benchmark::DoNotOptimize(drop.canvas().grab().constBits());
}
BENCHMARK(dropWindowFrame)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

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
    AbsorbPicture picture({1920, 1080}, {700, 500});
    const double t = static_cast<double>(state.range(0)) / 100;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        picture.paint(p, t);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(absorbFrame)->Arg(10)->Arg(30)->Arg(56)->Arg(70)->Arg(90)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A frame as the absorb's window paints it: only what it and the frame before (1/60 s
// earlier) cover is repainted, clearing just what that one left beyond it.
void absorbFrameRepaint(benchmark::State& state)
{
    application();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    AbsorbPicture picture({1920, 1080}, {700, 500});
    const double t = static_cast<double>(state.range(0)) / 100;
    const QRect now = picture.area(t);
    const QRegion changed = QRegion(picture.area(t - 1.0 / 60)) | now;
    for (auto _ : state) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : changed - now)
            p.fillRect(rect, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipRegion(changed);
        picture.paint(p, t);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(absorbFrameRepaint)->Arg(10)->Arg(30)->Arg(56)->Arg(70)->Arg(90)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// One whole absorb over a 700×500 window, its 60 frames as its window paints them straight:
// each into a picture of what it and the frame before cover, cleared beyond what it covers.
void absorbPlay(benchmark::State& state)
{
    application();
    const QSize size(700, 500);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        AbsorbPicture picture(size, QPointF(300, 260));
        QRect before;
        for (int frame = 0; frame <= 60; ++frame) {
            const double t = frame / 60.0;
            const QRect now = picture.area(t);
            const QRect changed = before | now;
            before = now;
            if (changed.isEmpty())
                continue;
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& rect : QRegion(changed) - now)
                p.fillRect(rect, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setClipRect(changed);
            picture.paint(p, t);
        }
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(absorbPlay)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The same frame through a painter that cannot be written through (a picture recorder's
// stand-in: a scaled painter), which draws the whole frame as an image.
void absorbFrameAsImage(benchmark::State& state)
{
    application();
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    AbsorbPicture picture({1920, 1080}, {700, 500});
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setOpacity(0.999);
        picture.paint(p, 0.56);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(absorbFrameAsImage)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A whole frame of the absorb's window, from the change to the pixels in its backing store:
// with a compositor (one transparent window over the rectangle) and without one (a window
// shaped by the drawn alpha). As AbsorbWindow sets it up: the paint replaces what it covers,
// and the canvas is told the frame's own area. Arguments: the touch's t × 100, the size's
// width (height 9/16).
void absorbWindowFrame(benchmark::State& state, EffectCanvas::Mode mode)
{
    application();
    const int width = static_cast<int>(state.range(1));
    const QRect rect(0, 0, width, width * 9 / 16);
    AbsorbPicture picture(rect.size(), QPointF(rect.width() * 0.36, rect.height() * 0.46));
    const double t = static_cast<double>(state.range(0)) / 100;
    EffectCanvas canvas([&](QPainter& p) { picture.paint(p, t); }, mode);
    canvas.setPaintCovers(true);
    const QRect drawn = picture.area(t);
    canvas.show(rect, drawn);
    QCoreApplication::processEvents(); // mapped: a repaint paints
    for (auto _ : state) {
        // What the change asked to repaint, painted now rather than at the next event loop.
        canvas.setDrawn(drawn);
        canvas.window().repaint(canvas.lastDirty().translated(-canvas.geometry().topLeft()));
    }
    canvas.hide();
}
BENCHMARK_CAPTURE(absorbWindowFrame, cover, EffectCanvas::Mode::Cover)
    ->ArgsProduct({{10, 30, 56, 70, 90}, {1920}})->Args({30, 640})
    ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(absorbWindowFrame, fallback, EffectCanvas::Mode::Fallback)
    ->ArgsProduct({{10, 30, 56, 70, 90}, {1920}})->Args({30, 640})
    ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void absorbStart(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        AbsorbPicture picture({1920, 1080}, {700, 500});
        benchmark::DoNotOptimize(&picture);
    }
}
BENCHMARK(absorbStart)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The enlargement alone: a quarter-size picture to a full-HD frame.
void upscaleFrame(benchmark::State& state)
{
    application();
    QImage small(480, 270, QImage::Format_ARGB32_Premultiplied);
    small.fill(QColor(20, 90, 160, 40));
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    if (!Upscale::into(small, 4, image, {0, 0}, image.rect())) {
        state.SkipWithError("Upscale refused the pictures");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Upscale::into(small, 4, image, {0, 0}, image.rect()));
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(upscaleFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    std::optional<QtOwnDispatcher> ownDispatcher(std::in_place); // the event dispatcher the app runs
    QApplication app(argc, argv);
    ownDispatcher.reset();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
