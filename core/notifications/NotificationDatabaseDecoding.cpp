// The record rules of NotificationDatabase: a record's property list becomes
// an AppNotification with a stable id and the user data as its info map.

#include "core/notifications/NotificationDatabase.h"

#include "core/plist/KeyedArchive.h"
#include "core/plist/PropertyList.h"

#include <cmath>

namespace {

// The value of `key` in `dict` when it is a non-empty string.
std::optional<std::string> text(const PropertyValue& dict, std::string_view key)
{
    const PropertyValue* value = dict.find(key);
    if (!value || value->type() != PropertyValue::Type::string || value->text().empty())
        return std::nullopt;
    return value->text();
}

// Milliseconds since 2001 for an id, when they fit 64 bits.
std::optional<std::int64_t> milliseconds(double seconds)
{
    const double ms = std::trunc(seconds * 1000);
    if (!std::isfinite(ms) || ms >= 9.2e18 || ms <= -9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(ms);
}

} // namespace

std::optional<AppNotification> NotificationDatabase::decode(std::int64_t rec, const std::string& app,
                                                            std::string_view data, std::optional<double> delivered,
                                                            double now)
{
    const auto top = PropertyList::read(data);
    if (!top || !top->isDictionary())
        return std::nullopt;
    static const PropertyValue kEmpty = PropertyValue::dictionary();
    const PropertyValue* reqValue = top->find("req");
    const PropertyValue& req = reqValue && reqValue->isDictionary() ? *reqValue : kEmpty;

    auto title = text(req, "titl");
    auto subtitle = text(req, "subt");
    auto body = text(req, "body");
    if (!title && !subtitle && !body)
        return std::nullopt;

    std::optional<double> t = delivered;
    if (!t) {
        const PropertyValue* date = top->find("date");
        if (date && (date->type() == PropertyValue::Type::real || date->type() == PropertyValue::Type::integer))
            t = date->realValue();
    }

    AppNotification note;
    note.id = identity(rec, top->find("uuid"), t);
    note.app = app;
    note.title = std::move(title);
    note.subtitle = std::move(subtitle);
    note.body = std::move(body);
    note.date = t && std::isfinite(*t) ? kReferenceDate + *t : now;
    if (const PropertyValue* usda = req.find("usda"); usda && usda->type() == PropertyValue::Type::data)
        note.info = userInfo(usda->text());
    return note;
}

std::string NotificationDatabase::identity(std::int64_t rec, const PropertyValue* uuid,
                                           std::optional<double> delivered)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = "usernoted-";
    if (uuid && uuid->type() == PropertyValue::Type::data && !uuid->text().empty()) {
        for (const char c : uuid->text()) {
            const auto byte = static_cast<unsigned char>(c);
            id.push_back(kHex[byte >> 4]);
            id.push_back(kHex[byte & 0x0F]);
        }
        return id;
    }
    if (uuid && uuid->type() == PropertyValue::Type::string && !uuid->text().empty())
        return id + uuid->text();
    id += std::to_string(rec);
    // A delivery time beyond 64-bit milliseconds leaves the id at the record number.
    if (delivered)
        if (const auto ms = milliseconds(*delivered))
            id += "-" + std::to_string(*ms);
    return id;
}

std::map<std::string, std::string> NotificationDatabase::userInfo(std::string_view bytes)
{
    const auto plist = PropertyList::read(bytes);
    if (!plist)
        return {};
    // A keyed archive that yields something other than a string-keyed
    // dictionary is not read again as a plain property list.
    auto archived = KeyedArchive::decode(*plist);
    const PropertyValue& value = archived ? *archived : *plist;
    if (!value.hasStringKeys())
        return {};
    std::map<std::string, std::string> info;
    for (std::size_t i = 0; i < value.keys().size(); ++i) {
        const PropertyValue& entry = value.items()[i];
        if (entry.type() == PropertyValue::Type::string)
            info.emplace(value.keys()[i], entry.text());
        else if (entry.isNumber())
            info.emplace(value.keys()[i], entry.numberText());
    }
    return info;
}
