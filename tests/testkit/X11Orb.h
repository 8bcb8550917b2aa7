#pragma once

// The orb's panel as the bar builds it, for tests on a real X server: a fake clock and
// its frame clock, the watch list given, the orb controller on no platform of its own,
// and the bar with the desktop's art and an orb file in a folder of the test's. The
// water's baker is the test's choice: NoWaterBaker (the first level at once, drawn the
// same every run) or ThreadWaterBaker (as the app bakes; waited for at the end, so no
// bake outlives the application). Nothing is shown until the test calls `show`. Main
// thread only.

#include "app/layers/FrameClock.h"
#include "app/orb/BarController.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbArt.h"
#include "app/orb/OrbView.h"
#include "app/orb/WaterBaker.h"
#include "app/panels/HudWindow.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/NoWaterBaker.h"
#include "tests/testkit/TempFolder.h"
#include "tests/testkit/X11TestApp.h"

#include <QWindow>

#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Baker> struct X11Orb {
    explicit X11Orb(std::initializer_list<WatchedApp> watched = {})
    {
        bubble.load(std::vector<WatchedApp>(watched));
        ui = std::make_unique<BubbleController>(bubble, store, time, frames, BubbleController::Platform {});
        BarController::Options options;
        options.orbPath = folder.path() / "orb.json";
        options.art = OrbArt::desktop();
        bar = std::make_unique<BarController>(store, bubble, *ui, time, frames, baker, std::move(options));
    }
    X11Orb(const X11Orb&) = delete;
    X11Orb& operator=(const X11Orb&) = delete;

    ~X11Orb()
    {
        bar.reset();
        ui.reset();
        if constexpr (std::is_same_v<Baker, ThreadWaterBaker>)
            ThreadWaterBaker::waitForIdle();
    }

    // Places and shows the orb panel; false when its window was not exposed in time.
    [[nodiscard]] bool show()
    {
        bar->refresh();
        HudWindow& panel = bar->orbPanel();
        return x11WaitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); });
    }

    // Runs the fake clock until the orb rests in its loop; false when it never did.
    [[nodiscard]] bool settle()
    {
        for (int i = 0; i < 10000 && !bar->orbView().layers().looping(); ++i)
            time.advance(0.05);
        return bar->orbView().layers().looping();
    }

    TempFolder folder;
    FakeTimeSource time;
    FrameClock frames {time};
    Baker baker;
    WidgetStore store;
    Bubble bubble;
    std::unique_ptr<BubbleController> ui;
    std::unique_ptr<BarController> bar;
};
