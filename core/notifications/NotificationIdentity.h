#pragma once

#include "core/notifications/DesktopNotification.h"
#include "core/support/ThreadChecker.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// What the desktop knows of its installed apps, as the recording asks it. Each may be
// called on the bus reader's thread, so each must be safe there.
struct AppCatalogue {
    // Whether an app with this desktop-file ID is installed.
    std::function<bool(const std::string& id)> exists;
    // The installed app whose ID or display name equals `name`, ignoring case.
    std::function<std::optional<std::string>(const std::string& name)> idForName;
    // The desktop-file IDs a /proc/<pid>/cgroup text names, most likely first.
    std::function<std::vector<std::string>(const std::string& cgroup)> scopeApps;
    // A number that changes whenever the installed apps may have changed (optional).
    std::function<std::uint64_t()> generation;
};

// Names the app a desktop notification belongs to, by desktop-file ID: the GTK app id
// or the "desktop-entry" hint; else the sender's Flatpak app id; else the first app
// its systemd scope names that is installed; else the installed app whose ID or name
// equals app_name (ignoring case); else app_name.
//
// The catalogue's answers for app_names are kept, the misses too, in a list of at most
// kMemory that forgets the least recently used, so a flood under ever new names asks
// the catalogue once per name and holds bounded memory; all are forgotten when the
// catalogue's generation changes (an app installed or removed). One thread at a time
// (whichever created it; checked in debug builds).
class NotificationIdentity final {
public:
    static constexpr std::size_t kMemory = 4096;

    explicit NotificationIdentity(AppCatalogue catalogue);

    [[nodiscard]] std::string appOf(const DesktopNotification& notification);

private:
    using Answer = std::optional<std::string>;
    // Least recently used first.
    class Memory {
    public:
        template <typename Ask>
        const Answer& find(const std::string& key, Ask ask);
        void clear();

    private:
        std::list<std::pair<std::string, Answer>> m_order;
        std::unordered_map<std::string, std::list<std::pair<std::string, Answer>>::iterator> m_index;
    };

    AppCatalogue m_catalogue;
    Memory m_names;
    std::uint64_t m_generation = 0;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
