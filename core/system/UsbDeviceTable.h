#pragma once

#include "core/support/ThreadChecker.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// What the USB reader saw of one usb_device, at start or in a hot-plug event.
struct UsbDeviceRecord {
    std::string action{};  // "add", "remove", others ignored; empty for a device listed at start
    std::string devpath{}; // the device's path in sysfs, stable while it is plugged in
    std::uint64_t id = 0;  // the number of its card ids (the device number)
    std::optional<std::string> name{}; // already cleaned (DeviceName::usbName)
    bool isRootHub = false;            // a host controller's hub: no parent USB device

    friend bool operator==(const UsbDeviceRecord&, const UsbDeviceRecord&) = default;
};

// Keeps devpath -> (id, name) for the devices plugged in, because a removal no
// longer carries the device's attributes: so a device present at start, or one
// whose removal arrives bare, still gets its "Disconnected" card under the id and
// name it had. Root hubs never show. At most kMaxDevices are remembered. Pure;
// main thread only, like the reader.
class UsbDeviceTable final {
public:
    static constexpr std::size_t kMaxDevices = 4096;

    struct Event {
        enum class Kind { connected, disconnected };
        Kind kind = Kind::connected;
        std::uint64_t id = 0;
        std::optional<std::string> name{};

        friend bool operator==(const Event&, const Event&) = default;
    };

    // A device present at start: remembered, never announced.
    void listed(const UsbDeviceRecord& record);

    // A hot-plug event: "add" remembers and announces the device; "remove"
    // forgets it and announces it with what was remembered (else with what the
    // event carries); any other action, and root hubs, give nothing. A remembered
    // device's removal is announced even when it now looks like a root hub (its
    // controller went first).
    [[nodiscard]] std::optional<Event> event(const UsbDeviceRecord& record);

    [[nodiscard]] std::size_t count() const { return m_devices.size(); }

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void remember(const UsbDeviceRecord& record);

    struct Known {
        std::uint64_t id = 0;
        std::optional<std::string> name;
    };
    std::map<std::string, Known> m_devices;
};
