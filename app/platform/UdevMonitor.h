#pragma once

#include "core/support/ThreadChecker.h"

#include <QObject>

#include <functional>
#include <memory>

struct udev;
struct udev_device;
struct udev_monitor;
class QSocketNotifier;

// One libudev hot-plug monitor for a subsystem (and device type), read through a
// QSocketNotifier on the main thread. It listens to udevd's events when udevd runs
// (/run/udev/control exists) and to the kernel's own otherwise, so hot-plug still
// works in a machine or container without udevd (then without udevd's database
// properties). A monitor that cannot be set up stays silent. Main thread only.
class UdevMonitor final : public QObject {
public:
    // Called for each event with a device owned by the monitor for the call only.
    using Handler = std::function<void(udev_device* device)>;

    UdevMonitor(udev* context, const char* subsystem, const char* devtype, Handler handler,
                QObject* parent = nullptr);
    ~UdevMonitor() override;

    // Whether udevd runs on this machine.
    [[nodiscard]] static bool udevdRuns();

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void readReady();

    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    Handler m_handler;
};
