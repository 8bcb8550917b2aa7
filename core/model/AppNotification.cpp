/*
 * Converts a notification to a status card and to and from JSON, and defines when two
 * notifications are equal. toJson and fromJson share the same key names, so a change to a key must
 * be made in both. Equality works on composed text, so the same visible string in different
 * Unicode forms still matches.
 */
#include "core/model/AppNotification.h"

#include "core/support/TextCompare.h"
#include "core/support/Utf8.h"
#include "core/model/JsonFields.h"

#include <cstdint>

namespace {

bool canonicallyEqual(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    // Two absent values are equal, but an absent value differs from an empty string.
    if (!a || !b)
        return !a && !b;
    return TextCompare::canonicalEqual(*a, *b);
}

std::map<std::string, std::string> composedMap(const std::map<std::string, std::string>& map)
{
    std::map<std::string, std::string> out;
    // Text that yields no composed form is kept as it is. If two keys compose to the same text,
    // emplace keeps the first in map order.
    for (const auto& [key, value] : map)
        out.emplace(Utf8::composed(key).value_or(key), Utf8::composed(value).value_or(value));
    return out;
}

bool canonicallyEqual(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    if (a.size() != b.size())
        return false;
    // Identical maps return here without the cost of composing both.
    if (a == b)
        return true;
    return composedMap(a) == composedMap(b);
}

} // namespace

HUDWidget AppNotification::pinned() const
{
    // With app name "Mail" and title "Hi" the heading is "Mail · Hi"; with only one of them it is
    // that one alone, without the separator, and with neither it is empty.
    std::string heading = appName.value_or("");
    if (title) {
        if (appName)
            heading += " \u00B7 ";
        heading += *title;
    }
    return HUDWidget{
        .id = "note-" + id,
        .kind = WidgetKind::status,
        .app = app,
        .title = std::move(heading),
        .detail = body ? body : subtitle,
        .symbol = "bell.fill",
        .tone = Tone::info,
    };
}

std::optional<nlohmann::ordered_json> AppNotification::toJson() const
{
    std::optional<nlohmann::json> when = JsonFields::number(date);
    if (!when)
        return std::nullopt;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = id;
    object["app"] = app;
    if (appName)
        object["appName"] = *appName;
    if (title)
        object["title"] = *title;
    if (subtitle)
        object["subtitle"] = *subtitle;
    if (body)
        object["body"] = *body;
    // When the helper gives an integer, the date is written as one, without a fractional part.
    if (when->is_number_integer())
        object["date"] = when->get<std::int64_t>();
    else
        object["date"] = date;
    // Written even when empty, because fromJson rejects an object without "info".
    object["info"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : info)
        object["info"][key] = value;
    if (link)
        object["link"] = *link;
    return object;
}

// Checks the fields one after another and returns the first error, so an object lacking both
// "date" and "info" reports "date". Keys that are not looked up here are ignored.
Decoded<AppNotification> AppNotification::fromJson(const nlohmann::json& object)
{
    using JsonFields::read;
    if (!object.is_object())
        return JsonFields::notAnObject("a notification", object);
    AppNotification notification;
    if (auto field = read(object, "id", notification.id); !field)
        return std::move(field).error();
    if (auto field = read(object, "app", notification.app); !field)
        return std::move(field).error();
    if (auto field = read(object, "appName", notification.appName); !field)
        return std::move(field).error();
    if (auto field = read(object, "title", notification.title); !field)
        return std::move(field).error();
    if (auto field = read(object, "subtitle", notification.subtitle); !field)
        return std::move(field).error();
    if (auto field = read(object, "body", notification.body); !field)
        return std::move(field).error();

    auto date = object.find("date");
    if (date == object.end())
        return JsonFields::missing("date");
    if (!date->is_number())
        return JsonFields::wrongType("date", "a number", *date);
    notification.date = date->get<double>();

    auto info = object.find("info");
    if (info == object.end())
        return JsonFields::missing("info");
    if (!info->is_object())
        return JsonFields::wrongType("info", "an object", *info);
    for (const auto& [key, value] : info->items()) {
        // One value that is not a string rejects the whole notification rather than being skipped.
        if (!value.is_string())
            return Error::invalidInput("\"info\" values must be strings; \"" + JsonFields::oneLine(key) + "\" is " +
                               (value.is_null() ? "null" : value.type_name()));
        notification.info.emplace(key, value.get_ref<const std::string&>());
    }

    if (auto field = read(object, "link", notification.link); !field)
        return std::move(field).error();
    return notification;
}

// The link is compared byte for byte, unlike the other text. A NaN date makes a notification
// unequal even to itself. Command::Notify's defaulted comparison relies on this operator.
bool operator==(const AppNotification& a, const AppNotification& b)
{
    return TextCompare::canonicalEqual(a.id, b.id) && TextCompare::canonicalEqual(a.app, b.app) &&
           canonicallyEqual(a.appName, b.appName) && canonicallyEqual(a.title, b.title) &&
           canonicallyEqual(a.subtitle, b.subtitle) && canonicallyEqual(a.body, b.body) && a.date == b.date &&
           canonicallyEqual(a.info, b.info) && a.link == b.link;
}
