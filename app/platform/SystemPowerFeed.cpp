/*
 * Answers with the kernel's files until it is known whether UPower runs, then hands over to one
 * chosen feed for good. watch() starts that choice: the worker runs m_connect, connected() asks
 * the bus about UPower, and use() installs and watches the winner. Without a call to watch() the
 * choice is never made and read() stays with m_kernel.
 */
#include "app/platform/SystemPowerFeed.h"

#include "app/platform/BlockingWorker.h"
#include "app/platform/SystemBus.h"
#include "app/platform/UPowerFeed.h"

#include <utility>

SystemPowerFeed::SystemPowerFeed(std::string sysfsRoot, TimeSource& time, Connect connect,
                                 SysfsPowerFeed::Hotplug hotplug)
    : m_sysfsRoot(std::move(sysfsRoot))
    , m_time(time)
    , m_connect(connect ? std::move(connect) : Connect([] { return SystemBus::connectIfAnswering(); }))
    , m_hotplug(hotplug)
    , m_kernel(m_sysfsRoot, time, SysfsPowerFeed::Hotplug::none)
{
}

SystemPowerFeed::~SystemPowerFeed() = default;

std::optional<PowerReading> SystemPowerFeed::read()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Kept so that use() can tell whether the new feed's reading differs from what the caller last
    // saw.
    m_lastRead = m_chosen ? m_chosen->read() : m_kernel.read();
    return m_lastRead;
}

void SystemPowerFeed::watch(std::function<void()> changed)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_changed = std::move(changed);
    m_worker = std::make_unique<BlockingWorker>();
    m_worker->run(m_connect, [this](QDBusConnection bus) { connected(std::move(bus)); });
}

void SystemPowerFeed::connected(QDBusConnection bus)
{
    UPowerFeed::askAvailable(bus, this, [this, bus](bool available) {
        // The UPower feed is seeded with a fresh kernel reading, so read() does not fall back to
        // nothing between the switch and UPower's first answer.
        if (available)
            use(std::make_unique<UPowerFeed>(bus, m_kernel.read()), Source::upower);
        else
            use(std::make_unique<SysfsPowerFeed>(m_sysfsRoot, m_time, m_hotplug), Source::sysfs);
    });
}

void SystemPowerFeed::use(std::unique_ptr<PowerFeed> feed, Source source)
{
    m_chosen = std::move(feed);
    m_source = source;
    m_chosen->watch(m_changed);
    // UPower's first answer comes through its own watch; the kernel's files may
    // have changed since they were last read, while the bus was being reached.
    if (source == Source::sysfs && m_chosen->read() != m_lastRead && m_changed)
        m_changed();
}
