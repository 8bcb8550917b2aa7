/*
 * Turns an icon name into a file path by probing theme folders on disk, and works out the default
 * folders and themes from the environment and desktop settings. The first lookup runs load(),
 * which parses the index.theme files through readTheme() and fixes the list of themes; later
 * lookups reuse that list. find() then tries each theme with findIn() and falls back to
 * findPlain(), remembering the path or the miss. Theme, folder and icon names go through
 * isPlainRelative(), which refuses absolute names and ".." parts, before a path is built from
 * them.
 */
#include "app/view/IconThemeLookup.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

// Far above any real index.theme (Adwaita's is about 30 kB).
constexpr qint64 kMaxIndexBytes = 1 << 20;
// Inheritance chains are short; a cycle or a runaway chain stops here.
constexpr int kMaxThemes = 32;

QString environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

// The [section] key=value pairs of an index.theme.
using Sections = std::unordered_map<QString, std::unordered_map<QString, QString>>;

// Returns true only if the [Icon Theme] section held at least one pair: a section enters the map
// when its first pair is stored, not at its header. A section that appears twice is merged, and a
// repeated key keeps its last value.
bool parseIndex(const QString& file, Sections& sections)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxIndexBytes)
        return false;
    const QString text = QString::fromUtf8(f.read(kMaxIndexBytes));
    QString section;
    for (const QStringView raw : QStringView(text).split(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).toString();
            continue;
        }
        // Splits at the first "=", so "Name=a=b" gives the value "a=b"; a line without "=" or with
        // nothing before it is skipped.
        const auto eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        sections[section][line.left(eq).trimmed().toString()] = line.mid(eq + 1).trimmed().toString();
    }
    return sections.contains(QStringLiteral("Icon Theme"));
}

