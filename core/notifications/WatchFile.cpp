#include "core/notifications/WatchFile.h"

#include "core/support/JsonFile.h"

namespace WatchFile {

std::string defaultPath(const HUDPaths::Environment& env)
{
    if (auto value = HUDPaths::variable(env, "SORVANE_WATCH"))
        return *value;
    return HUDPaths::folder(env) + "/watch.json";
}

std::vector<WatchedApp> load(const std::string& path)
{
    const auto list = JsonFile::member(path, "watched");
    if (!list || !list->is_array())
        return {};
    std::vector<WatchedApp> watched;
    watched.reserve(list->size());
    for (const auto& element : *list) {
        auto app = WatchedApp::fromJson(element);
        if (!app)
            return {};
        watched.push_back(std::move(*app));
    }
    return watched;
}

void save(const std::vector<WatchedApp>& watched, const std::string& path)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& app : watched)
        list.push_back(app.toJson());
    // nlohmann::json keeps object keys sorted. A name that is not UTF-8 (read from
    // elsewhere) is written with U+FFFD rather than losing the whole list.
    JsonFile::save(nlohmann::json { { "watched", std::move(list) } }, path);
}

} // namespace WatchFile
