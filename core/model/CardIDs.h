#pragma once

#include <string_view>

// The ids and app name that the system's own cards are posted under, shared by the
// rules that post them (core/system) and the card design that recognises them
// (core/cards). Any local program may post under them too: a "disk-" card from the
// socket looks like a disk card. Plain constants.
namespace CardIDs {

inline constexpr std::string_view kDiskPrefix = "disk-";       // + the volume's id
inline constexpr std::string_view kPowerPrefix = "power-";
inline constexpr std::string_view kPowerCharge = "power-charge";
inline constexpr std::string_view kPowerLow = "power-low";     // the low-battery symbol
inline constexpr std::string_view kPowerFull = "power-full";
inline constexpr std::string_view kUSBPrefix = "usb-";         // + the device's registry id
inline constexpr std::string_view kUSBGonePrefix = "usb-gone-"; // + the device's registry id
inline constexpr std::string_view kClaudePrefix = "claude-";   // + the assistant's session id
inline constexpr std::string_view kClaudeApp = "claude";        // the app of the assistant's cards

static_assert(kPowerCharge.starts_with(kPowerPrefix) && kPowerLow.starts_with(kPowerPrefix)
              && kPowerFull.starts_with(kPowerPrefix));
static_assert(kUSBGonePrefix.starts_with(kUSBPrefix));

} // namespace CardIDs
