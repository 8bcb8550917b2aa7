#pragma once

#include "core/notifications/WatchedApp.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The watched apps' identifiers as the main thread last set them, for a thread that
// must tell a watched app without reaching Bubble (the bus reader drops the
// notifications of other apps before they cost the main thread anything). Matches as
// Bubble::isWatching does, without regard to case. set() from one thread, contains()
// from any; neither takes a lock (the list is swapped whole).
class WatchedAppsSnapshot final {
public:
    void set(const std::vector<WatchedApp>& watched);
    [[nodiscard]] bool contains(std::string_view app) const;

private:
    std::atomic<std::shared_ptr<const std::vector<std::string>>> m_ids {std::make_shared<const std::vector<std::string>>()};
};
