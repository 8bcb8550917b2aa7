#include "core/plist/PropertyList.h"

#include "core/support/Utf8.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";

// Walks the object graph of a binary property list without building it, and
// tells whether libplist may read it safely: every offset and reference inside
// the buffer, no cycle, bounded depth and a bounded number of values once
// shared references are unfolded.
class BinaryGuard final {
public:
    explicit BinaryGuard(std::string_view bytes) : m_bytes(bytes) {}

    [[nodiscard]] bool isSafe()
    {
        constexpr std::size_t kTrailer = 32;
        if (m_bytes.size() < kBinaryMagic.size() + kTrailer)
            return false;
        const std::size_t trailer = m_bytes.size() - kTrailer;
        m_offsetSize = byte(trailer + 6);
        m_refSize = byte(trailer + 7);
        const std::uint64_t count = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        const std::uint64_t table = bigEndian(trailer + 24, 8);
        if (!isIntSize(m_offsetSize) || !isIntSize(m_refSize))
            return false;
        if (count == 0 || top >= count || count > trailer)
            return false;
        if (table < kBinaryMagic.size() || table > trailer || (trailer - table) / m_offsetSize < count)
            return false;
        m_table = static_cast<std::size_t>(table);
        m_objectEnd = m_table;
        m_count = static_cast<std::size_t>(count);
        m_state.assign(m_count, State::unvisited);
        m_nodes.assign(m_count, 0);
        m_height.assign(m_count, 0);
        return visit(static_cast<std::size_t>(top), 1);
    }

private:
    enum class State : std::uint8_t { unvisited, visiting, done };

    static bool isIntSize(unsigned size) { return size == 1 || size == 2 || size == 4 || size == 8; }

    unsigned byte(std::size_t at) const { return static_cast<unsigned char>(m_bytes[at]); }

    std::uint64_t bigEndian(std::size_t at, std::size_t size) const
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < size; ++i)
            v = (v << 8) | byte(at + i);
        return v;
    }

    // The object's offset, or 0 when it lies outside the object area.
    std::size_t offsetOf(std::size_t object) const
    {
        const std::uint64_t offset = bigEndian(m_table + object * m_offsetSize, m_offsetSize);
        if (offset < kBinaryMagic.size() || offset >= m_objectEnd)
            return 0;
        return static_cast<std::size_t>(offset);
    }

    // Reads a container's length: the low nibble, or an integer object after
    // the marker when the nibble is 0xF. Moves `at` past it.
    bool length(unsigned nibble, std::size_t& at, std::uint64_t& out) const
    {
        if (nibble != 0xF) {
            out = nibble;
            return true;
        }
        if (at >= m_objectEnd)
            return false;
        const unsigned marker = byte(at);
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return false;
        const std::size_t size = std::size_t{1} << (marker & 0x0F);
        if (m_objectEnd - at - 1 < size)
            return false;
        out = bigEndian(at + 1, size);
        at += 1 + size;
        return true;
    }

    // A string that libplist accepts as a dictionary key: ASCII or UTF-16
    // without a NUL (libplist aborts on a key whose length is not its strlen).
    bool isKeyString(std::size_t object) const
    {
        std::size_t at = offsetOf(object);
        if (at == 0)
            return false;
        const unsigned marker = byte(at);
        const unsigned high = marker >> 4;
        if (high != 0x5 && high != 0x6)
            return false;
        ++at;
        std::uint64_t count = 0;
        if (!length(marker & 0x0F, at, count))
            return false;
        const std::size_t unit = high == 0x6 ? 2 : 1;
        if (count > (m_objectEnd - at) / unit)
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t p = at + i * unit;
            if (byte(p) == 0 && (unit == 1 || byte(p + 1) == 0))
                return false;
        }
        return true;
    }

    bool visit(std::size_t object, int depth)
    {
        if (depth > PropertyList::kMaxDepth)
            return false;
        if (m_state[object] == State::done)
            return depth + m_height[object] - 1 <= PropertyList::kMaxDepth;
        if (m_state[object] == State::visiting)
            return false; // a cycle
        m_state[object] = State::visiting;

        std::size_t at = offsetOf(object);
        if (at == 0)
            return false;
        const unsigned marker = byte(at);
        const unsigned high = marker >> 4;
        ++at;
        std::uint64_t refs = 0;
        if (high == 0xA || high == 0xB || high == 0xC || high == 0xD) {
            std::uint64_t n = 0;
            if (!length(marker & 0x0F, at, n))
                return false;
            refs = high == 0xD ? n * 2 : n;
            if (n > m_objectEnd || refs > (m_objectEnd - at) / m_refSize)
                return false;
        }

        std::size_t nodes = 1;
        int height = 1;
        const std::uint64_t keys = high == 0xD ? refs / 2 : 0;
        for (std::uint64_t i = 0; i < refs; ++i) {
            const std::uint64_t child = bigEndian(at + static_cast<std::size_t>(i) * m_refSize, m_refSize);
            if (child >= m_count || !visit(static_cast<std::size_t>(child), depth + 1))
                return false;
            // libplist aborts on a dictionary key that is not a plain string.
            if (i < keys && !isKeyString(static_cast<std::size_t>(child)))
                return false;
            nodes += m_nodes[static_cast<std::size_t>(child)];
            height = std::max(height, 1 + m_height[static_cast<std::size_t>(child)]);
            if (nodes > PropertyList::kMaxNodes)
                return false;
        }
        m_nodes[object] = nodes;
        m_height[object] = height;
        m_state[object] = State::done;
        return true;
    }

    std::string_view m_bytes;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    std::size_t m_table = 0;
    std::size_t m_objectEnd = 0;
    std::size_t m_count = 0;
    std::vector<State> m_state;
    std::vector<std::size_t> m_nodes;
    std::vector<int> m_height;
};

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// XML lists write a keyed archive's references as one-entry dictionaries
// {"CF$UID": n}; the platform's reader turns them into UIDs, and so do we.
enum class Format { binary, xml };

