#pragma once

#include "core/support/ThreadChecker.h"

#include <QString>
#include <QStringList>

#include <unordered_map>
#include <vector>

// Finds an icon's file by its freedesktop name in the icon themes installed on disk,
// without asking Qt's platform theme (which many bare desktops lack, and which then finds
// nothing). The themes are searched in the given order, each followed by the themes its
// index.theme inherits; a theme may be spread over several base folders. Within a theme
// an SVG is preferred (scalable folders first), else the largest PNG. After every theme
// come the unthemed folders (/usr/share/pixmaps), which hold a name as a PNG, an SVG or
// an XPM. The one lookup for everything drawn by name: symbols and app icons alike.
//
// index.theme files are read once per theme; answers, misses included, are cached per
// name. A missing, unreadable or malformed index.theme makes that theme contribute
// nothing. Main thread only.
class IconThemeLookup final {
public:
    // `bases`: folders holding theme folders, searched in order; `themes`: the themes to
    // search, in order; `plainFolders`: folders of unthemed icons, searched last.
    IconThemeLookup(QStringList bases, QStringList themes, QStringList plainFolders = {});

    // The desktop's lookup: the bases ~/.icons, $XDG_DATA_HOME/icons and each of
    // $XDG_DATA_DIRS/icons (relative entries ignored, the standard defaults where unset);
    // the themes of systemThemes(); then each of $XDG_DATA_DIRS/pixmaps and
    // /usr/share/pixmaps. Made on first use, from the environment of that moment.
    [[nodiscard]] static IconThemeLookup& system();
    [[nodiscard]] static QStringList systemBases();
    [[nodiscard]] static QStringList systemPlainFolders();
    // The user's theme, then Adwaita, then hicolor. The user's theme is the platform
    // theme's (`platformTheme`; "hicolor" is what Qt reports where there is none), else
    // the desktop's setting (`desktopTheme`), else there is none.
    [[nodiscard]] static QStringList systemThemes(const QString& platformTheme, const QString& desktopTheme);
    // GNOME's org.gnome.desktop.interface icon-theme where that schema is installed, else
    // empty.
    [[nodiscard]] static QString gnomeIconTheme();

    // The file of `iconName`, or empty when no searched theme has it.
    [[nodiscard]] QString find(const QString& iconName);
    // The theme folder names searched, in order, inherited themes included.
    [[nodiscard]] const QStringList& searchOrder();

    [[nodiscard]] const QStringList& bases() const { return m_bases; }

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    struct Folder {
        QString path; // theme-relative, for example "scalable/devices"
        bool scalable = false;
        int size = 0;
    };
    struct Theme {
        QString name;
        std::vector<Folder> folders;
    };

    void load();
    [[nodiscard]] bool readTheme(const QString& name, Theme& theme, QStringList& inherits) const;
    [[nodiscard]] QString findIn(const Theme& theme, const QString& iconName) const;
    [[nodiscard]] QString findPlain(const QString& iconName) const;

    QStringList m_bases;
    QStringList m_themes;
    QStringList m_plainFolders;
    bool m_loaded = false;
    QStringList m_order;
    std::vector<Theme> m_searched;
    std::unordered_map<QString, QString> m_found;
};
