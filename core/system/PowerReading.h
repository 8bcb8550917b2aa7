#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One reading of the internal battery. The reader lives in the application;
// this is plain data compared field by field.
struct PowerReading {
    std::int64_t percent = 0; // charge in percent, not clamped
    bool onAC = false;        // running on the power adapter
    bool charging = false;
    std::optional<std::int64_t> minutesToFull{};  // only when the system knows it (0 or more)
    std::optional<std::int64_t> minutesToEmpty{}; // likewise

    // The text form written on standard error for every reading:
    // PowerReading(percent: 87, onAC: false, charging: false, minutesToFull: nil,
    // minutesToEmpty: Optional(212))
    [[nodiscard]] std::string description() const;

    friend bool operator==(const PowerReading&, const PowerReading&) = default;
};
