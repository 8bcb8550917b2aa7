/*
 * Walks the windows from front to back until one settles the answer. A dock window hands the point
 * to the dock probe, and a normal window goes to appOf(), which collects candidate IDs from the
 * window's properties and its process's cgroup. A candidate counts only once named() has found an
 * installed app for it. A window whose app stays unknown is passed over, so one further back can
 * still answer.
 */
#include "app/panels/AppResolver.h"

#include <algorithm>
#include <cctype>

#include <sstream>

namespace AppResolver {

namespace {

bool isNormalLayer(const WindowInfo& w)
{
    return (w.type == WindowInfo::Type::Normal || w.type == WindowInfo::Type::Dialog) && !w.above;
}

std::optional<Found> named(const std::string& id, const Platform& platform)
{
    if (id.empty() || !platform.displayName)
        return std::nullopt;
    const auto name = platform.displayName(id);
    if (!name)
        return std::nullopt;
    // An installed app with an empty display name is shown under its ID. The rectangle stays empty
    // here; resolve() fills it in.
    return Found {id, name->empty() ? id : *name, std::nullopt};
}

std::string stripDesktopSuffix(std::string id)
{
    constexpr std::string_view suffix = ".desktop";
    // The strict comparison leaves a bare ".desktop" as it is rather than making it empty.
    if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        id.erase(id.size() - suffix.size());
    return id;
}

// systemd's unit-name escaping: "\xNN" for a byte.
std::string unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bound on i + 3 keeps all four characters inside the string, so a cut-off escape is
        // copied as it stands. For example "a\x2db" becomes "a-b".
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2]))
            && std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out.push_back(char(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

} // namespace

std::vector<std::string> scopeCandidates(const std::string& cgroupText)
{
    std::vector<std::string> out;
    std::istringstream lines(cgroupText);
    std::string line;
    while (std::getline(lines, line)) {
        // "hierarchy:controllers:path"; the unit is the path's last component.
        const auto colon = line.find(':', line.find(':') + 1);
        // With no colon at all, npos + 1 wraps to 0 and the second search fails too. In
        // "0::/x/app-a.scope" the colons sit at 1 and 2, so the path starts at 3.
        if (colon == std::string::npos || line.find(':') == std::string::npos)
            continue;
        const std::string path = line.substr(colon + 1);
        std::string unit = path.substr(path.rfind('/') + 1);
        if (unit.rfind("app-", 0) != 0)
            continue;
        if (unit.size() > 6 && unit.ends_with(".scope")) {
            unit.erase(unit.size() - 6);
            // A scope ends in "-<random>".
            const auto dash = unit.rfind('-');
            // A dash below index 4 is the one in "app-" itself, so no ID stands before it.
            if (dash == std::string::npos || dash < 4)
                continue;
            unit.erase(dash);
        } else if (unit.size() > 8 && unit.ends_with(".service")) {
            unit.erase(unit.size() - 8);
            if (const auto at = unit.find('@'); at != std::string::npos)
                unit.erase(at);
        } else {
            continue;
        }
        // "app-<id>" or "app-<launcher>-<id>": an ID's own dashes are escaped, but not
        // every launcher escapes them, so every tail of the dash-separated parts is tried.
        const std::string rest = unit.substr(4);
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= rest.size()) {
            const auto end = std::min(rest.find('-', start), rest.size());
            parts.push_back(rest.substr(start, end - start));
            start = end + 1;
        }
        // Longest tail first: "gnome-org.gnome.Terminal" gives itself, then "org.gnome.Terminal".
        // Unescaping waits until the parts are joined, so an escaped dash never splits an ID.
        for (std::size_t k = 0; k < parts.size(); ++k) {
            std::string id;
            for (std::size_t j = k; j < parts.size(); ++j)
                id += (j > k ? "-" : "") + parts[j];
            id = unescape(id);
            if (!id.empty() && std::find(out.begin(), out.end(), id) == out.end())
                out.push_back(id);
        }
    }
    return out;
}

std::optional<Found> appOf(const WindowInfo& window, const Platform& platform)
{
    if (auto found = named(stripDesktopSuffix(window.applicationID), platform))
        return found;
    if (window.pid && platform.cgroup) {
        for (const auto& id : scopeCandidates(platform.cgroup(*window.pid))) {
            if (auto found = named(id, platform))
                return found;
        }
    }
    if (platform.idForWindowClass && (!window.classInstance.empty() || !window.className.empty())) {
        // A class match ends the search: if named() does not know the ID, the result is empty.
        if (const auto id = platform.idForWindowClass(window.classInstance, window.className))
            return named(*id, platform);
    }
    return std::nullopt;
}

Result resolve(QPointF p, int64_t ownPID, const Platform& platform)
{
    if (!platform.windows)
        return Result::nothing();
    for (const WindowInfo& window : platform.windows()) {
        if (window.hidden || !window.onCurrentDesktop || window.type == WindowInfo::Type::Desktop)
            continue;
        // Without a process ID a window can't be told from our own, so it is skipped, docks
        // included.
        if (!window.pid || *window.pid == ownPID)
            continue;
        if (!window.bounds || !window.bounds->contains(p))
            continue;
        if (window.type == WindowInfo::Type::Dock) {
            // Asked only here: the answer is a round trip on the session bus.
            const bool trusted = platform.accessibilityEnabled && platform.accessibilityEnabled();
            if (trusted && platform.dock) {
                if (auto item = platform.dock->itemAt(p))
                    return Result::of({item->desktopID, item->name, item->rect});
            }
            // No dock item was found at the point, so the walk goes on to the windows behind.
            if (trusted)
                continue;
            return Result::needsAccessibility();
        }
        // Windows kept above others are looked through, even when they hold the point.
        if (!isNormalLayer(window))
            continue;
        if (auto found = appOf(window, platform)) {
            found->rect = window.bounds;
            return Result::of(std::move(*found));
        }
    }
    return Result::nothing();
}

} // namespace AppResolver
