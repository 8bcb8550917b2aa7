// Costs of the desktop layer that run outside the frame loop or, without a compositor,
// inside it:
// - the bounding mask taken from a drawn image's alpha (the stand-in for translucency
//   when no compositor runs: once per panel shape, per frame for a moving overlay);
// - reading the X window list and resolving the app under a point, once per drop, on a
//   real X server (Xvfb + openbox) with 20 client windows; skipped where one is missing.

#include "app/panels/AppResolver.h"
#include "app/panels/DesktopApps.h"
#include "app/panels/WindowShape.h"
#include "app/platform/X11WindowList.h"
#include "app/panels/XcbConnection.h"
#include "app/shell/SystemPlatform.h"
#include "tests/testkit/RawXWindow.h"
#include "tests/testkit/XDesktop.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

QImage disc(int width, int height, QRectF where)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 140, 230, 200));
    p.drawEllipse(where);
    return image;
}

void BM_RegionFromAlpha(benchmark::State& state)
{
    const int size = int(state.range(0));
    const int blob = int(state.range(1));
    const QImage image = disc(size, size, QRectF((size - blob) / 2.0, (size - blob) / 2.0, blob, blob));
    int rects = 0;
    for (auto _ : state) {
        const QRegion region = WindowShape::regionFromAlpha(image);
        rects = region.rectCount();
        benchmark::DoNotOptimize(rects);
    }
    state.counters["rects"] = rects;
}
// The orb's 113-px square, a 64-px drop in its own window, a drop on a 1600-px overlay.
BENCHMARK(BM_RegionFromAlpha)->Args({113, 113})->Args({96, 64})->Args({1600, 64})->Unit(benchmark::kMicrosecond);

struct Desktop {
    XDesktop desktop;
    std::vector<std::unique_ptr<RawXWindow>> windows;
    XcbConnection connection;
};

// Destroyed at exit, which closes the windows and stops the server.
Desktop* desktopWith20Windows()
{
    static std::unique_ptr<Desktop> d = [] {
        auto made = std::make_unique<Desktop>();
        if (!made->desktop.isRunning())
            return made;
        for (int i = 0; i < 20; ++i) {
            auto p = RawXWindow::frame(20 + 30 * i, 20 + 20 * i, 300, 200);
            p.pid = uint32_t(1000 + i);
            p.wmClass = "bench-window-" + std::to_string(i);
            made->windows.push_back(std::make_unique<RawXWindow>(made->desktop.display(), p));
        }
        for (auto& w : made->windows) {
            for (int tries = 0; tries < 500 && !w->isViewable(); ++tries)
                ::poll(nullptr, 0, 10);
        }
        made->connection = XcbConnection::open(made->desktop.display().c_str());
        return made;
    }();
    return d.get();
}

void BM_WindowListRead(benchmark::State& state)
{
    Desktop* d = desktopWith20Windows();
    if (!d->desktop.isRunning() || !d->connection.isValid()) {
        state.SkipWithError(("no X desktop: " + d->desktop.problem()).c_str());
        return;
    }
    const PlacementSpace space(QRect(0, 0, 1280, 800));
    std::size_t count = 0;
    for (auto _ : state) {
        count = X11WindowList::frontToBack(d->connection, space).size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["windows"] = double(count);
}
BENCHMARK(BM_WindowListRead)->Unit(benchmark::kMillisecond);

// The whole resolve for a point over the backmost window, whose class names no app: every
// window above is walked and the installed apps are searched for its class.
void BM_ResolveThroughClassSearch(benchmark::State& state)
{
    Desktop* d = desktopWith20Windows();
    if (!d->desktop.isRunning() || !d->connection.isValid()) {
        state.SkipWithError(("no X desktop: " + d->desktop.problem()).c_str());
        return;
    }
    const PlacementSpace space(QRect(0, 0, 1280, 800));
    AppResolver::Platform platform = SystemPlatform::appResolver();
    platform.windows = [&] { return X11WindowList::frontToBack(d->connection, space); };
    for (auto _ : state) {
        const auto result = AppResolver::resolve(QPointF(25, 25), 1, platform);
        benchmark::DoNotOptimize(result.kind);
    }
}
BENCHMARK(BM_ResolveThroughClassSearch)->Unit(benchmark::kMillisecond);

} // namespace
