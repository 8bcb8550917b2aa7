// The diagnostic descriptions of NotificationDatabase. They show key names,
// value kinds and letter shapes; no title, subtitle or body text ever reaches
// them, so they are safe to log.

#include "core/notifications/NotificationDatabase.h"

#include "core/plist/KeyedArchive.h"
#include "core/plist/PropertyList.h"
#include "core/support/StringLiteral.h"
#include "core/support/Utf8.h"

#include <utf8proc.h>

#include <vector>

namespace {

// Counted in grapheme clusters, not bytes or code points. A text of exactly 64 is shown in full,
// while one of 70 gives 64 shapes, an ellipsis and "(70)".
constexpr std::size_t kShapeLength = 64;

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

// The top-level key list is the whole answer unless "req" is a dictionary, whose values are then
// described one by one. Bytes that do not parse still give a line, with their count.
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
        // The user data is serialized inside the record, so its bytes need a parse of their own. A
        // "usda" of another type falls to the branch below and shows just its kind.
        if (key == "usda" && value.type() == PropertyValue::Type::data)
            out += "usda: " + userDataShape(value.text());
        else
            out += key + ": " + kind(value, 2, key == "thre" || key == "iden");
    }
    return out + "]";
}

// Tries the archive before the plain property list, as userInfo does, so the log shows the form
// that userInfo would read.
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

// Each nested dictionary is described with depth one lower, which bounds the recursion: at depth 0
// a dictionary is just "dict". Arrays give their count and are not entered.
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
    // Each case above returns, so this serves only a value outside the enumerators. With no
    // default label, compilers can warn when a new enumerator lacks a case.
    return value.typeName();
}

std::string NotificationDatabase::shape(std::string_view text)
{
    // Repair comes first so that the split and the decoding below work on valid UTF-8 whatever the
    // bytes were. "Chat 42" becomes "Aaaa 99".
    const auto all = Utf8::graphemes(Utf8::repaired(text));
    std::string out;
    for (std::size_t i = 0; i < all.size() && i < kShapeLength; ++i) {
        // A cluster takes the shape of its first code point.
        switch (utf8proc_category(Utf8::decodeAt(all[i], 0).codepoint)) {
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
            out += all[i];
        }
    }
    if (all.size() > kShapeLength)
        out += "\u2026(" + std::to_string(all.size()) + ")";
    return out;
}
