#pragma once

#include "core/support/ThreadChecker.h"

#include "app/system/UsbFeed.h"
#include "core/system/UsbDeviceTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The USB notifications: lists the devices present at start without announcing
// them, then calls `connected` or `disconnected` with a device's id and name for
// each one plugged in or pulled out; root hubs never. Main thread only; created
// idle, started once, never stopped.
class USBSource final {
public:
    using Callback = std::function<void(std::uint64_t id, const std::optional<std::string>& name)>;

    explicit USBSource(UsbFeed& feed);

    void start(Callback connected, Callback disconnected);

private:
    UsbFeed& m_feed;
    UsbDeviceTable m_table;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    Callback m_connected;
    Callback m_disconnected;
};
