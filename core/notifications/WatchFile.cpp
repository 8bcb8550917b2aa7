#include "notifications/WatchFile.h"

#include "support/AtomicFile.h"

#include <filesystem>

namespace WatchFile {

std::string defaultPath(const HUDPaths::Environment& env)
{
    if (auto value = HUDPaths::variable(env, "SORVANE_WATCH"))
        return *value;
    return HUDPaths::folder(env) + "/watch.json";
}

std::vector<WatchedApp> load(const std::string& path)
{
    const auto bytes = AtomicFile::read(path);
    if (!bytes)
        return {};
    const auto json = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return {};
    const auto list = json.find("watched");
    if (list == json.end() || !list->is_array())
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
    // nlohmann::json keeps object keys sorted. Bytes that are not UTF-8 (a name read
    // from elsewhere) are written as U+FFFD rather than losing the whole list.
    const std::string bytes = nlohmann::json { { "watched", std::move(list) } }
                                  .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
        + "\n";
    const std::filesystem::path file(path);
    std::error_code error;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    AtomicFile::write(file, bytes);
}

} // namespace WatchFile
