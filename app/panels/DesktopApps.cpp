/*
 * Answers questions about installed apps through GIO, by two routes. A known desktop-file ID is
 * opened directly for its name, icon or existence. A search by window class or name goes through
 * the full app list: idForWindowClass() walks it on each call, while idForName() uses a
 * lower-cased index that is rebuilt when the generation counter has moved. followChanges()
 * supplies the watch that moves that counter.
 */
#include "app/panels/DesktopApps.h"

#include "app/panels/AppChangeWatch.h"

#include <QByteArray>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace DesktopApps {

namespace {

struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, Unref>;

AppInfo open(const std::string& desktopID)
{
    // A NUL would cut the string short at c_str(), dropping the suffix and asking for a different
    // name. IDs holding a slash are refused too, so the argument stays a plain file name.
    if (desktopID.empty() || desktopID.find('/') != std::string::npos || desktopID.find('\0') != std::string::npos)
        return nullptr;
    return AppInfo(g_desktop_app_info_new((desktopID + ".desktop").c_str()));
}

std::string idOf(GAppInfo* info)
{
    const char* id = g_app_info_get_id(info);
    std::string out = id ? id : "";
    constexpr std::string_view suffix = ".desktop";
    if (out.ends_with(suffix))
        out.erase(out.size() - suffix.size());
    return out;
}

QString lower(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toLower();
}

// Hands each installed desktop app with an ID to `visit`, in GIO's own order.
template <typename Visit>
void forEachApp(Visit&& visit)
{
    // The list and its references belong to this function and are released at the end, so the
    // `info` handed to `visit` is good only during that call.
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        if (!G_IS_DESKTOP_APP_INFO(info))
            continue;
        const std::string id = idOf(info);
        if (!id.empty())
            visit(G_DESKTOP_APP_INFO(info), id);
    }
    g_list_free_full(all, g_object_unref);
}

// Lower-cased IDs and names of the installed apps; the first app of a name wins, as in
// GIO's own order.
struct NameIndex {
    std::uint64_t generation = 0;
    std::unordered_map<QString, std::string> byID;
    std::unordered_map<QString, std::string> byName;
};

std::atomic<std::uint64_t> g_generation {1};

std::shared_ptr<const NameIndex> builtIndex(std::uint64_t generation)
{
    auto index = std::make_shared<NameIndex>();
    index->generation = generation;
    forEachApp([&](GDesktopAppInfo* info, const std::string& id) {
        index->byID.try_emplace(lower(id), id);
        if (const char* entryName = g_app_info_get_name(G_APP_INFO(info)); entryName && *entryName)
            index->byName.try_emplace(lower(entryName), id);
    });
    return index;
}

std::shared_ptr<const NameIndex> currentIndex()
{
    static std::mutex mutex;
    static std::shared_ptr<const NameIndex> index;
    // Read before the list is built: a change that arrives during the build leaves the index with
    // an older number, so the next call builds again.
    const std::uint64_t generation = g_generation.load();
    // One builder at a time; the others wait for its index rather than make their own.
    const std::lock_guard lock(mutex);
    if (!index || index->generation != generation)
        index = builtIndex(generation);
    return index;
}

} // namespace

std::unique_ptr<AppChangeWatch> followChanges()
{
    // Runs on the watch's own thread, hence the atomic counter. It only marks the index as stale;
    // the next idForName() pays for the rebuild.
    return std::make_unique<AppChangeWatch>([] { ++g_generation; });
}

std::uint64_t generation()
{
    return g_generation.load();
}

bool exists(const std::string& desktopID)
{
    return open(desktopID) != nullptr;
}

std::optional<std::string> displayName(const std::string& desktopID)
{
    const AppInfo info = open(desktopID);
    if (!info)
        return std::nullopt;
    const char* name = g_app_info_get_display_name(G_APP_INFO(info.get()));
    return (name && *name) ? std::string(name) : desktopID;
}

std::optional<std::string> idForWindowClass(const std::string& instance, const std::string& className)
{
    if (instance.empty() && className.empty())
        return std::nullopt;
    std::optional<std::string> byClass;
    std::optional<std::string> byID;
    const QString lowerInstance = lower(instance);
    const QString lowerClass = lower(className);
    // The walk never stops early, because a StartupWMClass match found late still beats an ID
    // match found earlier. StartupWMClass is compared exactly, the ID in lower case: the class
    // "Foo" alone matches the ID "foo" but not a StartupWMClass of "foo".
    forEachApp([&](GDesktopAppInfo* info, const std::string& id) {
        const char* wmClass = g_desktop_app_info_get_startup_wm_class(info);
        if (!byClass && wmClass && *wmClass && (className == wmClass || instance == wmClass))
            byClass = id;
        const QString lowerID = lower(id);
        if (!byID && ((!lowerClass.isEmpty() && lowerID == lowerClass) || (!lowerInstance.isEmpty() && lowerID == lowerInstance)))
            byID = id;
    });
    return byClass ? byClass : byID;
}

std::optional<std::string> idForName(const std::string& name)
{
    const QString wanted = lower(name);
    if (wanted.isEmpty())
        return std::nullopt;
    const auto index = currentIndex();
    // An ID match beats a name match, so an app named like another app's ID does not hide that
    // app.
    if (const auto byID = index->byID.find(wanted); byID != index->byID.end())
        return byID->second;
    if (const auto byName = index->byName.find(wanted); byName != index->byName.end())
        return byName->second;
    return std::nullopt;
}

std::optional<IconSource> icon(const std::string& desktopID)
{
    const AppInfo info = open(desktopID);
    if (!info)
        return std::nullopt;
    IconSource source;
    GIcon* gicon = g_app_info_get_icon(G_APP_INFO(info.get())); // owned by the app info
    // An installed app without an icon gives an empty source, unlike the nullopt of an unknown ID.
    if (!gicon)
        return source;
    if (G_IS_THEMED_ICON(gicon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(gicon));
        for (; names && *names; ++names)
            source.themeNames.push_back(QString::fromUtf8(*names));
    } else if (G_IS_FILE_ICON(gicon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(gicon));
        // A file without a local path yields null here and leaves filePath empty.
        if (char* path = file ? g_file_get_path(file) : nullptr) {
            source.filePath = QString::fromLocal8Bit(path);
            g_free(path);
        }
    }
    return source;
}

} // namespace DesktopApps
