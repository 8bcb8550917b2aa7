#pragma once

#include "app/platform/MountEvents.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

// Mount and unmount events from the mount table: the kernel marks an open
// /proc/self/mountinfo with POLLPRI whenever the table changes, read here through
// a QSocketNotifier of type Exception. One watcher serves the disk check and the
// copy watcher. A table that cannot be opened gives no events. Main thread only.
class MountWatcher final : public QObject, public MountEvents {
public:
    explicit MountWatcher(const std::string& table = "/proc/self/mountinfo", QObject* parent = nullptr);
    ~MountWatcher() override;

    void listen(std::function<void()> changed) override;

    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }

private:
    void fire();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::function<void()>> m_listeners;
};
