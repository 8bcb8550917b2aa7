#pragma once

#include "core/support/ThreadChecker.h"

#include <functional>
#include <memory>
#include <string>

class QFileSystemWatcher;

// Waits for a file that is not there to come into being, without looking for it on a
// timer: the nearest folder on its way that exists is watched (inotify, through
// QFileSystemWatcher), and each change there looks again, moving the watch down as the
// folders on the way appear and up when the watched one goes. The watch, and its
// descriptor, lives only while it waits.
//
// `lookAgain` is called once per wait, on the turn of the event loop that saw the change:
// when the file is there, or when the watch could not follow the way any longer (the
// caller then looks on its own again). Main thread only (checked in debug builds).
class AbsentFileWatch final {
public:
    explicit AbsentFileWatch(std::string path);
    ~AbsentFileWatch();
    AbsentFileWatch(const AbsentFileWatch&) = delete;
    AbsentFileWatch& operator=(const AbsentFileWatch&) = delete;

    // Starts waiting, in place of a wait that runs. False, with nothing started, when
    // the file is there already or no folder on its way can be watched.
    [[nodiscard]] bool wait(std::function<void()> lookAgain);
    void cancel();
    [[nodiscard]] bool isWaiting() const { return m_watcher != nullptr; }
    [[nodiscard]] const std::string& path() const { return m_path; }
    // The folder watched now (empty while not waiting).
    [[nodiscard]] const std::string& watchedFolder() const { return m_folder; }

    // Whether something is at `path`: only "no such entry" (also a file where a folder
    // of the way should be) counts as absent, so a store that cannot be read is still
    // tried, and says why.
    [[nodiscard]] static bool isPresent(const std::string& path);

private:
    void changed();
    // Watches the nearest existing folder of the way; false when there is none to watch.
    bool follow();

    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::string m_path;
    std::string m_folder;
    std::function<void()> m_lookAgain;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};
