#pragma once

#include "core/plist/PropertyValue.h"

#include <optional>
#include <string_view>

// Reading of property lists, binary ("bplist00") and XML, on top of libplist.
//
// Outside bytes are checked before libplist sees them: a binary list whose
// objects refer to each other in a cycle, nest deeper than kMaxDepth or would
// unfold into more than kMaxNodes values (shared references are copied when
// read) is refused, so no input makes the reader hang, run out of stack or
// memory. Never throws; thread-safe (no shared state).
namespace PropertyList {

inline constexpr int kMaxDepth = 100;
inline constexpr std::size_t kMaxNodes = 200'000;
inline constexpr std::size_t kMaxBytes = 32 * 1024 * 1024;

// The value of a binary or XML property list; nothing when the bytes are no
// property list, or one refused by the limits above.
[[nodiscard]] std::optional<PropertyValue> read(std::string_view bytes);

} // namespace PropertyList
