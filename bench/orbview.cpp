// The orb on screen against the 60 Hz frame budget ("frame_%" is one unit of work as a
// percentage of 1/60 s): painting one frame of the orb (glass, water, hub, icons with
// shadows and badges, rim) with 4 and 12 watched apps at 1x and 2x, and with the message
// sheet open on one of them (the simulation stepping at the display rate, its icon
// outlined); one frame of the rest
// loop, after a first pass of the loop, with the kept pictures (composed) and without
// them (drawn), at the rest rate's pace; baking one water
// level's 72 pictures, with the bytes they hold; the water's surface (the turning speck
// rings and the top) in one band of a rest frame, its rings blended by the water or turned
// by QPainter. Runs on Qt's offscreen platform.

#include "app/layers/FrameClock.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbOutline.h"
#include "app/orb/OrbView.h"
#include "app/orb/WaterPictures.h"
#include "app/orb/WaterStack.h"
#include "app/time/QtOwnDispatcher.h"
#include "core/notifications/Bubble.h"
#include "core/orb/OrbGeometry.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/NoWaterBaker.h"

#include <QApplication>

#include <optional>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

constexpr double kFrameBudget = 1.0 / 60;

void reportAgainstFrame(benchmark::State& state)
{
    state.counters["frame_%"] = benchmark::Counter(kFrameBudget / 100,
                                                   benchmark::Counter::kIsIterationInvariantRate
                                                       | benchmark::Counter::kInvert);
}

OrbLayers::Art art()
{
    return { [](const std::string& id, double scale) {
                QImage image(static_cast<int>(61.2 * scale), static_cast<int>(61.2 * scale),
                             QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor::fromHsv(static_cast<int>(std::hash<std::string>()(id) % 360), 180, 220));
                image.setDevicePixelRatio(scale);
                return image;
            },
             [](double) { return QImage(); } };
}

// An orb view of `apps` watched apps at `scale`, on a clock the benchmark steps.
struct OrbRig {
    OrbRig(int apps, double scale)
        : ui(watching(bubble, apps), store, time, frames, BubbleController::Platform {})
        , view(bubble, ui, time, frames, baker, art())
    {
        view.layers().setScale(scale);
    }

    static Bubble& watching(Bubble& bubble, int apps)
    {
        std::vector<WatchedApp> watched;
        for (int i = 0; i < apps; ++i)
            watched.push_back({ "org.example.app" + std::to_string(i), "App" });
        bubble.load(watched);
        return bubble;
    }

    FakeTimeSource time;
    FrameClock frames { time };
    NoWaterBaker baker;
    WidgetStore store;
    Bubble bubble;
    BubbleController ui;
    OrbView view;
};