QStringList listOf(const QString& value)
{
    QStringList out;
    for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = item.trimmed();
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

// A theme or folder name from a file must stay inside its base folder.
bool isPlainRelative(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    // The split keeps empty parts, so "a//b" and "a/" are refused along with "." and "..";
    // "scalable/devices" passes.
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

IconThemeLookup::IconThemeLookup(QStringList bases, QStringList themes, QStringList plainFolders)
    : m_bases(std::move(bases))
    , m_themes(std::move(themes))
    , m_plainFolders(std::move(plainFolders))
{
}

QStringList IconThemeLookup::systemPlainFolders()
{
    QStringList folders;
    QStringList dataDirs = environment("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString& dir : dataDirs)
        if (dir.startsWith(QLatin1Char('/')) && !folders.contains(dir + QStringLiteral("/pixmaps")))
            folders.append(dir + QStringLiteral("/pixmaps"));
    if (!folders.contains(QStringLiteral("/usr/share/pixmaps")))
        folders.append(QStringLiteral("/usr/share/pixmaps"));
    return folders;
}

// With platform "hicolor" and desktop "Foo" the list is Foo, Adwaita, hicolor; with desktop
// "Adwaita" it is Adwaita, hicolor, as a base already present is not added twice.
QStringList IconThemeLookup::systemThemes(const QString& platformTheme, const QString& desktopTheme)
{
    QStringList themes;
    // Qt's generic theme answers hicolor where no desktop platform theme runs: that is
    // the base of every theme, not a choice of the user's.
    const QString user = !platformTheme.isEmpty() && platformTheme != QLatin1String("hicolor") ? platformTheme
                                                                                                 : desktopTheme;
    if (!user.isEmpty())
        themes.append(user);
    for (const QString& base : {QStringLiteral("Adwaita"), QStringLiteral("hicolor")})
        if (!themes.contains(base))
            themes.append(base);
    return themes;
}

QString IconThemeLookup::gnomeIconTheme()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return {};
    // g_settings_new aborts on a missing schema, so look it up first.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return {};
    QString theme;
    // Reading a key the schema lacks aborts the process as well, hence this second check.
    if (g_settings_schema_has_key(schema, "icon-theme")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar* name = g_settings_get_string(settings, "icon-theme");
        theme = QString::fromUtf8(name).trimmed();
        g_free(name);
        g_object_unref(settings);
    }
    // Balances the lookup above; the settings object held its own reference, and the default
    // source is borrowed and not released.
    g_settings_schema_unref(schema);
    return theme;
}

// Order matters: readTheme() takes the first base whose index.theme parses, so a user's copy of a
// theme under the home folder wins over the system's.
QStringList IconThemeLookup::systemBases()
{
    const QString home = environment("HOME");
    QStringList bases;
    const auto add = [&](const QString& folder) {
        // The base directory rules ignore relative entries.
        if (folder.startsWith(QLatin1Char('/')) && !bases.contains(folder))
            bases.append(folder);
    };
    if (!home.isEmpty())
        add(home + QStringLiteral("/.icons"));
    QString dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.startsWith(QLatin1Char('/')) && !home.isEmpty())
        dataHome = home + QStringLiteral("/.local/share");
    add(dataHome + QStringLiteral("/icons"));
    QStringList dataDirs = environment("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString& dir : dataDirs)
        add(dir + QStringLiteral("/icons"));
    return bases;
}

IconThemeLookup& IconThemeLookup::system()
{
    static IconThemeLookup lookup = [] {
        // Set by a platform theme (GNOME, KDE, gtk3) where the desktop has one.
        const QString platform = QIcon::themeName();
        // GNOME's setting is read only when the platform named no theme of its own, since
        // systemThemes() would ignore it otherwise.
        const bool fromPlatform = !platform.isEmpty() && platform != QLatin1String("hicolor");
        return IconThemeLookup(systemBases(), systemThemes(platform, fromPlatform ? QString() : gnomeIconTheme()),
                               systemPlainFolders());
    }();
    return lookup;
}

// A base whose index.theme is missing or malformed is passed over for the next one. False means
// that no base had a usable index, and load() then drops the theme.
bool IconThemeLookup::readTheme(const QString& name, Theme& theme, QStringList& inherits) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    theme.name = name;
    std::set<QString> seen;
    bool found = false;
    // The first base with an index.theme describes the theme; its folders may lie in any base.
    for (const QString& base : m_bases) {
        Sections sections;
        if (!parseIndex(base + QLatin1Char('/') + name + QStringLiteral("/index.theme"), sections))
            continue;
        const auto& head = sections[QStringLiteral("Icon Theme")];
        QStringList dirs;
        for (const char* key : {"Directories", "ScaledDirectories"})
            if (const auto it = head.find(QString::fromLatin1(key)); it != head.end())
                dirs += listOf(it->second);
        for (const QString& dir : dirs) {
            // A folder listed under both keys is taken once, and one without a section of its own
            // is left out, as nothing tells its type or size.
            if (!isPlainRelative(dir) || !seen.insert(dir).second)
                continue;
            const auto section = sections.find(dir);
            if (section == sections.end())
                continue;
            const auto value = [&](const char* key) {
                const auto it = section->second.find(QString::fromLatin1(key));
                return it == section->second.end() ? QString() : it->second;
            };
            Folder folder;
            folder.path = dir;
            folder.scalable = value("Type").compare(QLatin1String("Scalable"), Qt::CaseInsensitive) == 0;
            folder.size = value("Size").toInt();
            theme.folders.push_back(std::move(folder));
        }
        // Scalable folders first: an SVG found there is the best answer, so most lookups
        // stop after a dozen folders instead of trying every size.
        std::stable_partition(theme.folders.begin(), theme.folders.end(), [](const Folder& f) { return f.scalable; });
        if (const auto it = head.find(QStringLiteral("Inherits")); it != head.end())
            inherits = listOf(it->second);
        found = true;
        break;
    }
    return found;
}

// Builds the search list with an explicit stack. Themes A and B, where A inherits C, give the
// order A, C, B; a theme met early through inheritance keeps that earlier place when its own turn
// comes.
void IconThemeLookup::load()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_loaded = true;
    std::set<QString> visited;
    // Each listed theme, followed depth-first by what it inherits.
    std::vector<QString> pending(m_themes.rbegin(), m_themes.rend());
    while (!pending.empty() && static_cast<int>(m_searched.size()) < kMaxThemes) {
        const QString name = pending.back();
        pending.pop_back();
        // A name is marked visited before it is read, which ends cycles and spares a second try at
        // a theme that has no index.
        if (!isPlainRelative(name) || name.contains(QLatin1Char('/')) || !visited.insert(name).second)
            continue;
        Theme theme;
        QStringList inherits;
        if (!readTheme(name, theme, inherits))
            continue;
        m_order.append(name);
        m_searched.push_back(std::move(theme));
        // Pushed in reverse so that the first inherited theme is popped first.
        for (auto it = inherits.rbegin(); it != inherits.rend(); ++it)
            pending.push_back(*it);
    }
}

