#include "app/platform/UdevMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>
#include <unistd.h>

bool UdevMonitor::udevdRuns()
{
    return ::access("/run/udev/control", F_OK) == 0;
}

UdevMonitor::UdevMonitor(udev* context, const char* subsystem, const char* devtype, Handler handler,
                         QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    if (!context)
        return;
    m_monitor = udev_monitor_new_from_netlink(context, udevdRuns() ? "udev" : "kernel");
    if (!m_monitor)
        return;
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, devtype) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        m_monitor = udev_monitor_unref(m_monitor);
        return;
    }
    const int fd = udev_monitor_get_fd(m_monitor);
    if (fd < 0)
        return;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readReady(); });
}

UdevMonitor::~UdevMonitor()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
}

void UdevMonitor::readReady()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The socket is non-blocking: take what is there, at most a burst's worth, and
    // leave the rest for the next wake-up so one flood cannot hold the main thread.
    for (int i = 0; i < 256; ++i) {
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device)
            return;
        if (m_handler)
            m_handler(device);
        udev_device_unref(device);
    }
}
