#pragma once

#include "core/support/ThreadChecker.h"

#include "app/system/MountEvents.h"
#include "app/time/TimeSource.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

// Mount and unmount events from the mount table: the kernel marks an open
// /proc/self/mountinfo with POLLPRI whenever the table changes, read here through
// a QSocketNotifier of type Exception. A burst of changes (a container starting
// mounts dozens of file systems) is one event, told kSettleSeconds after its first
// change. One watcher serves the disk check and the copy watcher. A table that
// cannot be opened gives no events. Main thread only.
class MountWatcher final : public QObject, public MountEvents {
public:
    static constexpr double kSettleSeconds = 0.5;

    explicit MountWatcher(TimeSource& time, const std::string& table = "/proc/self/mountinfo",
                          QObject* parent = nullptr);
    ~MountWatcher() override;

    void listen(std::function<void()> changed) override;

    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }

    // The table changed (the notifier calls this; tests may too).
    void tableChanged();

private:
    void fire();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::function<void()>> m_listeners;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::unique_ptr<Timer> m_settle;
};
