#pragma once

#include <QIcon>

#include <string>

// The process-wide cache of application icons by desktop-file ID, used wherever an
// app's icon is drawn. An icon is looked up once per ID and run: the app's desktop entry
// names a theme icon (found by IconThemeLookup::system(), the one search of the themes
// and /usr/share/pixmaps for everything drawn by name, so that an installed icon shows on
// a bare window manager too, where Qt's own theme search finds nothing) or a file.
// An unknown ID, an entry without an icon, or an icon that cannot be found or read gives
// the dashed placeholder, which is cached too: an app installed later keeps the
// placeholder until the next start. Never answers a null icon.
// Main thread only; the map is never evicted.
namespace AppIcons {

[[nodiscard]] QIcon icon(const std::string& desktopID);

// How many lookups reached the desktop entries so far (each is a read from disk).
[[nodiscard]] int lookups();

// The placeholder for apps without an icon of their own.
[[nodiscard]] QIcon placeholder();

} // namespace AppIcons
