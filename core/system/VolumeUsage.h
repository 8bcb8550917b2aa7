#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One mounted volume as the disk rule and the USB cards see it. The reader that
// fills it lives in the application; this is plain data.
struct VolumeUsage {
    std::string id{};   // the volume's UUID, else its mount path
    std::string name{}; // the volume's name, else the last component of its mount path
    std::int64_t total = 0;     // capacity in bytes
    std::int64_t available = 0; // free bytes
    bool isInternal = false;

    // (total - available) / total, or 0 when total is below 1.
    [[nodiscard]] double usedFraction() const;

    // The used percent truncated toward zero, or 0 when total is below 1.
    [[nodiscard]] std::int64_t usedPercent() const;

    // The list as the disk check writes it on standard error, after "sorvane: disk ":
    // ["Macintosh HD 45%", "Backup 91%"], or [] when empty. Quotes, backslashes and
    // control characters inside a name are escaped, so one line stays one line.
    [[nodiscard]] static std::string listText(const std::vector<VolumeUsage>& volumes);

    friend bool operator==(const VolumeUsage&, const VolumeUsage&) = default;
};
