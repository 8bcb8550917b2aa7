#include "app/system/USBSource.h"

USBSource::USBSource(UsbFeed& feed)
    : m_feed(feed)
{
}

void USBSource::start(Callback connected, Callback disconnected)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_connected = std::move(connected);
    m_disconnected = std::move(disconnected);
    // Monitor first, then list: a device plugged in between the two is announced
    // rather than lost.
    m_feed.monitor([this](const UsbDeviceRecord& record) {
        const auto event = m_table.event(record);
        if (!event)
            return;
        const auto& callback = event->kind == UsbDeviceTable::Event::Kind::connected ? m_connected : m_disconnected;
        if (callback)
            callback(event->id, event->name);
    });
    for (const auto& record : m_feed.list())
        m_table.listed(record);
}
