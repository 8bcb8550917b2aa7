/*
 * Moves the watched list between memory and its JSON file. load() judges the file as a whole
 * first, then each element by itself, so one bad app costs only its own entry. save() writes the
 * list as given; the cap is applied on reading.
 */
#include "core/notifications/WatchFile.h"

#include "core/notifications/Bubble.h"
#include "core/support/JsonFile.h"
#include "core/support/Log.h"
#include "core/support/Utf8.h"

namespace WatchFile {

std::string defaultPath(const HUDPaths::Environment& env)
{
    if (auto value = HUDPaths::variable(env, "SORVANE_WATCH"))
        return *value;
    return HUDPaths::folder(env) + "/watch.json";
}

std::vector<WatchedApp> load(const std::string& path)
{
    const auto json = JsonFile::load(path);
    if (!json)
        return {};
    const auto list = json->is_object() ? json->find("watched") : json->end();
    // The order matters: the iterator is dereferenced only after end() has been ruled out. An
    // empty "watched" array passes and the file stays in place.
    if (!json->is_object() || list == json->end() || !list->is_array()) {
        JsonFile::setAside(path, "it holds no \"watched\" list");
        return {};
    }
    std::vector<WatchedApp> watched;
    std::size_t dropped = 0;
    std::string firstDropped;
    std::size_t position = 0;
    for (const auto& element : *list) {
        // Counted from 1 and before any skip, so the number in a log line is the element's place
        // in the file.
        ++position;
        auto app = WatchedApp::fromJson(element);
        if (!app) {
            Log::write(path + ": watched app " + std::to_string(position)
                       + " skipped: it needs the strings \"bundleID\" and \"name\"");
            continue;
        }
        // Only the test trims; an identifier with spaces around it is stored with them.
        if (Utf8::trimmedWhitespace(app->bundleID).empty()) {
            Log::write(path + ": watched app " + std::to_string(position)
                       + " skipped: its \"bundleID\" is empty or blank");
            continue;
        }
        // Tested after the validity checks, so bad elements take no place under the cap. Three
        // valid apps too many give one log line with the count 3 and the first one's identifier,
        // not three lines.
        if (watched.size() == Bubble::kWatchCap) {
            if (dropped++ == 0)
                firstDropped = app->bundleID;
            continue;
        }
        watched.push_back(std::move(*app));
    }
    if (dropped > 0)
        Log::write(path + ": only the first " + std::to_string(Bubble::kWatchCap) + " watched apps are kept; "
                   + std::to_string(dropped) + " dropped, from " + firstDropped + " on");
    return watched;
}

Result<void, AtomicFile::Failure> save(const std::vector<WatchedApp>& watched, const std::string& path)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& app : watched)
        list.push_back(app.toJson());
    // nlohmann::json keeps object keys sorted. A name that is not UTF-8 (read from
    // elsewhere) is written with U+FFFD rather than losing the whole list.
    return JsonFile::save(nlohmann::json { { "watched", std::move(list) } }, path, "the watched apps");
}

} // namespace WatchFile
