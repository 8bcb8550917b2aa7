#pragma once

#include "core/model/AppNotification.h"
#include "core/model/Reply.h"
#include "core/notifications/NoteGroup.h"
#include "core/notifications/WatchedApp.h"
#include "core/support/AtomicFile.h"
#include "core/support/Result.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The watched apps, their notifications (newest first, at most kItemCap) and the
// unread count of each watched app. One instance for the whole run, owned by the
// application delegate. Notifications come from the notification poll and from the
// socket's "notify" command, both through accept().
//
// Apps are found without regard to case (entry lookup folds case), but are stored
// and counted under the spelling with which they were first watched.
//
// Published: `watched`, `items` and `unreadCounts`. Every assignment to one of them
// is announced through `changed` (also when the value did not change), right after
// the new value is stored, so listeners read the new state; assignments to `watched`
// are also announced through `watchedChanged` with the new list.
//
// Main thread only (the thread that made it; checked in debug builds); nothing here
// throws. A watch or unwatch that onWatchChange could not keep is not made, and its
// answer says why.
class Bubble final {
public:
    static constexpr std::size_t kItemCap = 100;
    // The most apps watched at once: the orb shows a few dozen icons at most, and
    // each costs the simulation and its rest frames (past about 60 it never rests).
    static constexpr std::size_t kWatchCap = 32;

    // What a watch or unwatch that was not refused did to the list.
    enum class Change {
        made,    // the app was added or removed
        nothing, // it was watched already (watch) or not watched (unwatch)
    };

    Bubble() = default;
    Bubble(const Bubble&) = delete;
    Bubble& operator=(const Bubble&) = delete;

    [[nodiscard]] const std::vector<WatchedApp>& watched() const { return m_watched; }
    [[nodiscard]] const std::vector<AppNotification>& items() const { return m_items; }
    [[nodiscard]] const std::map<std::string, int>& unreadCounts() const { return m_unreadCounts; }

    // Replaces the watched list as given (start-up, from the watch file), less any
    // apps beyond kWatchCap. Does not call onWatchChange; items and counts stay.
    void load(std::vector<WatchedApp> watched);

    // Whether an app with this bundle id is watched, under any spelling of case.
    [[nodiscard]] bool isWatching(const std::string& app) const;
    // Whether kWatchCap apps are watched, so watch() adds no more.
    [[nodiscard]] bool isFull() const { return m_watched.size() >= kWatchCap; }

    // Appends the app (spelling as given) unless it is watched already under any
    // spelling (Change::nothing); the new list goes to onWatchChange first. Refused,
    // changing nothing, when the id is empty or blank (blankApp), kWatchCap apps are
    // watched (tooManyWatched) or onWatchChange could not keep the new list (notSaved,
    // with the save's message()).
    [[nodiscard]] Result<Change, Refusal> watch(const std::string& app, const std::string& name);

    // Removes the app (found under any spelling), its notifications and its unread
    // count once onWatchChange has kept the list without it (it is told also when
    // nothing is removed: Change::nothing). When it could not, nothing changes and the
    // refusal (notSaved) says why.
    [[nodiscard]] Result<Change, Refusal> unwatch(const std::string& app);

    // Takes one notification of a watched app: stored at the front under the watched
    // app's spelling, with the app's name when it carries none; the oldest beyond
    // kItemCap go. `open` says that the message sheet shows this app now: the
    // notification is then read at once and the unread count stays. Returns false,
    // changing nothing, for an app that is not watched or an id already held.
    [[nodiscard]] bool accept(const AppNotification& notification, bool open);

    // Forgets the unread count stored under exactly this key.
    void markRead(const std::string& app);
    void markAllRead();

    // Removes the notification with this id and lowers its app's unread count;
    // nothing when no item has the id.
    [[nodiscard]] std::optional<AppNotification> take(const std::string& id);

    // The count stored under exactly this key, 0 when none.
    [[nodiscard]] int unreadCount(const std::string& app) const;
    // The number of apps with unread notifications.
    [[nodiscard]] int unread() const { return static_cast<int>(m_unreadCounts.size()); }
    [[nodiscard]] std::set<std::string> unreadApps() const;

    // The items grouped per app for the message sheet, recomputed on every call:
    // groups in the order of each app's newest notification, entries in the order of
    // their newest member.
    [[nodiscard]] std::vector<NoteGroup> groups() const;

    // The owner's hook, for persistence only: told the whole watched list that watch()
    // would add an app to and every list unwatch() would leave (user edits), before the
    // change is made; never on load(). The application delegate sets it to write the
    // watch file (WatchFile::save); it answers why the list could not be kept. A list it
    // could not keep is not made, so the list in memory is always the one last kept.
    std::function<Result<void, AtomicFile::Failure>(const std::vector<WatchedApp>&)> onWatchChange;

    // Published state, for any number of views: every assignment to a published value
    // (load() included), and every assignment to `watched` with the new list.
    Signal<> changed;
    Signal<const std::vector<WatchedApp>&> watchedChanged;

private:
    [[nodiscard]] const WatchedApp* entry(const std::string& app) const;
    void watchedAssigned();
    // Hands the would-be list to onWatchChange; why it could not keep it, or nothing
    // (also when there is no hook).
    [[nodiscard]] std::optional<Refusal> unkept(const std::vector<WatchedApp>& watched) const;
    void itemsAssigned() { changed.emit(); }
    void unreadCountsAssigned() { changed.emit(); }

    std::vector<WatchedApp> m_watched;
    std::vector<AppNotification> m_items;
    std::map<std::string, int> m_unreadCounts;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
