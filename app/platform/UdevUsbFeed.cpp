/*
 * Turns udev devices into UsbDeviceRecord values on two paths: list() enumerates what is plugged
 * in now, and monitor() installs a callback for later events. Both go through record(), so a
 * device gets its id and name by the same rules whichever way it arrives. One udev context, made
 * in the constructor, serves both paths.
 */
#include "app/platform/UdevUsbFeed.h"

#include "app/platform/UdevMonitor.h"
#include "core/system/DeviceName.h"

#include <libudev.h>

namespace {

std::optional<std::string> text(const char* value)
{
    // udev answers null for an absent value, and a std::string must not be built from null, so
    // absence becomes nullopt.
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace

UdevUsbFeed::UdevUsbFeed()
    : m_udev(udev_new())
{
}

UdevUsbFeed::~UdevUsbFeed()
{
    // Members are destroyed only after this body, so without the reset the monitor would outlive
    // the reference dropped below.
    m_monitor.reset();
    if (m_udev)
        udev_unref(m_udev);
}

UsbDeviceRecord UdevUsbFeed::record(udev_device* device)
{
    UsbDeviceRecord r;
    // Only events carry an action; devices found by list() get an empty one.
    r.action = udev_device_get_action(device) ? udev_device_get_action(device) : "";
    r.devpath = udev_device_get_devpath(device) ? udev_device_get_devpath(device) : "";
    r.id = static_cast<std::uint64_t>(udev_device_get_devnum(device));
    // On removal the attributes are gone; the table keeps the name seen before.
    const char* product = r.action == "remove" ? nullptr : udev_device_get_sysattr_value(device, "product");
    r.name = DeviceName::usbName(text(product), text(udev_device_get_property_value(device, "ID_MODEL_FROM_DATABASE")),
                                 text(udev_device_get_property_value(device, "ID_MODEL")));
    // The search starts above the device itself: a stick finds at least its root hub, while a root
    // hub finds none.
    r.isRootHub = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device") == nullptr;
    return r;
}

std::vector<UsbDeviceRecord> UdevUsbFeed::list()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::vector<UsbDeviceRecord> out;
    if (!m_udev)
        return out;
    udev_enumerate* enumerate = udev_enumerate_new(m_udev);
    if (!enumerate)
        return out;
    udev_enumerate_add_match_subsystem(enumerate, "usb");
    udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device");
    if (udev_enumerate_scan_devices(enumerate) >= 0) {
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
        {
            udev_device* device = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
            // The device may have been unplugged since the scan.
            if (!device)
                continue;
            out.push_back(record(device));
            udev_device_unref(device);
        }
    }
    udev_enumerate_unref(enumerate);
    return out;
}

void UdevUsbFeed::monitor(std::function<void(const UsbDeviceRecord&)> event)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // A second call replaces the earlier monitor and its callback.
    m_monitor = std::make_unique<UdevMonitor>(m_udev, "usb", "usb_device",
                                              [event = std::move(event)](udev_device* device) {
                                                  if (event)
                                                      event(record(device));
                                              });
}
