#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One value of a property list or of a decoded keyed archive: a dictionary, an
// array, a string, a number (integer, real or boolean), data, a date, a URL or
// a keyed archive's object reference (UID). A plain tree that owns its children;
// built by PropertyList::read and KeyedArchive::decode, read by the notification
// record rules.
//
// Strings are valid UTF-8 (repaired when read); data holds raw bytes in `text()`.
class PropertyValue final {
public:
    enum class Type { dictionary, array, string, integer, real, boolean, data, date, url, uid };

    [[nodiscard]] static PropertyValue string(std::string text);
    [[nodiscard]] static PropertyValue integer(std::int64_t value);
    [[nodiscard]] static PropertyValue real(double value);
    [[nodiscard]] static PropertyValue boolean(bool value);
    [[nodiscard]] static PropertyValue data(std::string bytes);
    // Seconds since 2001-01-01 00:00:00 UTC.
    [[nodiscard]] static PropertyValue date(double sinceReference);
    [[nodiscard]] static PropertyValue url(std::string text);
    [[nodiscard]] static PropertyValue uid(std::uint64_t index);
    [[nodiscard]] static PropertyValue array(std::vector<PropertyValue> items);
    // An empty dictionary; fill it with insert(). `stringKeys` false marks a
    // dictionary of an archive whose keys were not all strings (the keys then
    // hold a stand-in text and the dictionary is no string-keyed map).
    [[nodiscard]] static PropertyValue dictionary(bool stringKeys = true);

    [[nodiscard]] Type type() const { return m_type; }
    [[nodiscard]] bool isDictionary() const { return m_type == Type::dictionary; }
    [[nodiscard]] bool hasStringKeys() const { return m_type == Type::dictionary && m_stringKeys; }
    [[nodiscard]] bool isNumber() const
    {
        return m_type == Type::integer || m_type == Type::real || m_type == Type::boolean;
    }

    // String text, data bytes or URL text; empty for other types.
    [[nodiscard]] const std::string& text() const { return m_text; }
    [[nodiscard]] std::int64_t integerValue() const { return m_integer; }
    // Reals and dates; integers and booleans converted.
    [[nodiscard]] double realValue() const;
    [[nodiscard]] std::uint64_t uidValue() const { return static_cast<std::uint64_t>(m_integer); }

    // Array items, or dictionary values in key order.
    [[nodiscard]] const std::vector<PropertyValue>& items() const { return m_items; }
    // Dictionary keys, sorted ascending by bytes, parallel to items().
    [[nodiscard]] const std::vector<std::string>& keys() const { return m_keys; }
    // The dictionary's value for `key`; null when absent or not a dictionary.
    [[nodiscard]] const PropertyValue* find(std::string_view key) const;
    // Adds or replaces one dictionary entry, keeping the keys sorted.
    void insert(std::string key, PropertyValue value);

    // The standard decimal text of a number: integers as they are, booleans as
    // 1 and 0, reals in their shortest round-trip form ("0.5", "3", "1e+300").
    [[nodiscard]] std::string numberText() const;
    // A short name of the value's type for diagnostics ("Array", "UID", ...).
    [[nodiscard]] std::string typeName() const;

    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;

private:
    explicit PropertyValue(Type type) : m_type(type) {}

    Type m_type;
    bool m_stringKeys = true;
    std::string m_text;
    std::int64_t m_integer = 0;
    double m_real = 0;
    std::vector<std::string> m_keys;
    std::vector<PropertyValue> m_items;
};
