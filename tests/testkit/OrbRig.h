#pragma once

// The orb under test, built in one place: the hand-driven fakes of FakeOrb::Rig, a widget
// store, the watch list, and the controller over them, with the frame clock and the water
// baker that the orb's views and layers take. A test that needs other stand-ins adjusts
// the fakes' platform and hands it to `start`. Main thread only, like what it builds.

#include "app/layers/FrameClock.h"
#include "app/orb/BubbleController.h"
#include "core/notifications/Bubble.h"
#include "core/widgets/WidgetStore.h"
#include "tests/testkit/FakeOrbPlatform.h"
#include "tests/testkit/NoWaterBaker.h"

#include <memory>
#include <utility>

struct OrbRig : FakeOrb::Rig {
    OrbRig() { FakeOrb::application(); }

    // Builds the controller over the watch list as it stands, on the fakes' platform or on
    // `withPlatform` (the fakes' adjusted).
    BubbleController& start() { return start(platform()); }
    BubbleController& start(BubbleController::Platform withPlatform)
    {
        ui = std::make_unique<BubbleController>(bubble, store, time, frames, std::move(withPlatform));
        return *ui;
    }

    WidgetStore store;
    Bubble bubble;
    FrameClock frames {time};
    NoWaterBaker baker;
    // Last, so it goes before anything it holds on to.
    std::unique_ptr<BubbleController> ui;
};
