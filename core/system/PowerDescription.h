#pragma once

#include "core/system/PowerReading.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One power source as the battery reader sees it: the keys of a power-source
// description, each unset when the system did not give it (or gave it in the wrong
// type). The Linux readers fill it from UPower or from /sys/class/power_supply;
// `reading` turns it into a PowerReading by the same rules whatever filled it.
// Plain data; pure functions; never fails on odd values.
struct PowerDescription {
    std::optional<std::string> type{};             // "InternalBattery" for the system battery
    std::optional<std::int64_t> currentCapacity{};
    std::optional<std::int64_t> maxCapacity{};
    std::optional<std::string> powerSourceState{}; // "AC Power" or "Battery Power"
    std::optional<bool> isCharging{};
    std::optional<std::int64_t> timeToFullCharge{}; // minutes; negative means not known
    std::optional<std::int64_t> timeToEmpty{};      // minutes; negative means not known

    static constexpr std::string_view kInternalBattery = "InternalBattery";
    static constexpr std::string_view kACPower = "AC Power";
    static constexpr std::string_view kBatteryPower = "Battery Power";

    // The reading of this description: percent = current * 100 / max (truncated)
    // when max >= 1, else current; a missing current counts 0, a missing max 100;
    // onAC when the state is "AC Power"; times only when 0 or more.
    [[nodiscard]] PowerReading reading() const;

    // The reading of the first description of type "InternalBattery", or none.
    [[nodiscard]] static std::optional<PowerReading> reading(const std::vector<PowerDescription>& sources);

    // The system battery as UPower reports it (the Percentage, State, TimeToFull and
    // TimeToEmpty properties of a battery device, in seconds, and the manager's
    // OnBattery): percent = floor(Percentage), charging when State is 1 (charging),
    // times in whole minutes when above 0 (UPower's 0 means unknown). Non-finite or
    // out-of-range percentages count 0.
    [[nodiscard]] static PowerDescription fromUPower(double percentage, std::uint32_t state,
                                                     std::int64_t timeToFullSeconds,
                                                     std::int64_t timeToEmptySeconds, bool onBattery);

    // One supply folder of /sys/class/power_supply: attribute name -> its text.
    using SysfsSupply = std::map<std::string, std::string>;

    // The system battery among the supplies: the first of type "Battery" whose
    // scope is not "Device" (a mouse or a headset), with capacity from
    // energy_now/energy_full, else charge_now/charge_full, else capacity out of
    // 100; charging when status is "Charging"; on AC when a supply of type
    // "Mains", "USB" or "USB_*" is online, or, with no such supply reported, when
    // the battery says Charging, Full or Not charging; times from
    // time_to_full_now and time_to_empty_now (seconds). Unset when there is no
    // such battery. Values that are empty, negative, not numbers or beyond the
    // integer range are treated as missing.
    [[nodiscard]] static std::optional<PowerDescription> fromSysfs(const std::vector<SysfsSupply>& supplies);

    // A sysfs number: optional blanks and trailing line breaks around a
    // decimal integer of at most 18 digits, else nothing.
    [[nodiscard]] static std::optional<std::int64_t> sysfsInteger(std::string_view text);

    friend bool operator==(const PowerDescription&, const PowerDescription&) = default;
};
