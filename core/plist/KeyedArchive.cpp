/*
 * Turns the flat object table of a keyed archive into one nested PropertyValue tree. Both decode
 * entry points end in a Decoder, which starts at the root reference and follows UIDs depth first:
 * object() guards each step, decodeStored() passes plain values through, and decodeInstance()
 * picks a decoder by class name, which calls back into object() for its members. The depth travels
 * as an argument, while the marks for open objects and the running total are shared by the whole
 * walk. A failure in a member empties its parent's result too, so callers get a full tree or
 * nothing.
 */
#include "core/plist/KeyedArchive.h"

#include "core/plist/PropertyList.h"
#include "core/support/Utf8.h"

#include <array>
#include <vector>

namespace {

constexpr std::string_view kNull = "$null";

enum class ObjectClass { dictionary, array, string, data, date, url, other };

// Matches the exact class name only, so a subclass stored under its own name ends as `other` and
// is refused. Mutable and immutable names share one kind, so mutability is not kept.
ObjectClass classNamed(std::string_view name)
{
    struct Entry {
        std::string_view name;
        ObjectClass objectClass;
    };
    // Keep the size equal to the number of rows. A larger size would still compile and leave rows
    // with an empty name and the first enumerator, dictionary.
    static constexpr std::array<Entry, 10> kAllowed{{
        {"NSDictionary", ObjectClass::dictionary},
        {"NSMutableDictionary", ObjectClass::dictionary},
        {"NSArray", ObjectClass::array},
        {"NSMutableArray", ObjectClass::array},
        {"NSString", ObjectClass::string},
        {"NSMutableString", ObjectClass::string},
        {"NSData", ObjectClass::data},
        {"NSMutableData", ObjectClass::data},
        {"NSDate", ObjectClass::date},
        {"NSURL", ObjectClass::url},
    }};
    // Numbers are stored inline in "$objects", never as instances.
    for (const auto& e : kAllowed)
        if (e.name == name)
            return e.objectClass;
    return ObjectClass::other;
}

class Decoder final {
public:
    explicit Decoder(const std::vector<PropertyValue>& objects)
        : m_objects(objects), m_visiting(objects.size(), 0)
    {
    }

    // The object a UID value refers to; nothing on failure, and nothing with
    // `isNull` set for the null object.
    std::optional<PropertyValue> object(const PropertyValue& reference, int depth, bool& isNull)
    {
        // Reset first, so that after any return a true flag can only mean the null object and not
        // a failure.
        isNull = false;
        if (reference.type() != PropertyValue::Type::uid || depth > KeyedArchive::kMaxDepth)
            return std::nullopt;
        const std::uint64_t index = reference.uidValue();
        if (index >= m_objects.size())
            return std::nullopt; // dangling
        const PropertyValue& stored = m_objects[static_cast<std::size_t>(index)];
        // Tested before the counter and the cycle mark, so null references use up none of the
        // object budget. The match is on the text, at whatever index it stands.
        if (stored.type() == PropertyValue::Type::string && stored.text() == kNull) {
            isNull = true;
            return std::nullopt;
        }
        // Counts uses, not distinct objects, because a shared object is decoded again at each
        // reference. Seventeen levels of arrays that each name the next level twice need 1 + 2 + 4
        // + ... = 131,071 decodes and are stopped here, though the table holds only a few entries.
        if (++m_decoded > KeyedArchive::kMaxObjects)
            return std::nullopt;
        auto& visiting = m_visiting[static_cast<std::size_t>(index)];
        if (visiting)
            return std::nullopt; // a cycle
        // Set only while this object is being decoded and cleared on success and failure alike.
        // Two siblings may therefore share an object, while an object that reaches itself is
        // caught.
        visiting = 1;
        auto result = decodeStored(stored, depth);
        visiting = 0;
        return result;
    }

