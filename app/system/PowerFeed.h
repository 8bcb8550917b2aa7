#pragma once

#include "core/system/PowerReading.h"

#include <functional>
#include <optional>

// Where battery readings come from: UPower on the system bus, else the kernel's
// power-supply folders (app/platform), or a fake in tests. Main thread only.
class PowerFeed {
public:
    virtual ~PowerFeed() = default;

    // The system battery now, or none (no battery, no service, unreadable values).
    [[nodiscard]] virtual std::optional<PowerReading> read() = 0;

    // Calls `changed` on the main thread whenever the battery or the power supply
    // may have changed; the caller reads again. Called once.
    virtual void watch(std::function<void()> changed) = 0;
};
