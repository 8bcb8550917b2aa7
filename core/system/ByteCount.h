#pragma once

#include <cstdint>
#include <string>

// Byte amounts as short texts in decimal units, as shown on disk and copy cards:
// "999 bytes", "1 byte", then one decimal place with kB, MB, GB, TB, PB or EB
// ("12.3 GB"), rounded half away from zero; an amount that rounds up to 1000 of
// one unit is written in the next ("1.0 MB" for 999 999 bytes). The text does not
// depend on the process locale. Negative amounts get a leading "-".
namespace ByteCount {

[[nodiscard]] std::string format(std::int64_t bytes);

} // namespace ByteCount
