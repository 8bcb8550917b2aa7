#pragma once

#include "app/system/UsbFeed.h"
#include "core/support/ThreadChecker.h"

#include <memory>

class UdevMonitor;
struct udev;
struct udev_device;

// USB devices from libudev: the usb_device entries listed at start and a netlink
// monitor of the "usb" subsystem, device type "usb_device". The card id number is
// the device number (the dev_t of /dev/bus/usb/BBB/DDD, unique while plugged in);
// the name is the product string, else udev's database model, else its model;
// root hubs are those without a parent USB device. Without udev (no context, no
// netlink) the feed lists nothing and stays silent. Main thread only.
class UdevUsbFeed final : public UsbFeed {
public:
    UdevUsbFeed();
    ~UdevUsbFeed() override;

    [[nodiscard]] std::vector<UsbDeviceRecord> list() override;
    void monitor(std::function<void(const UsbDeviceRecord&)> event) override;

    // The record of one udev device (action included).
    [[nodiscard]] static UsbDeviceRecord record(udev_device* device);

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    udev* m_udev = nullptr;
    std::unique_ptr<UdevMonitor> m_monitor;
};
