#pragma once

#include "app/system/PowerFeed.h"
#include "core/support/ThreadChecker.h"
#include "core/system/PowerReading.h"

#include <functional>
#include <optional>

// The battery reader: hands a reading to its handler at start and after every
// change the feed reports. A machine without a battery (or without a readable one)
// never calls the handler. Main thread only; created idle, started once, never stopped.
class PowerSource final {
public:
    using Handler = std::function<void(const PowerReading&)>;

    explicit PowerSource(PowerFeed& feed);

    // Watches the feed, delivers the first reading before returning and returns it (none
    // without a battery).
    std::optional<PowerReading> start(Handler handler);

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::optional<PowerReading> deliver();

    PowerFeed& m_feed;
    Handler m_handler;
};
