#include "app/system/PowerSource.h"

PowerSource::PowerSource(PowerFeed& feed)
    : m_feed(feed)
{
}

std::optional<PowerReading> PowerSource::read()
{
    return m_feed.read();
}

void PowerSource::start(Handler handler)
{
    m_handler = std::move(handler);
    m_feed.watch([this] { deliver(); });
    deliver();
}

void PowerSource::deliver()
{
    if (const auto reading = read(); reading && m_handler)
        m_handler(*reading);
}
