#include "core/system/UsbDeviceTable.h"

void UsbDeviceTable::remember(const UsbDeviceRecord& record)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (record.isRootHub || record.devpath.empty())
        return;
    if (m_devices.size() >= kMaxDevices && !m_devices.contains(record.devpath))
        return;
    m_devices[record.devpath] = Known {record.id, record.name};
}

void UsbDeviceTable::listed(const UsbDeviceRecord& record)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    remember(record);
}

std::optional<UsbDeviceTable::Event> UsbDeviceTable::event(const UsbDeviceRecord& record)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // A removal is looked up before the root-hub test: behind a controller that vanished
    // first (a dock's own), the device's parent is gone and it looks like a root hub.
    if (record.action == "remove") {
        const auto it = m_devices.find(record.devpath);
        if (it != m_devices.end()) {
            Event e {Event::Kind::disconnected, it->second.id, it->second.name};
            m_devices.erase(it);
            return e;
        }
    }
    if (record.isRootHub)
        return std::nullopt;
    if (record.action == "add") {
        remember(record);
        return Event {Event::Kind::connected, record.id, record.name};
    }
    if (record.action == "remove")
        return Event {Event::Kind::disconnected, record.id, record.name};
    return std::nullopt;
}
