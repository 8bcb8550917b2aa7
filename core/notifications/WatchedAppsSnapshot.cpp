/*
 * Publishes a finished, never again modified list through one atomic pointer, so a reader sees the
 * old list or the new one, never a mixture.
 */
#include "core/notifications/WatchedAppsSnapshot.h"

#include "core/support/TextCompare.h"

void WatchedAppsSnapshot::set(const std::vector<WatchedApp>& watched)
{
    auto ids = std::make_shared<std::vector<std::string>>();
    ids->reserve(watched.size());
    for (const auto& app : watched)
        ids->push_back(app.bundleID);
    m_ids.store(std::move(ids));
}

bool WatchedAppsSnapshot::contains(std::string_view app) const
{
    // This copy of the pointer keeps the list alive through the loop even if set() replaces it
    // meanwhile.
    const auto ids = m_ids.load();
    for (const auto& id : *ids)
        if (TextCompare::caseInsensitiveEqual(id, app))
            return true;
    return false;
}
