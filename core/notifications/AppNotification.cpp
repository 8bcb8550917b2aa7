#include "notifications/AppNotification.h"

#include "widgets/JsonFields.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

bool isAscii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The canonical composition of a UTF-8 text; nothing when it is not UTF-8.
std::optional<std::string> composed(const std::string& text)
{
    utf8proc_uint8_t* out = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &out, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(out, &std::free);
    if (length < 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

// Equal as Unicode text: the same characters up to canonical equivalence
// ("é" written precomposed or as "e" and a combining accent).
bool canonicallyEqual(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    std::optional<std::string> ca = composed(a);
    std::optional<std::string> cb = composed(b);
    return ca && cb && *ca == *cb;
}

bool canonicallyEqual(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a || !b)
        return !a && !b;
    return canonicallyEqual(*a, *b);
}

std::map<std::string, std::string> composedMap(const std::map<std::string, std::string>& map)
{
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : map)
        out.emplace(composed(key).value_or(key), composed(value).value_or(value));
    return out;
}

bool canonicallyEqual(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    if (a.size() != b.size())
        return false;
    if (a == b)
        return true;
    return composedMap(a) == composedMap(b);
}

} // namespace

HUDWidget AppNotification::pinned() const
{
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
    if (when->is_number_integer())
        object["date"] = when->get<std::int64_t>();
    else
        object["date"] = date;
    object["info"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : info)
        object["info"][key] = value;
    if (link)
        object["link"] = *link;
    return object;
}

Decoded<AppNotification> AppNotification::fromJson(const nlohmann::json& object)
{
    using JsonFields::read;
    if (!object.is_object())
        return JsonFields::notAnObject("a notification", object);
    AppNotification notification;
    if (auto error = read(object, "id", notification.id))
        return *error;
    if (auto error = read(object, "app", notification.app))
        return *error;
    if (auto error = read(object, "appName", notification.appName))
        return *error;
    if (auto error = read(object, "title", notification.title))
        return *error;
    if (auto error = read(object, "subtitle", notification.subtitle))
        return *error;
    if (auto error = read(object, "body", notification.body))
        return *error;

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
        if (!value.is_string())
            return DecodeError{"\"info\" values must be strings; \"" + JsonFields::oneLine(key) + "\" is " +
                               (value.is_null() ? "null" : value.type_name())};
        notification.info.emplace(key, value.get_ref<const std::string&>());
    }

    if (auto error = read(object, "link", notification.link))
        return *error;
    return notification;
}

bool operator==(const AppNotification& a, const AppNotification& b)
{
    return canonicallyEqual(a.id, b.id) && canonicallyEqual(a.app, b.app) && canonicallyEqual(a.appName, b.appName) &&
           canonicallyEqual(a.title, b.title) && canonicallyEqual(a.subtitle, b.subtitle) &&
           canonicallyEqual(a.body, b.body) && a.date == b.date && canonicallyEqual(a.info, b.info) && a.link == b.link;
}
