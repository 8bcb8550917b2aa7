#pragma once

#include <optional>
#include <string>
#include <string_view>

// Which links a posted notification may carry, whichever way it came (the socket's
// "notify" line or the system's store). Pure; any thread.
namespace LinkFilter {

// The link text of a posted notification when it parses as a URL (RFC 3986)
// whose scheme, in any case, is https, http, message, mailto, claude or tg,
// or a file URL whose path ends in ".eml" (any case); otherwise absent.
[[nodiscard]] std::optional<std::string> allowedLink(std::string_view text);

} // namespace LinkFilter
