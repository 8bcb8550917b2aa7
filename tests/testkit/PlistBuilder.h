#pragma once

// Builds property lists and keyed archives in tests with libplist, so fixtures
// are written as a few readable lines instead of binary blobs.

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace PlistBuilder {

inline plist_t str(const std::string& s) { return plist_new_string(s.c_str()); }
inline plist_t integer(std::int64_t v) { return plist_new_uint(static_cast<std::uint64_t>(v)); }
inline plist_t real(double v) { return plist_new_real(v); }
inline plist_t boolean(bool v) { return plist_new_bool(v ? 1 : 0); }
inline plist_t data(const std::string& bytes) { return plist_new_data(bytes.data(), bytes.size()); }
inline plist_t uid(std::uint64_t v) { return plist_new_uid(v); }

inline plist_t dict(std::initializer_list<std::pair<std::string, plist_t>> entries)
{
    plist_t d = plist_new_dict();
    for (const auto& [key, value] : entries)
        plist_dict_set_item(d, key.c_str(), value);
    return d;
}

inline plist_t array(std::initializer_list<plist_t> items)
{
    plist_t a = plist_new_array();
    for (plist_t item : items)
        plist_array_append_item(a, item);
    return a;
}

// The node written by `write` (plist_to_bin or plist_to_xml); frees the node.
template <typename Write>
std::string serialised(plist_t node, Write write)
{
    char* bytes = nullptr;
    std::uint32_t length = 0;
    write(node, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(node);
    return out;
}

// Serialise and free the node.
inline std::string binary(plist_t node) { return serialised(node, plist_to_bin); }
inline std::string xml(plist_t node) { return serialised(node, plist_to_xml); }

// The few fields of a record's property list that the reader uses.
struct Record {
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> subtitle = std::nullopt;
    std::optional<std::string> body = std::nullopt;
    std::optional<std::string> uuidData = std::nullopt;   // "uuid" as data
    std::optional<std::string> uuidString = std::nullopt; // "uuid" as a string
    std::optional<double> date = std::nullopt;            // top-level "date", seconds since 2001
    std::optional<std::string> usda = std::nullopt;       // user data bytes
};

inline std::string record(const Record& r)
{
    plist_t req = plist_new_dict();
    if (r.title)
        plist_dict_set_item(req, "titl", str(*r.title));
    if (r.subtitle)
        plist_dict_set_item(req, "subt", str(*r.subtitle));
    if (r.body)
        plist_dict_set_item(req, "body", str(*r.body));
    if (r.usda)
        plist_dict_set_item(req, "usda", data(*r.usda));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "req", req);
    plist_dict_set_item(top, "app", str("ignored"));
    if (r.uuidData)
        plist_dict_set_item(top, "uuid", data(*r.uuidData));
    if (r.uuidString)
        plist_dict_set_item(top, "uuid", str(*r.uuidString));
    if (r.date)
        plist_dict_set_item(top, "date", real(*r.date));
    return binary(top);
}

// A keyed archive written object by object, the way the platform's archiver
// lays it out: "$objects" starts with "$null", classes are shared objects,
// containers refer to their members by UID.
class Archive {
public:
    Archive() { m_objects.push_back(str("$null")); }
    ~Archive()
    {
        for (plist_t o : m_objects)
            plist_free(o);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    static constexpr std::uint64_t kNull = 0;

    // Any raw object (inline strings, numbers, data).
    std::uint64_t add(plist_t object)
    {
        m_objects.push_back(object);
        return m_objects.size() - 1;
    }
    std::uint64_t string(const std::string& s) { return add(str(s)); }
    std::uint64_t number(std::int64_t v) { return add(integer(v)); }

    std::uint64_t classNamed(const std::string& name, std::vector<std::string> chain = {})
    {
        if (auto it = m_classes.find(name); it != m_classes.end())
            return it->second;
        plist_t classes = plist_new_array();
        plist_array_append_item(classes, str(name));
        for (const auto& c : chain)
            plist_array_append_item(classes, str(c));
        plist_array_append_item(classes, str("NSObject"));
        const auto id = add(dict({{"$classname", str(name)}, {"$classes", classes}}));
        m_classes[name] = id;
        return id;
    }

    // An instance of `className` with the given fields; the "$class" entry is added.
    std::uint64_t instance(const std::string& className, std::initializer_list<std::pair<std::string, plist_t>> fields)
    {
        plist_t d = dict(fields);
        plist_dict_set_item(d, "$class", uid(classNamed(className)));
        return add(d);
    }

    std::uint64_t dictionary(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& entries,
                             const std::string& className = "NSDictionary")
    {
        plist_t keys = plist_new_array();
        plist_t values = plist_new_array();
        for (const auto& [k, v] : entries) {
            plist_array_append_item(keys, uid(k));
            plist_array_append_item(values, uid(v));
        }
        return instance(className, {{"NS.keys", keys}, {"NS.objects", values}});
    }

    std::uint64_t array(const std::vector<std::uint64_t>& items, const std::string& className = "NSArray")
    {
        plist_t objects = plist_new_array();
        for (const auto i : items)
            plist_array_append_item(objects, uid(i));
        return instance(className, {{"NS.objects", objects}});
    }

    // Reserves a slot to fill later, for cycles.
    std::uint64_t reserve() { return add(str("placeholder")); }
    void fill(std::uint64_t slot, plist_t object)
    {
        plist_free(m_objects[slot]);
        m_objects[slot] = object;
    }

    // The archive's bytes with `root` as its root object.
    std::string bytes(std::uint64_t root, bool asXml = false) const
    {
        plist_t objects = plist_new_array();
        for (plist_t o : m_objects)
            plist_array_append_item(objects, plist_copy(o));
        plist_t top = dict({{"$archiver", str("NSKeyedArchiver")},
                            {"$version", integer(100000)},
                            {"$objects", objects},
                            {"$top", dict({{"root", uid(root)}})}});
        return asXml ? xml(top) : binary(top);
    }

private:
    std::vector<plist_t> m_objects;
    std::map<std::string, std::uint64_t> m_classes;
};

// A user-data archive of a flat dictionary of strings.
inline std::string archivedStrings(const std::vector<std::pair<std::string, std::string>>& entries)
{
    Archive a;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> refs;
    for (const auto& [k, v] : entries)
        refs.emplace_back(a.string(k), a.string(v));
    return a.bytes(a.dictionary(refs));
}

} // namespace PlistBuilder
