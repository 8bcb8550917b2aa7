#pragma once

#include "core/plist/PropertyValue.h"

#include <optional>
#include <string_view>

// Reading of keyed archives (the "NSKeyedArchiver" object graph stored in a
// property list: "$objects", "$top", UID references, "$class" entries naming
// each object's class) restricted to plain data: dictionaries, arrays,
// strings, numbers, data, dates and URLs, mutable variants included.
//
// Anything else fails as a whole: an object of another class, a reference
// outside "$objects", a reference cycle, a null inside a collection, keys and
// values of different counts, nesting deeper than kMaxDepth or more than
// kMaxObjects decoded values (shared objects count each time they are used).
// Never throws; thread-safe.
namespace KeyedArchive {

inline constexpr int kMaxDepth = 64;
inline constexpr std::size_t kMaxObjects = 100'000;

// The root object of the archive in `bytes` (binary or XML property list);
// nothing when the bytes hold no keyed archive, one that fails the rules above,
// or one whose root is the null object.
[[nodiscard]] std::optional<PropertyValue> decode(std::string_view bytes);

// The same, for a property list already read.
[[nodiscard]] std::optional<PropertyValue> decode(const PropertyValue& archive);

} // namespace KeyedArchive
