#include "app/panels/DesktopApps.h"

#include <QByteArray>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace DesktopApps {

namespace {

struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, Unref>;

AppInfo open(const std::string& desktopID)
{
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

} // namespace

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
    GList* all = g_app_info_get_all();
    std::optional<std::string> byClass;
    std::optional<std::string> byID;
    const QString lowerInstance = lower(instance);
    const QString lowerClass = lower(className);
    for (GList* item = all; item; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        if (!G_IS_DESKTOP_APP_INFO(info))
            continue;
        const std::string id = idOf(info);
        if (id.empty())
            continue;
        const char* wmClass = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info));
        if (!byClass && wmClass && *wmClass && (className == wmClass || instance == wmClass))
            byClass = id;
        const QString lowerID = lower(id);
        if (!byID && ((!lowerClass.isEmpty() && lowerID == lowerClass) || (!lowerInstance.isEmpty() && lowerID == lowerInstance)))
            byID = id;
    }
    g_list_free_full(all, g_object_unref);
    return byClass ? byClass : byID;
}

std::optional<std::string> idForName(const std::string& name)
{
    const QString wanted = lower(name);
    if (wanted.isEmpty())
        return std::nullopt;
    GList* all = g_app_info_get_all();
    std::optional<std::string> byID;
    std::optional<std::string> byName;
    for (GList* item = all; item && !byID; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        if (!G_IS_DESKTOP_APP_INFO(info))
            continue;
        const std::string id = idOf(info);
        if (id.empty())
            continue;
        if (lower(id) == wanted)
            byID = id;
        const char* entryName = g_app_info_get_name(info);
        if (!byName && entryName && lower(entryName) == wanted)
            byName = id;
    }
    g_list_free_full(all, g_object_unref);
    return byID ? byID : byName;
}

std::optional<IconSource> icon(const std::string& desktopID)
{
    const AppInfo info = open(desktopID);
    if (!info)
        return std::nullopt;
    IconSource source;
    GIcon* gicon = g_app_info_get_icon(G_APP_INFO(info.get())); // owned by the app info
    if (!gicon)
        return source;
    if (G_IS_THEMED_ICON(gicon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(gicon));
        for (; names && *names; ++names)
            source.themeNames.push_back(QString::fromUtf8(*names));
    } else if (G_IS_FILE_ICON(gicon)) {
        GFile* file = g_file_icon_get_file(G_FILE_ICON(gicon));
        if (char* path = file ? g_file_get_path(file) : nullptr) {
            source.filePath = QString::fromLocal8Bit(path);
            g_free(path);
        }
    }
    return source;
}

} // namespace DesktopApps
