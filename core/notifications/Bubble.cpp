#include "core/notifications/Bubble.h"

#include "core/support/TextCompare.h"
#include "core/support/Utf8.h"

#include <algorithm>

void Bubble::watchedAssigned()
{
    changed.emit();
    watchedChanged.emit(m_watched);
}

const WatchedApp* Bubble::entry(const std::string& app) const
{
    for (const auto& watched : m_watched)
        if (TextCompare::caseInsensitiveEqual(watched.bundleID, app))
            return &watched;
    return nullptr;
}

void Bubble::load(std::vector<WatchedApp> watched)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_watched = std::move(watched);
    if (m_watched.size() > kWatchCap)
        m_watched.resize(kWatchCap);
    watchedAssigned();
}

bool Bubble::isWatching(const std::string& app) const
{
    return entry(app) != nullptr;
}

Result<Bubble::Change, Refusal> Bubble::watch(const std::string& app, const std::string& name)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (Utf8::trimmedWhitespace(app).empty())
        return Refusal{Refusal::Reason::blankApp, R"("app" must not be empty or blank)"};
    if (entry(app))
        return Change::nothing;
    if (isFull())
        return Refusal{Refusal::Reason::tooManyWatched, "cannot watch " + app + ": " + std::to_string(kWatchCap)
                                                            + " apps are watched already, the most there can be"};
    std::vector<WatchedApp> watched = m_watched;
    watched.push_back(WatchedApp { app, name });
    if (auto refusal = unkept(watched))
        return *std::move(refusal);
    m_watched = std::move(watched);
    watchedAssigned();
    return Change::made;
}

Result<Bubble::Change, Refusal> Bubble::unwatch(const std::string& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const WatchedApp* found = entry(app);
    const std::string key = found ? found->bundleID : app;

    std::vector<WatchedApp> watched = m_watched;
    std::erase_if(watched, [&](const WatchedApp& w) { return w.bundleID == key; });
    if (auto refusal = unkept(watched))
        return *std::move(refusal);
    const Change change = watched.size() == m_watched.size() ? Change::nothing : Change::made;
    m_watched = std::move(watched);
    watchedAssigned();
    std::erase_if(m_items, [&](const AppNotification& n) { return n.app == key; });
    itemsAssigned();
    m_unreadCounts.erase(key);
    unreadCountsAssigned();
    return change;
}

std::optional<Refusal> Bubble::unkept(const std::vector<WatchedApp>& watched) const
{
    // Asked before the change is made, so that a list the file could not take never
    // shows: what is watched in memory is what the next start reads.
    if (!onWatchChange)
        return std::nullopt;
    if (auto kept = onWatchChange(watched); !kept)
        return Refusal{Refusal::Reason::notSaved, kept.error().message()};
    return std::nullopt;
}

bool Bubble::accept(const AppNotification& notification, bool open)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const WatchedApp* found = entry(notification.app);
    if (!found)
        return false;
    const bool held = std::any_of(m_items.begin(), m_items.end(),
                                  [&](const AppNotification& n) { return n.id == notification.id; });
    if (held)
        return false;

    AppNotification copy = notification;
    copy.app = found->bundleID;
    if (!copy.appName)
        copy.appName = found->name;
    const std::string key = copy.app;

    m_items.insert(m_items.begin(), std::move(copy));
    if (m_items.size() > kItemCap)
        m_items.resize(kItemCap);
    itemsAssigned();

    if (!open) {
        ++m_unreadCounts[key];
        unreadCountsAssigned();
    }
    return true;
}

void Bubble::markRead(const std::string& app)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_unreadCounts.erase(app);
    unreadCountsAssigned();
}

void Bubble::markAllRead()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_unreadCounts.clear();
    unreadCountsAssigned();
}

std::optional<AppNotification> Bubble::take(const std::string& id)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const AppNotification& n) { return n.id == id; });
    if (it == m_items.end())
        return std::nullopt;
    AppNotification taken = std::move(*it);
    m_items.erase(it);
    itemsAssigned();

    if (const auto count = m_unreadCounts.find(taken.app); count != m_unreadCounts.end()) {
        if (count->second < 2)
            m_unreadCounts.erase(count);
        else
            --count->second;
        unreadCountsAssigned();
    }
    const bool remains = std::any_of(m_items.begin(), m_items.end(),
                                     [&](const AppNotification& n) { return n.app == taken.app; });
    if (!remains) {
        m_unreadCounts.erase(taken.app);
        unreadCountsAssigned();
    }
    return taken;
}

int Bubble::unreadCount(const std::string& app) const
{
    const auto it = m_unreadCounts.find(app);
    return it == m_unreadCounts.end() ? 0 : it->second;
}

std::set<std::string> Bubble::unreadApps() const
{
    std::set<std::string> apps;
    for (const auto& [app, count] : m_unreadCounts)
        apps.insert(app);
    return apps;
}

std::vector<NoteGroup> Bubble::groups() const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::vector<std::string> order;
    std::map<std::string, std::vector<NoteGroup::Entry>> entries;
    for (const auto& note : m_items) {
        auto [it, inserted] = entries.try_emplace(note.app);
        if (inserted)
            order.push_back(note.app);
        auto& list = it->second;
        const auto same = std::find_if(list.begin(), list.end(), [&](const NoteGroup::Entry& e) {
            return NoteGroup::sameContent(e.note, note);
        });
        if (same != list.end())
            ++same->count;
        else
            list.push_back(NoteGroup::Entry { note, 1 });
    }

    std::vector<NoteGroup> groups;
    groups.reserve(order.size());
    for (const auto& app : order) {
        auto& list = entries[app];
        std::string appName;
        if (list.front().note.appName) {
            appName = *list.front().note.appName;
        } else {
            const auto watched = std::find_if(m_watched.begin(), m_watched.end(),
                                              [&](const WatchedApp& w) { return w.bundleID == app; });
            appName = watched != m_watched.end() ? watched->name : app;
        }
        groups.push_back(NoteGroup { app, std::move(appName), std::move(list) });
    }
    return groups;
}