void OrbFramePaint(benchmark::State& state)
{
    const int apps = static_cast<int>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    const bool sheetOpen = state.range(2) != 0;
    OrbRig rig(apps, scale);
    FakeTimeSource& time = rig.time;
    BubbleController& ui = rig.ui;
    OrbView& view = rig.view;
    AppNotification note;
    note.app = "org.example.app0";
    note.id = "1";
    (void)ui.notify(note);
    if (sheetOpen)
        ui.select("org.example.app0");
    time.advance(1); // a second of live frames: icons spread, badges set
    QImage image(static_cast<int>(113 * scale), static_cast<int>(113 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        time.advance(kFrameBudget);
        benchmark::DoNotOptimize(image.constBits());
    }
    reportAgainstFrame(state);
}
BENCHMARK(OrbFramePaint)
    ->ArgNames({ "apps", "scale", "open" })
    ->Args({ 4, 1, 0 })
    ->Args({ 12, 1, 0 })
    ->Args({ 4, 2, 0 })
    ->Args({ 12, 2, 0 })
    ->Args({ 4, 1, 1 })
    ->Args({ 4, 2, 1 })
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// One frame of the running simulation as the app paints it: the view at the orb window's
// size (the square and its margins for the badges), four watched apps each with a badge,
// the simulation kept awake by an "orbscroll" every half second as scripts/bench-orb-cpu
// does, a step and a paint per display frame; with the sheet open on the first app too.
void OrbSimFrame(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0));
    const bool sheetOpen = state.range(1) != 0;
    OrbRig rig(4, scale);
    FakeTimeSource& time = rig.time;
    BubbleController& ui = rig.ui;
    OrbView& view = rig.view;
    const int side = static_cast<int>(std::round(OrbGeometry::kSize + 2 * OrbOutline::kWindowMargin));
    view.resize(side, side);
    for (int i = 0; i < 4; ++i) {
        AppNotification note;
        note.app = "org.example.app" + std::to_string(i);
        note.id = std::to_string(i);
        (void)ui.notify(note);
    }
    if (sheetOpen)
        ui.select("org.example.app0");
    QImage image(static_cast<int>(side * scale), static_cast<int>(side * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    int frame = 0;
    auto step = [&] {
        if (frame++ % 30 == 0)
            ui.sim().scroll({ 30, 0 }, { 0, -30 });
        time.advance(kFrameBudget);
    };
    for (int i = 0; i < 60; ++i) // a second of live frames: icons spread
        step();
    for (auto _ : state) {
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        step();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!ui.sim().isRunning() || view.layers().looping())
        state.SkipWithError("the simulation went to sleep");
    reportAgainstFrame(state);
}
BENCHMARK(OrbSimFrame)
    ->ArgNames({ "scale", "open" })
    ->Args({ 1, 0 })
    ->Args({ 2, 0 })
    ->Args({ 1, 1 })
    ->Args({ 2, 1 })
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void OrbRestFrame(benchmark::State& state)
{
    const int apps = static_cast<int>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    const bool composed = state.range(2) != 0;
    OrbRig rig(apps, scale);
    FakeTimeSource& time = rig.time;
    BubbleController& ui = rig.ui;
    OrbView& view = rig.view;
    view.setRestFrames(composed ? OrbView::RestFrames::Composed : OrbView::RestFrames::Drawn);
    for (int i = 0; i < 10000 && !view.layers().looping(); ++i)
        time.advance(0.05);
    QImage image(static_cast<int>(113 * scale), static_cast<int>(113 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const double interval = ui.sim().restInterval();
    auto frame = [&] {
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        time.advance(interval);
    };
    // The lead and one pass of the loop: every kept picture composed.
    for (double t = 0; t < 8.5; t += interval)
        frame();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(image.constBits());
    }
    reportAgainstFrame(state);
}
BENCHMARK(OrbRestFrame)->Args({ 4, 1, 1 })->Args({ 4, 1, 0 })->Args({ 4, 2, 1 })->Args({ 4, 2, 0 })->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void WaterBake(benchmark::State& state)
{
    const double level = state.range(0) / 100.0;
    const double scale = static_cast<double>(state.range(1));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto frames = WaterPictures::bake(level, QSizeF(OrbGeometry::kSize, OrbGeometry::kSize), scale);
        bytes = 0;
        for (const QImage& frame : frames)
            bytes += static_cast<std::size_t>(frame.sizeInBytes());
        benchmark::DoNotOptimize(frames.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(WaterBake)->Args({ 16, 1 })->Args({ 45, 1 })->Args({ 100, 1 })->Args({ 16, 2 })->Unit(benchmark::kMillisecond);

// The water's surface at rest (turning speck rings, the top) painted into one 64-pixel band
// of the orb as a rest frame paints it: the rings blended by the water itself, or (a clip
// on the painter) turned by QPainter as before.
void WaterSurface(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0));
    const bool byQPainter = state.range(1) != 0;
    FakeTimeSource time;
    NoWaterBaker baker;
    WaterStack water(time, baker);
    water.configure(QSizeF(112.2, 112.2), scale);
    water.startTurning(0.18, 0);
    QImage band(static_cast<int>(112 * scale), 64, QImage::Format_ARGB32_Premultiplied);
    band.setDevicePixelRatio(scale);
    double now = time.mediaTime();
    int row = 0;
    for (auto _ : state) {
        band.fill(Qt::transparent);
        QPainter painter(&band);
        if (byQPainter)
            painter.setClipRect(band.rect());
        // The two bands of a frame in turn.
        painter.translate(-0.1, -0.1 - row * 64 / scale);
        water.paintSurface(painter, now);
        row = (row + 1) % static_cast<int>(std::ceil(112 * scale / 64));
        now += 1.0 / 24;
        benchmark::DoNotOptimize(band.constBits());
    }
    reportAgainstFrame(state);
}
BENCHMARK(WaterSurface)->Args({ 1, 0 })->Args({ 1, 1 })->Args({ 2, 0 })->Args({ 2, 1 })->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::optional<QtOwnDispatcher> ownDispatcher(std::in_place); // the event dispatcher the app runs
    QApplication app(argc, argv);
    ownDispatcher.reset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The turning speck rings alone, blended into a whole rest frame of the orb's view (the
// square a fraction of a point off, as the view lies), as a rest frame turns them.
void WaterSpecks(benchmark::State& state)
{
    const double scale = static_cast<double>(state.range(0));
    FakeTimeSource time;
    NoWaterBaker baker;
    WaterStack water(time, baker);
    water.configure(QSizeF(112.2, 112.2), scale);
    water.startTurning(0.18, 0);
    QImage frame(static_cast<int>(112 * scale), static_cast<int>(112 * scale), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(scale);
    frame.fill(Qt::transparent);
    double now = time.mediaTime();
    for (auto _ : state) {
        QPainter painter(&frame);
        painter.translate(-0.1, -0.1);
        water.paintSpecks(painter, now);
        now += 1.0 / 12;
        benchmark::DoNotOptimize(frame.constBits());
    }
    reportAgainstFrame(state);
}
BENCHMARK(WaterSpecks)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
