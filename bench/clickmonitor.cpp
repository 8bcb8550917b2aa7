// What the click monitor costs each time the message sheet opens and closes: a connection
// to the X server, the XInput version asked, the raw presses selected, a socket notifier,
// and all of it let go again; on a real X server (Xvfb), skipped where one is missing.
// Stopped, the monitor holds nothing, so it costs nothing between sheets.

#include "app/platform/XInputClickMonitor.h"
#include "tests/testkit/XDesktop.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Destroyed at exit, which stops the server.
XDesktop& desktop()
{
    static XDesktop d(XDesktop::Options {1280, 800, false, false});
    return d;
}

void BM_StartAndStop(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    if (!desktop().isRunning()) {
        state.SkipWithError(("no X server: " + desktop().problem()).c_str());
        return;
    }
    XInputClickMonitor monitor({desktop().display(), [] { return std::vector<uint32_t> {}; }});
    for (auto _ : state) {
        monitor.start([] {});
        benchmark::DoNotOptimize(monitor.isListening());
        monitor.stop();
    }
}
BENCHMARK(BM_StartAndStop)->Unit(benchmark::kMicrosecond);

} // namespace
