#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The installed applications as GIO sees their desktop entries (the XDG data folders'
// "applications"), named by desktop-file ID without ".desktop" ("org.gnome.Nautilus").
// An ID holding '/' or empty names no app. GIO reads the folders once and follows them
// through followChanges(). Main thread only, but for exists() and idForName(), which any
// thread may call; nothing throws.
class AppChangeWatch;

namespace DesktopApps {

// Where an app's icon comes from: names for the icon theme, most specific first, or a file.
struct IconSource {
    QStringList themeNames;
    QString filePath;
    [[nodiscard]] bool isEmpty() const { return themeNames.isEmpty() && filePath.isEmpty(); }
};

[[nodiscard]] bool exists(const std::string& desktopID);
// The entry's display name (the ID when the entry has none); none when no such app.
[[nodiscard]] std::optional<std::string> displayName(const std::string& desktopID);
// The app whose StartupWMClass equals the class (or the instance), else whose lower-cased
// ID equals either lower-cased.
[[nodiscard]] std::optional<std::string> idForWindowClass(const std::string& instance,
                                                          const std::string& className);
// The app whose ID, else whose Name, equals `name` ignoring case (a notification's app_name).
// Answered from an index of the installed apps, made on first use and made anew on the
// next use after the installed apps change (followChanges()).
[[nodiscard]] std::optional<std::string> idForName(const std::string& name);
// While the watch lives, a change of the installed apps that GIO reports makes idForName()
// rebuild its index on its next use.
[[nodiscard]] std::unique_ptr<AppChangeWatch> followChanges();
// A number that changes whenever the installed apps may have changed; any thread.
[[nodiscard]] std::uint64_t generation();
// None when no such app; an empty source when its entry names no icon.
[[nodiscard]] std::optional<IconSource> icon(const std::string& desktopID);

} // namespace DesktopApps