const QStringList& IconThemeLookup::searchOrder()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_loaded)
        load();
    return m_order;
}

// Scores candidates across bases and folders: a PNG counts its folder's size, an SVG outside a
// scalable folder 1,000,000, and an SVG in a scalable folder ends the search. With PNGs of 32 and
// 48 the 48 wins, even from a later base; on a tie the first found stays.
QString IconThemeLookup::findIn(const Theme& theme, const QString& iconName) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    QString best;
    // Below zero so that a PNG in a folder of size 0, or with no readable size, can still be
    // taken.
    long bestScore = -1;
    for (const QString& base : m_bases) {
        const QString root = base + QLatin1Char('/') + theme.name + QLatin1Char('/');
        if (!QFileInfo(root).isDir())
            continue;
        for (const Folder& folder : theme.folders) {
            const QString stem = root + folder.path + QLatin1Char('/') + iconName;
            // Vector art draws sharp at any size; scalable folders hold the designed outline.
            const QString svg = stem + QStringLiteral(".svg");
            if (QFileInfo(svg).isFile()) {
                if (folder.scalable)
                    return svg;
                const long score = 1'000'000L;
                if (score > bestScore) {
                    best = svg;
                    bestScore = score;
                }
                // The PNG beside this SVG is not looked at; the search goes on because a scalable
                // folder in a later base may still hold the icon.
                continue;
            }
            const QString png = stem + QStringLiteral(".png");
            if (QFileInfo(png).isFile() && folder.size > bestScore) {
                best = png;
                bestScore = std::max(folder.size, 0);
            }
        }
    }
    return best;
}

QString IconThemeLookup::findPlain(const QString& iconName) const
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // Folder order outranks file type: an XPM in the first folder beats a PNG in the second.
    for (const QString& folder : m_plainFolders)
        for (const char* extension : {".png", ".svg", ".xpm"}) {
            const QString file = folder + QLatin1Char('/') + iconName + QLatin1String(extension);
            if (QFileInfo(file).isFile())
                return file;
        }
    return {};
}

QString IconThemeLookup::find(const QString& iconName)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // A cached miss is an empty path and is returned as such, so an icon installed later stays
    // unseen for the life of this object.
    if (const auto it = m_found.find(iconName); it != m_found.end())
        return it->second;
    if (!m_loaded)
        load();
    QString path;
    // An icon name must be a single file stem; one with a slash is not looked up and is cached as
    // a miss.
    if (isPlainRelative(iconName) && !iconName.contains(QLatin1Char('/'))) {
        for (const Theme& theme : m_searched) {
            path = findIn(theme, iconName);
            if (!path.isEmpty())
                break;
        }
        if (path.isEmpty())
            path = findPlain(iconName);
    }
    m_found.emplace(iconName, path);
    return path;
}