    // For places where null is not allowed: the null flag is dropped, so a null, a missing
    // reference and a failed decode all come back as nothing.
    std::optional<PropertyValue> required(const PropertyValue* reference, int depth)
    {
        if (!reference)
            return std::nullopt;
        bool isNull = false;
        return object(*reference, depth, isNull);
    }

private:
    std::optional<PropertyValue> decodeStored(const PropertyValue& stored, int depth)
    {
        switch (stored.type()) {
        case PropertyValue::Type::string:
        case PropertyValue::Type::integer:
        case PropertyValue::Type::real:
        case PropertyValue::Type::boolean:
        case PropertyValue::Type::data:
        case PropertyValue::Type::date:
            return stored;
        case PropertyValue::Type::dictionary:
            return decodeInstance(stored, depth);
        // An array or a UID standing directly in the table is refused; collections are accepted
        // only as instances with a class.
        default:
            return std::nullopt;
        }
    }

    std::optional<PropertyValue> decodeInstance(const PropertyValue& instance, int depth)
    {
        const PropertyValue* classRef = instance.find("$class");
        if (!classRef || classRef->type() != PropertyValue::Type::uid || classRef->uidValue() >= m_objects.size())
            return std::nullopt;
        // The class entry is read straight from the table rather than through object(), so it
        // costs neither depth nor budget.
        const PropertyValue& classInfo = m_objects[static_cast<std::size_t>(classRef->uidValue())];
        const PropertyValue* name = classInfo.find("$classname");
        if (!name || name->type() != PropertyValue::Type::string)
            return std::nullopt;

        switch (classNamed(name->text())) {
        case ObjectClass::dictionary:
            return decodeDictionary(instance, depth);
        case ObjectClass::array:
            return decodeArray(instance, depth);
        case ObjectClass::string:
            return decodeString(instance, depth);
        case ObjectClass::data:
            return decodeData(instance, depth);
        case ObjectClass::date: {
            const PropertyValue* time = instance.find("NS.time");
            if (!time || !time->isNumber())
                return std::nullopt;
            return PropertyValue::date(time->realValue());
        }
        case ObjectClass::url:
            return decodeUrl(instance, depth);
        case ObjectClass::other:
            return std::nullopt;
        }
        return std::nullopt;
    }

    // The UIDs of a collection's members; null when missing or not an array.
    static const std::vector<PropertyValue>* references(const PropertyValue& instance, std::string_view key)
    {
        const PropertyValue* list = instance.find(key);
        if (!list || list->type() != PropertyValue::Type::array)
            return nullptr;
        return &list->items();
    }