std::optional<PropertyValue> convert(plist_t node, int depth, Format format);

// Owns what libplist hands out with malloc: dictionary keys and iterators.
struct MallocFree {
    void operator()(void* p) const { std::free(p); }
};
using MallocPtr = std::unique_ptr<char, MallocFree>;
using IteratorPtr = std::unique_ptr<void, MallocFree>;

// Every item converted, in order; nothing when one of them cannot be.
std::optional<PropertyValue> convertArray(plist_t node, int depth, Format format)
{
    std::vector<PropertyValue> items;
    const std::uint32_t n = plist_array_get_size(node);
    items.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        auto item = convert(plist_array_get_item(node, i), depth + 1, format);
        if (!item)
            return std::nullopt;
        items.push_back(std::move(*item));
    }
    return PropertyValue::array(std::move(items));
}

// Every entry converted, keys repaired to UTF-8; nothing when a value cannot be. In
// an XML list a lone {"CF$UID": n >= 0} is the reference n.
std::optional<PropertyValue> convertDictionary(plist_t node, int depth, Format format)
{
    auto dict = PropertyValue::dictionary();
    plist_dict_iter rawIterator = nullptr;
    plist_dict_new_iter(node, &rawIterator);
    const IteratorPtr iterator(rawIterator);
    for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator.get(), &rawKey, &value);
        const MallocPtr key(rawKey);
        if (!key || !value)
            break;
        auto converted = convert(value, depth + 1, format);
        if (!converted)
            return std::nullopt;
        dict.insert(Utf8::repaired(key.get()), std::move(*converted));
    }
    if (format == Format::xml && dict.keys().size() == 1 && dict.keys().front() == "CF$UID"
        && dict.items().front().type() == PropertyValue::Type::integer && dict.items().front().integerValue() >= 0)
        return PropertyValue::uid(static_cast<std::uint64_t>(dict.items().front().integerValue()));
    return dict;
}

std::optional<PropertyValue> convert(plist_t node, int depth, Format format)
{
    if (!node || depth > PropertyList::kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return PropertyValue::boolean(v != 0);
    }
    case PLIST_UINT: {
        // Binary lists store signed 64-bit integers; libplist hands them over
        // as their two's complement.
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PropertyValue::integer(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PropertyValue::real(v);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return PropertyValue::string(Utf8::repaired(text ? std::string_view(text, length) : std::string_view{}));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return PropertyValue::data(bytes ? std::string(bytes, length) : std::string{});
    }
    case PLIST_DATE: {
        std::int32_t sec = 0;
        std::int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PropertyValue::date(static_cast<double>(sec) + static_cast<double>(usec) / 1e6);
    }
    case PLIST_UID: {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return PropertyValue::uid(v);
    }
    case PLIST_ARRAY:
        return convertArray(node, depth, format);
    case PLIST_DICT:
        return convertDictionary(node, depth, format);
    default:
        return std::nullopt;
    }
}

} // namespace

namespace PropertyList {

std::optional<PropertyValue> read(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > kMaxBytes)
        return std::nullopt;
    plist_t raw = nullptr;
    const Format format = bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic ? Format::binary : Format::xml;
    if (format == Format::binary) {
        if (!BinaryGuard(bytes).isSafe())
            return std::nullopt;
        plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    } else {
        plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    }
    const PlistPtr root(raw);
    if (!root)
        return std::nullopt;
    return convert(root.get(), 1, format);
}

} // namespace PropertyList
