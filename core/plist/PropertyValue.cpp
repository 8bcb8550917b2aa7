/*
 * Builds tagged values and reads them back. Each factory sets the type and one payload, and
 * several types share a member: strings, data and URLs use the text, integers, booleans and UIDs
 * the integer, reals and dates the double. A dictionary is two parallel vectors, sorted keys and
 * their values, and both lookup and insertion rely on that order for their binary search.
 */
#include "core/plist/PropertyValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>

PropertyValue PropertyValue::string(std::string text)
{
    PropertyValue v(Type::string);
    v.m_text = std::move(text);
    return v;
}

PropertyValue PropertyValue::integer(std::int64_t value)
{
    PropertyValue v(Type::integer);
    v.m_integer = value;
    return v;
}

PropertyValue PropertyValue::real(double value)
{
    PropertyValue v(Type::real);
    v.m_real = value;
    return v;
}

PropertyValue PropertyValue::boolean(bool value)
{
    PropertyValue v(Type::boolean);
    v.m_integer = value ? 1 : 0;
    return v;
}

PropertyValue PropertyValue::data(std::string bytes)
{
    PropertyValue v(Type::data);
    v.m_text = std::move(bytes);
    return v;
}

PropertyValue PropertyValue::date(double sinceReference)
{
    PropertyValue v(Type::date);
    v.m_real = sinceReference;
    return v;
}

PropertyValue PropertyValue::url(std::string text)
{
    PropertyValue v(Type::url);
    v.m_text = std::move(text);
    return v;
}

PropertyValue PropertyValue::uid(std::uint64_t index)
{
    PropertyValue v(Type::uid);
    // An index above the signed maximum turns negative here, and uidValue() casts it back
    // unchanged: 2^64-1 is held as -1.
    v.m_integer = static_cast<std::int64_t>(index);
    return v;
}

PropertyValue PropertyValue::array(std::vector<PropertyValue> items)
{
    PropertyValue v(Type::array);
    v.m_items = std::move(items);
    return v;
}

PropertyValue PropertyValue::dictionary(bool stringKeys)
{
    PropertyValue v(Type::dictionary);
    v.m_stringKeys = stringKeys;
    return v;
}

double PropertyValue::realValue() const
{
    switch (m_type) {
    case Type::real:
    case Type::date:
        return m_real;
    case Type::integer:
    case Type::boolean:
        return static_cast<double>(m_integer);
    // A UID lands here too and gives 0, although its index sits in m_integer.
    default:
        return 0;
    }
}

const PropertyValue* PropertyValue::find(std::string_view key) const
{
    if (m_type != Type::dictionary)
        return nullptr;
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
    // The search yields the first key not less than the wanted one, so a miss can point at a
    // neighbour: with keys "a" and "c", looking for "b" stops at "c".
    if (it == m_keys.end() || *it != key)
        return nullptr;
    return &m_items[static_cast<std::size_t>(it - m_keys.begin())];
}

void PropertyValue::insert(std::string key, PropertyValue value)
{
    if (m_type != Type::dictionary)
        return;
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
    // Taken as a number before the insertion below invalidates the iterator. Adding "b" to "a" and
    // "c" gives 1, the place for both key and value.
    const auto index = it - m_keys.begin();
    // A key already present keeps its place and the later value wins.
    if (it != m_keys.end() && *it == key) {
        m_items[static_cast<std::size_t>(index)] = std::move(value);
        return;
    }
    m_keys.insert(it, std::move(key));
    m_items.insert(m_items.begin() + index, std::move(value));
}

std::string PropertyValue::numberText() const
{
    switch (m_type) {
    case Type::integer:
    case Type::boolean:
        return std::to_string(m_integer);
    case Type::real: {
        // Handled before to_chars so that a NaN reads the same whatever its sign bit.
        if (std::isnan(m_real))
            return "nan";
        if (std::isinf(m_real))
            return m_real > 0 ? "inf" : "-inf";
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, m_real);
        // to_chars writes no terminating zero, so the end pointer sets the length.
        return std::string(buffer, result.ptr);
    }
    default:
        return {};
    }
}

std::string PropertyValue::typeName() const
{
    switch (m_type) {
    case Type::dictionary: return "Dictionary";
    case Type::array: return "Array";
    case Type::string: return "String";
    case Type::integer:
    case Type::real:
    case Type::boolean: return "Number";
    case Type::data: return "Data";
    case Type::date: return "Date";
    case Type::url: return "URL";
    case Type::uid: return "UID";
    }
    return "Unknown";
}