    std::optional<PropertyValue> decodeArray(const PropertyValue& instance, int depth)
    {
        const auto* refs = references(instance, "NS.objects");
        // Checked before the reserve below, so an oversized list is turned away without allocating
        // for it.
        if (!refs || refs->size() > KeyedArchive::kMaxObjects)
            return std::nullopt;
        std::vector<PropertyValue> items;
        items.reserve(refs->size());
        for (const auto& ref : *refs) {
            auto item = required(&ref, depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
        return PropertyValue::array(std::move(items));
    }

    // Pairs keys and values by position. Each key and each value is a separate decode, so a root
    // dictionary of 50,000 entries needs at least 100,001 and exceeds the budget.
    std::optional<PropertyValue> decodeDictionary(const PropertyValue& instance, int depth)
    {
        const auto* keys = references(instance, "NS.keys");
        const auto* values = references(instance, "NS.objects");
        if (!keys || !values || keys->size() != values->size() || keys->size() > KeyedArchive::kMaxObjects)
            return std::nullopt;
        std::vector<std::pair<std::string, PropertyValue>> entries;
        entries.reserve(keys->size());
        bool stringKeys = true;
        for (std::size_t i = 0; i < keys->size(); ++i) {
            auto key = required(&(*keys)[i], depth + 1);
            auto value = required(&(*values)[i], depth + 1);
            if (!key || !value)
                return std::nullopt;
            if (key->type() == PropertyValue::Type::string) {
                entries.emplace_back(key->text(), std::move(*value));
            } else {
                stringKeys = false;
                // A key that is not a string is replaced by its type name and position, such as
                // the type name followed by "#2" for the third entry, which keeps such keys apart
                // from each other.
                entries.emplace_back(key->typeName() + "#" + std::to_string(i), std::move(*value));
            }
        }
        // Built only now because a single non-string key changes the flag for the whole
        // dictionary, and that is known only after the loop.
        auto dict = PropertyValue::dictionary(stringKeys);
        for (auto& [key, value] : entries)
            dict.insert(std::move(key), std::move(value));
        return dict;
    }

    std::optional<PropertyValue> decodeString(const PropertyValue& instance, int depth)
    {
        // The text may be inline or behind a UID. Once "NS.string" is present it decides the
        // result: if it is unusable, "NS.bytes" is not tried.
        if (const PropertyValue* text = instance.find("NS.string")) {
            if (text->type() == PropertyValue::Type::string)
                return *text;
            auto resolved = required(text, depth + 1);
            if (resolved && resolved->type() == PropertyValue::Type::string)
                return resolved;
            return std::nullopt;
        }
        if (const PropertyValue* bytes = instance.find("NS.bytes"); bytes && bytes->type() == PropertyValue::Type::data)
            return PropertyValue::string(Utf8::repaired(bytes->text()));
        return std::nullopt;
    }

    std::optional<PropertyValue> decodeData(const PropertyValue& instance, int depth)
    {
        const PropertyValue* bytes = instance.find("NS.data");
        if (!bytes)
            return std::nullopt;
        if (bytes->type() == PropertyValue::Type::data)
            return *bytes;
        // Reached when the bytes are not inline; required() then fails for anything but a UID.
        auto resolved = required(bytes, depth + 1);
        if (resolved && resolved->type() == PropertyValue::Type::data)
            return resolved;
        return std::nullopt;
    }

    std::optional<PropertyValue> decodeUrl(const PropertyValue& instance, int depth)
    {
        const PropertyValue* relativeRef = instance.find("NS.relative");
        if (!relativeRef)
            return std::nullopt;
        auto relative = required(relativeRef, depth + 1);
        if (!relative || relative->type() != PropertyValue::Type::string)
            return std::nullopt;
        std::string text = relative->text();
        if (const PropertyValue* baseRef = instance.find("NS.base")) {
            bool isNull = false;
            // Calls object() instead of required() because a null base is legal and means the URL
            // stands alone, while any other failure must reject it. Both return nothing, so only
            // the flag tells them apart.
            auto base = object(*baseRef, depth + 1, isNull);
            if (!isNull) {
                if (!base || base->type() != PropertyValue::Type::url)
                    return std::nullopt;
                // Kept as "relative -- base", the way the platform describes such a URL;
                // only the kind of the value is ever used.
                text += " -- " + base->text();
            }
        }
        return PropertyValue::url(std::move(text));
    }

    // Borrowed from the archive, which must outlive the decoder.
    const std::vector<PropertyValue>& m_objects;
    // One mark per table entry. The vector is never resized, so the reference object() holds
    // across its recursion stays valid; vector<bool> would not offer such a reference.
    std::vector<char> m_visiting;
    // Only grows during a walk, so each decode needs a fresh Decoder.
    std::size_t m_decoded = 0;
};

} // namespace

namespace KeyedArchive {

std::optional<PropertyValue> decode(std::string_view bytes)
{
    const auto archive = PropertyList::read(bytes);
    if (!archive)
        return std::nullopt;
    return decode(*archive);
}

std::optional<PropertyValue> decode(const PropertyValue& archive)
{
    const PropertyValue* archiver = archive.find("$archiver");
    const PropertyValue* objects = archive.find("$objects");
    const PropertyValue* top = archive.find("$top");
    if (!archiver || archiver->type() != PropertyValue::Type::string || archiver->text() != "NSKeyedArchiver")
        return std::nullopt;
    if (!objects || objects->type() != PropertyValue::Type::array || !top || !top->isDictionary())
        return std::nullopt;
    // Only the entry named "root" is looked up; an archive whose top object has another name
    // yields nothing.
    const PropertyValue* root = top->find("root");
    if (!root)
        return std::nullopt;
    Decoder decoder(objects->items());
    bool isNull = false;
    // The root counts as level 1, so values at level 64 still decode and level 65 fails. The flag
    // is not passed on, which makes a null root look the same as a failure.
    return decoder.object(*root, 1, isNull);
}

} // namespace KeyedArchive
