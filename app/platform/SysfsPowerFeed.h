#pragma once

#include "app/system/PowerFeed.h"
#include "app/time/TimeSource.h"
#include "core/support/ThreadChecker.h"

#include <QObject>

#include <memory>
#include <string>

class UdevMonitor;
struct udev;

// The battery from the kernel's power-supply folders (/sys/class/power_supply, or
// another root in tests): every supply's type, scope, capacity, energy, charge,
// status, online and time attributes, turned into a reading by
// PowerDescription::fromSysfs. Changes come from udev's power_supply events and a
// 60-second poll, since a falling charge raises no event. Unreadable folders and
// values count as missing. Main thread only.
class SysfsPowerFeed final : public PowerFeed {
public:
    enum class Hotplug { udev, none };

    static constexpr double kPollInterval = 60.0;
    static constexpr const char* kDefaultRoot = "/sys/class/power_supply";

    SysfsPowerFeed(std::string root, TimeSource& time, Hotplug hotplug = Hotplug::udev);
    ~SysfsPowerFeed() override;

    [[nodiscard]] std::optional<PowerReading> read() override;
    void watch(std::function<void()> changed) override;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::string m_root;
    TimeSource& m_time;
    Hotplug m_hotplug;
    std::function<void()> m_changed;
    std::unique_ptr<Timer> m_poll;
    udev* m_udev = nullptr;
    std::unique_ptr<UdevMonitor> m_monitor;
};
