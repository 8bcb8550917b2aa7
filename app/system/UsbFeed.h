#pragma once

#include "core/system/UsbDeviceTable.h"

#include <functional>
#include <vector>

// Where USB device records come from: libudev's enumeration and hot-plug monitor
// (app/platform), or a fake in tests. Main thread only.
class UsbFeed {
public:
    virtual ~UsbFeed() = default;

    // The usb_device entries present now (root hubs marked). Empty when devices
    // cannot be listed.
    [[nodiscard]] virtual std::vector<UsbDeviceRecord> list() = 0;

    // Calls `event` on the main thread for each hot-plug event from now on. Called
    // once; a feed that cannot monitor never calls it.
    virtual void monitor(std::function<void(const UsbDeviceRecord&)> event) = 0;
};
