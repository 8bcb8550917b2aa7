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
// an SVG is preferred (scalable folders first), else the largest PNG.
//
// index.theme files are read once per theme; answers, misses included, are cached per
// name. A missing, unreadable or malformed index.theme makes that theme contribute
// nothing. Main thread only.
class IconThemeLookup final {
public:
    // `bases`: folders holding theme folders, searched in order; `themes`: the themes to
    // search, in order.
    IconThemeLookup(QStringList bases, QStringList themes);

    // The desktop's lookup: the bases ~/.icons, $XDG_DATA_HOME/icons and each of
    // $XDG_DATA_DIRS/icons (relative entries ignored, the standard defaults where unset);
    // the themes Adwaita, then hicolor, then the user's theme when one is set.
    [[nodiscard]] static IconThemeLookup& system();
    [[nodiscard]] static QStringList systemBases();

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

    QStringList m_bases;
    QStringList m_themes;
    bool m_loaded = false;
    QStringList m_order;
    std::vector<Theme> m_searched;
    std::unordered_map<QString, QString> m_found;
};
