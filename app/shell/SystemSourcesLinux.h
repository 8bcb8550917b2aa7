#pragma once

#include "app/system/SystemSources.h"
#include "app/time/TimeSource.h"
#include "core/support/ThreadChecker.h"

#include <QStringList>

#include <memory>

// The system sources on this machine: UPower (else the kernel's power-supply
// folders), libudev for USB, the mount table for volumes and mount changes,
// inotify for copies and downloads, the XDG user folders and
// SORVANE_COPY_FOLDERS as extra copy folders.
class SystemSourcesLinux final {
public:
    // Builds and starts the sources, or nothing when the arguments hold
    // "--no-system". Main thread; the result lives for the run, within the
    // lifetimes of `store` and `time`.
    [[nodiscard]] static std::unique_ptr<SystemSourcesLinux> startUnlessDisabled(const QStringList& arguments,
                                                                                 WidgetStore& store, TimeSource& time);

    // The real adapters, for a SystemSources of one's own.
    [[nodiscard]] static SystemSources::Platform platform(TimeSource& time);

    [[nodiscard]] SystemSources& sources()
    {
        SORVANE_CHECK_THREAD(m_threadChecker);
        return *m_sources;
    }

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::unique_ptr<SystemSources> m_sources;
};
