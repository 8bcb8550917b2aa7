#pragma once

#include "core/system/VolumeUsage.h"
#include "core/model/Command.h"
#include "core/model/HUDWidget.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The USB device cards: which devices get one, the symbol guessed from a name,
// the volume a device brings, and the cards themselves. Pure; the device
// notifications and the delayed second post belong to the application.
namespace DeviceWidgets {

inline constexpr double kConnectedLinger = 7.0;    // seconds after each post
inline constexpr double kDisconnectedLinger = 4.0;
inline constexpr double kRepeatDelay = 3.0;        // the connected card is posted again this much later
inline constexpr std::string_view kLaptopSymbol = "laptopcomputer";
inline constexpr std::string_view kDesktopSymbol = "desktopcomputer";

// The symbol of this computer on the cards: a laptop when an internal battery
// was found at start, else a desktop. Chosen once per run.
[[nodiscard]] std::string hostSymbol(bool hasInternalBattery);

// False for no name, a name of blanks only, and hubs (a lower-cased name that
// ends with " hub", contains "hub " or is "hub").
[[nodiscard]] bool isWorthShowing(const std::optional<std::string>& name);

// The first symbol whose keyword occurs in the lower-cased name, else "cable.connector".
[[nodiscard]] std::string symbol(std::string_view name);

// The first external volume whose lower-cased name equals, or occurs as whole
// words inside, the lower-cased device name ("sandisk" in "sandisk extreme", not
// "disk" in "sandisk"); a name without a letter or digit never matches; internal
// volumes are never taken.
[[nodiscard]] std::optional<VolumeUsage> volume(std::string_view name, const std::vector<VolumeUsage>& volumes);

[[nodiscard]] HUDWidget connected(const std::string& id, const std::string& name, const std::string& hostSymbol,
                                  std::optional<double> used, double linger);
[[nodiscard]] HUDWidget disconnected(const std::string& id, const std::string& name, double linger);

[[nodiscard]] std::string connectedID(std::uint64_t registryID);    // "usb-731"
[[nodiscard]] std::string disconnectedID(std::uint64_t registryID); // "usb-gone-731"

// What one connected notification posts, with the volumes read just before the
// post: nothing for a device not worth showing, else the connected card. The
// application calls this at once and again kRepeatDelay seconds later, each
// time with a fresh volume list.
[[nodiscard]] std::vector<Command> onConnected(std::uint64_t registryID, const std::optional<std::string>& name,
                                               const std::string& hostSymbol,
                                               const std::vector<VolumeUsage>& volumes);

// What one disconnected notification posts: nothing for a device not worth
// showing, else the removal of its connected card and then the disconnected card.
[[nodiscard]] std::vector<Command> onDisconnected(std::uint64_t registryID, const std::optional<std::string>& name);

} // namespace DeviceWidgets
