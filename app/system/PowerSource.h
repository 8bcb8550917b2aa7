#pragma once

#include "app/platform/PowerFeed.h"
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

    // The battery now, or none.
    [[nodiscard]] std::optional<PowerReading> read();

    // Watches the feed and delivers the first reading before returning.
    void start(Handler handler);

private:
    void deliver();

    PowerFeed& m_feed;
    Handler m_handler;
};
