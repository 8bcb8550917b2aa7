// The diagnostic descriptions of NotificationDatabase. They show key names,
// value kinds and letter shapes; no title, subtitle or body text ever reaches
// them, so they are safe to log.

#include "notifications/NotificationDatabase.h"

#include "notifications/KeyedArchive.h"
#include "notifications/PropertyList.h"
#include "notifications/StringLiteral.h"
#include "notifications/Utf8Repair.h"

#include <utf8proc.h>

#include <vector>

namespace {

constexpr std::size_t kShapeLength = 64;

// Each grapheme cluster of `text` (valid UTF-8) with its first code point.
struct Cluster {
    std::string_view text;
    utf8proc_int32_t first = 0;
};

std::vector<Cluster> clusters(std::string_view text)
{
    std::vector<Cluster> out;
    const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t first = 0;
    std::size_t start = 0;
    utf8proc_ssize_t i = 0;
    while (i < size) {
        utf8proc_int32_t codepoint = 0;
        utf8proc_ssize_t n = utf8proc_iterate(data + i, size - i, &codepoint);
        if (n <= 0) { // cannot happen for repaired text; step one byte to be safe
            n = 1;
            codepoint = 0xFFFD;
        }
        const auto at = static_cast<std::size_t>(i);
        if (previous < 0) {
            first = codepoint;
        } else if (utf8proc_grapheme_break_stateful(previous, codepoint, &state)) {
            out.push_back(Cluster{text.substr(start, at - start), first});
            start = at;
            first = codepoint;
        }
        previous = codepoint;
        i += n;
    }
    if (previous >= 0)
        out.push_back(Cluster{text.substr(start), first});
    return out;
}

std::string quotedList(const std::vector<std::string>& keys)
{
    std::string out = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += StringLiteral::quoted(keys[i]);
    }
    return out + "]";
}

} // namespace

std::string NotificationDatabase::structure(std::string_view bytes)
{
    const auto top = PropertyList::read(bytes);
    if (!top)
        return "not a property list (" + std::to_string(bytes.size()) + " bytes)";
    if (!top->isDictionary())
        return "property list, not a dictionary: " + top->typeName();
    std::string out = "top: " + quotedList(top->keys());
    const PropertyValue* req = top->find("req");
    if (!req || !req->isDictionary())
        return out;
    out += " req: [";
    for (std::size_t i = 0; i < req->keys().size(); ++i) {
        const std::string& key = req->keys()[i];
        const PropertyValue& value = req->items()[i];
        if (i > 0)
            out += ", ";
        if (key == "usda" && value.type() == PropertyValue::Type::data)
            out += "usda: " + userDataShape(value.text());
        else
            out += key + ": " + kind(value, 2, key == "thre" || key == "iden");
    }
    return out + "]";
}

std::string NotificationDatabase::userDataShape(std::string_view bytes)
{
    const auto plist = PropertyList::read(bytes);
    if (plist) {
        if (const auto archived = KeyedArchive::decode(*plist))
            return "archive " + kind(*archived, 3, true);
        return "plist " + kind(*plist, 3, true);
    }
    return "Data(" + std::to_string(bytes.size()) + " bytes, not a plist or archive)";
}

std::string NotificationDatabase::kind(const PropertyValue& value, int depth, bool showShape)
{
    switch (value.type()) {
    case PropertyValue::Type::dictionary: {
        if (!value.hasStringKeys())
            return value.typeName();
        if (depth < 1)
            return "dict";
        std::string out = "{";
        for (std::size_t i = 0; i < value.keys().size(); ++i) {
            if (i > 0)
                out += ", ";
            out += value.keys()[i] + ": " + kind(value.items()[i], depth - 1, showShape);
        }
        return out + "}";
    }
    case PropertyValue::Type::array:
        return "array(" + std::to_string(value.items().size()) + ")";
    case PropertyValue::Type::string:
        return showShape ? "String(" + shape(value.text()) + ")" : "String";
    case PropertyValue::Type::data:
        return "Data(" + std::to_string(value.text().size()) + ")";
    case PropertyValue::Type::date:
        return "Date";
    case PropertyValue::Type::integer:
    case PropertyValue::Type::real:
    case PropertyValue::Type::boolean:
        return "Number";
    case PropertyValue::Type::url:
        return "URL";
    case PropertyValue::Type::uid:
        return value.typeName();
    }
    return value.typeName();
}

std::string NotificationDatabase::shape(std::string_view text)
{
    const std::string valid = Utf8Repair::repaired(text);
    const auto all = clusters(valid);
    std::string out;
    for (std::size_t i = 0; i < all.size() && i < kShapeLength; ++i) {
        switch (utf8proc_category(all[i].first)) {
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            out += '9';
            break;
        case UTF8PROC_CATEGORY_LL:
            out += 'a';
            break;
        case UTF8PROC_CATEGORY_LU:
            out += 'A';
            break;
        default:
            out += all[i].text;
        }
    }
    if (all.size() > kShapeLength)
        out += "\u2026(" + std::to_string(all.size()) + ")";
    return out;
}
