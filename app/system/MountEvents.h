#pragma once

#include <functional>

// Tells its listeners that something was mounted or unmounted. One watcher serves
// the disk check and the copy watcher. Main thread only.
class MountEvents {
public:
    virtual ~MountEvents() = default;

    // Adds a listener for the whole run.
    virtual void listen(std::function<void()> changed) = 0;
};
