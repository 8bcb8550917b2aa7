#pragma once

#include "core/cards/WaterTint.h"
#include "core/model/HUDWidget.h"

#include <cstdint>
#include <optional>
#include <string>

// Card families.
enum class BubbleKind { disk, copy, power, usb, timer, claude, other };

// What a click on a card opens; the app carries it out.
enum class BubbleAction { storageSettings, downloadsFolder, clockApp };

// The face of one card: which family it belongs to, its water, symbol, big number,
// two label lines and click action. Computed from a widget and the time by from(),
// again every second by the card view and at each click by the card windows.
//
// Cards are recognised by a contract with their producers, which local programs
// share over the socket: ids beginning "disk-", "power-" (exactly "power-low" for
// the low-battery symbol), "usb-" and "usb-gone-"; the app "claude"; disk titles
// "<name> is <p>% full"; the digits before a power title's first "%"; and the kinds
// timer, progress and transfer. Matching is by code point and case-sensitive.
struct BubbleSpec {
    BubbleKind kind = BubbleKind::other;
    WaterTint tint = WaterTint::none;
    std::optional<double> level{};  // water height, 0 empty to 1 full; absent: glass, no water
    std::string symbol{};
    std::string number{};
    std::string line1{};
    std::string line2{};
    std::optional<BubbleAction> action{};

    // The face of `widget` at `now` (seconds since 1970). Pure and total: every
    // missing field has a default.
    [[nodiscard]] static BubbleSpec from(const HUDWidget& widget, double now);

    // The integer written in ASCII digits right before the title's first "%", when
    // the whole run of numeric characters there is such an integer and fits 64 bits.
    [[nodiscard]] static std::optional<std::int64_t> percentInBatteryTitle(const std::optional<std::string>& title);

    // The same reading before the first "% full", 0 where that finds nothing.
    [[nodiscard]] static std::int64_t percentInDiskTitle(const std::optional<std::string>& title);

    friend bool operator==(const BubbleSpec&, const BubbleSpec&) = default;
};
