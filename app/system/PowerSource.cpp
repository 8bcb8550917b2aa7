/*
 * Reads the feed at start and on each change it reports, handing successful readings to one
 * handler.
 */
#include "app/system/PowerSource.h"

PowerSource::PowerSource(PowerFeed& feed)
    : m_feed(feed)
{
}

std::optional<PowerReading> PowerSource::start(Handler handler)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Stored before the first delivery, which skips an empty handler.
    m_handler = std::move(handler);
    m_feed.watch([this] { (void)deliver(); });
    return deliver();
}

std::optional<PowerReading> PowerSource::deliver()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    auto reading = m_feed.read();
    if (reading && m_handler)
        m_handler(*reading);
    return reading;
}
