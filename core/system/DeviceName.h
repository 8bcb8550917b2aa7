#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Names that come from devices (USB product strings, volume labels) made fit for
// a card: repaired to valid UTF-8, control characters turned into blanks, runs of
// blanks folded, trimmed, and cut at kMaxBytes on a character boundary with "…".
// Nothing when no visible character is left. Pure.
namespace DeviceName {

inline constexpr std::size_t kMaxBytes = 120;

[[nodiscard]] std::optional<std::string> cleaned(std::string_view name);

// The name of a USB device: its product string, else the model from the hardware
// database, else the model udev read from the device; each cleaned, the first one
// that is left with text wins.
[[nodiscard]] std::optional<std::string> usbName(const std::optional<std::string>& product,
                                                 const std::optional<std::string>& modelFromDatabase,
                                                 const std::optional<std::string>& model);

} // namespace DeviceName
