/*
 * Converts one app to and from its JSON object, checking types before reading so that a malformed
 * element gives no value instead of an exception.
 */
#include "core/notifications/WatchedApp.h"

std::optional<WatchedApp> WatchedApp::fromJson(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto bundleID = object.find("bundleID");
    const auto name = object.find("name");
    // Both end() tests must precede is_string(), which dereferences the iterators. Empty strings
    // are accepted here.
    if (bundleID == object.end() || name == object.end() || !bundleID->is_string() || !name->is_string())
        return std::nullopt;
    return WatchedApp { bundleID->get<std::string>(), name->get<std::string>() };
}

nlohmann::json WatchedApp::toJson() const
{
    return nlohmann::json { { "bundleID", bundleID }, { "name", name } };
}
