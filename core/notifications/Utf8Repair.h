#pragma once

#include <string>
#include <string_view>

// Text from outside (the notification store, property lists) made valid UTF-8:
// each ill-formed sequence becomes one U+FFFD. Never throws.
namespace Utf8Repair {

[[nodiscard]] std::string repaired(std::string_view bytes);

} // namespace Utf8Repair
