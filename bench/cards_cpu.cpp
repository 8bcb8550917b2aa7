// CPU of six timer cards counting down beside a resting orb frame for 60 s, with the
// real clock and timers and the windows shown on the platform in use (run it under an
// X server: xdesktop run -- build/.../bench_cards_cpu). Goal: under 1 % of one core.
// The counter "cpu_percent" is the process's user and system time over the wall time.

#include "app/cards/BubbleWindows.h"
#include "app/layers/FrameClock.h"
#include "app/time/QtOwnDispatcher.h"
#include "app/time/QtTimeSource.h"
#include "core/widgets/WidgetStore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_cards_cpu";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        if (!std::getenv("DISPLAY"))
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const QtOwnDispatcher ownDispatcher; // the event dispatcher the app runs
        return new QApplication(argc, argv);
    }();
    return *instance;
}

void BM_SixTimerCardsForAMinute(benchmark::State& state)
{
    app();
    const double seconds = static_cast<double>(state.range(0));
    QtTimeSource time;
    FrameClock frames(time);
    WidgetStore store;
    BubbleWindows windows(store, time, frames, BubbleWindows::systemPlatform(nullptr, [] {
                              const QRect g = QGuiApplication::primaryScreen()->geometry();
                              return CardLayout::Rect{g.width() / 2.0 - 200, 80, 112.2, 112.2};
                          }));
    for (int i = 0; i < 6; ++i)
        (void)store.apply(Command::post({.id = "timer-" + std::to_string(i), .kind = WidgetKind::timer,
                                         .title = "Timer " + std::to_string(i), .duration = 600.0 + 60 * i}),
                          time.wallTime());
    windows.refresh();
    // Settle: the first paints and the window setup are not the steady state.
    QTimer::singleShot(2000, [] { QCoreApplication::exit(); });
    QApplication::exec();

    for (auto _ : state) {
        const double before = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QCoreApplication::exit(); });
        QApplication::exec();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = 100 * (cpuSeconds() - before) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cards"] = static_cast<double>(windows.count());
}
BENCHMARK(BM_SixTimerCardsForAMinute)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
