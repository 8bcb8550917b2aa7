#pragma once

#include "core/system/PowerReading.h"
#include "core/model/CardIDs.h"
#include "core/model/Command.h"
#include "core/model/HUDWidget.h"
#include "core/support/ThreadChecker.h"

#include <optional>
#include <string_view>
#include <vector>

// Turns battery readings into the charging, fully-charged and low-battery cards.
// Pure: it keeps only the previous reading and two marks between calls, and the
// caller applies the returned commands to the widget store in order. One policy
// lives for the whole run; main thread only, like every reading (checked in debug
// builds).
class PowerPolicy final {
public:
    static constexpr std::int64_t kLowAt = 20;     // low card on battery at this percent or less
    static constexpr std::int64_t kCriticalAt = 10; // empty-battery symbol and error tone from here down
    static constexpr double kChargeLinger = 8.0;   // seconds the charging card lives after plugging in
    static constexpr std::string_view kChargeID = CardIDs::kPowerCharge;
    static constexpr std::string_view kLowID = CardIDs::kPowerLow;
    static constexpr std::string_view kFullID = CardIDs::kPowerFull;
    static constexpr double kFullLinger = 6.0;

    // The commands that reading `reading` at `now` (seconds since 1970) calls for:
    // the charging card when the charger is plugged in, refreshed with the rest of
    // its 8 seconds while the reading changes; its removal when the charger is
    // pulled; its removal and the fully-charged card when charging stops at 99 %
    // or more; the low card on every reading on battery at 20 % or less, and its
    // removal by the first reading that is not.
    [[nodiscard]] std::vector<Command> observe(const PowerReading& reading, double now);

    [[nodiscard]] static HUDWidget charge(const PowerReading& reading, double ttl);
    [[nodiscard]] static HUDWidget low(const PowerReading& reading);
    [[nodiscard]] static HUDWidget full();

private:
    std::optional<PowerReading> m_previous;
    std::optional<double> m_chargeShownUntil;
    bool m_wasLow = false;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
