#pragma once

#include "core/support/ThreadChecker.h"

#include "app/system/PowerFeed.h"
#include "app/platform/SysfsPowerFeed.h"
#include "app/time/TimeSource.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class BlockingWorker;

// The system battery from UPower when it runs on the system bus, else from the
// kernel's power-supply files. Which one is known only once the bus answers, and
// reaching the bus may wait (a bus that accepts but never answers), so the bus is
// reached on a worker thread and asked for UPower without blocking; until then,
// and for good when there is no bus or no UPower, the kernel's files answer, which
// never wait. Main thread only.
class SystemPowerFeed final : public QObject, public PowerFeed {
public:
    // Reaches the bus; runs on the worker thread and may block there.
    using Connect = std::function<QDBusConnection()>;

    enum class Source { deciding, upower, sysfs };

    // An empty `connect` means the system bus (SystemBus::connectIfAnswering).
    SystemPowerFeed(std::string sysfsRoot, TimeSource& time, Connect connect = {},
                    SysfsPowerFeed::Hotplug hotplug = SysfsPowerFeed::Hotplug::udev);
    ~SystemPowerFeed() override;

    [[nodiscard]] std::optional<PowerReading> read() override;
    void watch(std::function<void()> changed) override;

    [[nodiscard]] Source source() const { return m_source; }

private:
    void connected(QDBusConnection bus);
    void use(std::unique_ptr<PowerFeed> feed, Source source);

    std::string m_sysfsRoot;
    TimeSource& m_time;
    Connect m_connect;
    SysfsPowerFeed::Hotplug m_hotplug;
    SysfsPowerFeed m_kernel; // the readings until the choice, never watched
    std::unique_ptr<PowerFeed> m_chosen;
    std::optional<PowerReading> m_lastRead;
    Source m_source = Source::deciding;
    std::function<void()> m_changed;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::unique_ptr<BlockingWorker> m_worker; // last: its answer reaches the members above
};
