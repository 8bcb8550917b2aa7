#pragma once

#include "app/panels/DockProbe.h"
#include "app/panels/WindowInfo.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which application lies under a point of the desktop: the frontmost window of another
// program whose frame holds the point, named by its desktop-file ID, or the dock icon
// there. Asked once at the end of a drop, never per frame.
//
// The window list, the app catalogue, the dock and the accessibility switch come in
// through `Platform`, so the walk is tested with fakes; the shell hands in the real ones
// (app/shell/SystemPlatform.h). Every missing or malformed value skips a window or ends
// in `nothing`; nothing fails outward. Main thread only.
namespace AppResolver {

struct Found {
    std::string bundleID; // the desktop-file ID, without ".desktop"
    std::string name;
    std::optional<QRectF> rect; // top-left space

    friend bool operator==(const Found&, const Found&) = default;
};

struct Result {
    enum class Kind { Found, NeedsAccessibility, Nothing };
    Kind kind = Kind::Nothing;
    Found found; // meaningful for Kind::Found only

    [[nodiscard]] static Result nothing() { return {}; }
    [[nodiscard]] static Result needsAccessibility() { return {Kind::NeedsAccessibility, {}}; }
    [[nodiscard]] static Result of(Found found) { return {Kind::Found, std::move(found)}; }
    friend bool operator==(const Result&, const Result&) = default;
};

struct Platform {
    // Top-level windows, front to back.
    std::function<std::vector<WindowInfo>()> windows;
    // The display name of an installed app by desktop-file ID; none when there is no such app.
    std::function<std::optional<std::string>(const std::string& desktopID)> displayName;
    // The desktop-file ID whose StartupWMClass, or whose lower-cased ID, matches the class.
    std::function<std::optional<std::string>(const std::string& instance, const std::string& className)>
        idForWindowClass;
    // The text of /proc/<pid>/cgroup; empty when unreadable.
    std::function<std::string(int64_t pid)> cgroup;
    std::shared_ptr<DockProbe> dock;
    std::function<bool()> accessibilityEnabled;
};

// `point` is in the top-left space; windows of `ownPID` are looked through.
[[nodiscard]] Result resolve(QPointF point, int64_t ownPID, const Platform& platform);

// The app of a window of the normal layer: its application-ID property, its systemd
// scope, then its WM_CLASS; none when none names an installed app.
[[nodiscard]] std::optional<Found> appOf(const WindowInfo& window, const Platform& platform);

// Desktop-file IDs named by a systemd unit in a /proc/<pid>/cgroup text
// ("app-gnome-org.gnome.Terminal-1234.scope", "app-org.gnome.Terminal@x.service"),
// most likely first; escapes like "\x2d" are undone.
[[nodiscard]] std::vector<std::string> scopeCandidates(const std::string& cgroupText);

} // namespace AppResolver
