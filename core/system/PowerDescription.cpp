/*
 * Turns battery data, either typed values from UPower or text from sysfs, into one
 * PowerDescription, and that into a PowerReading. On the sysfs path, raw text goes through
 * attribute, number and sysfsInteger, which turn missing or unusable text into an unset optional,
 * so fromSysfs can fall back from one source of capacity to the next. Both factories store a
 * current and a maximum without dividing them; the percentage is worked out in reading() alone.
 * Nothing is kept between calls.
 */
#include "core/system/PowerDescription.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// The bounds are tested before the cast because converting a floating value that does not fit the
// integer type is undefined behaviour. The test is >= since INT64_MAX may round up to 2^63 where
// long double is no wider than double.
std::int64_t saturated(long double value)
{
    if (value >= static_cast<long double>(INT64_MAX))
        return INT64_MAX;
    if (value <= static_cast<long double>(INT64_MIN))
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The result is a view into the string held by `supply`, so it is valid only while that entry
// lives unchanged.
std::optional<std::string_view> attribute(const PowerDescription::SysfsSupply& supply, const std::string& name)
{
    const auto it = supply.find(name);
    if (it == supply.end())
        return std::nullopt;
    return trimmed(it->second);
}

// Negative numbers are dropped here, so fromSysfs sees only values of 0 or more and needs no sign
// checks of its own.
std::optional<std::int64_t> number(const PowerDescription::SysfsSupply& supply, const std::string& name)
{
    const auto text = attribute(supply, name);
    if (!text)
        return std::nullopt;
    const auto value = PowerDescription::sysfsInteger(*text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

bool isExternalSupply(std::string_view type)
{
    return type == "Mains" || type == "USB" || type.starts_with("USB_");
}

} // namespace

PowerReading PowerDescription::reading() const
{
    PowerReading r;
    const std::int64_t current = currentCapacity.value_or(0);
    const std::int64_t max = maxCapacity.value_or(100);
    // A maximum of 0 or less cannot serve as a divisor, so the current value is then taken as the
    // percentage itself.
    if (max >= 1) {
        // Outside input may be near the integer limit: current * 100 must not wrap.
        std::int64_t scaled = 0;
        // The builtin returns true on overflow. Normally 50 of 80 gives 5000 / 80 = 62; only when
        // the product does not fit does the floating-point path take over.
        if (!__builtin_mul_overflow(current, std::int64_t {100}, &scaled))
            r.percent = scaled / max;
        else
            r.percent = saturated(static_cast<long double>(current) * 100 / static_cast<long double>(max));
    } else {
        r.percent = current;
    }
    r.onAC = powerSourceState == kACPower;
    r.charging = isCharging.value_or(false);
    if (timeToFullCharge && *timeToFullCharge >= 0)
        r.minutesToFull = timeToFullCharge;
    if (timeToEmpty && *timeToEmpty >= 0)
        r.minutesToEmpty = timeToEmpty;
    return r;
}

std::optional<PowerReading> PowerDescription::reading(const std::vector<PowerDescription>& sources)
{
    for (const auto& source : sources)
        if (source.type == kInternalBattery)
            return source.reading();
    return std::nullopt;
}

PowerDescription PowerDescription::fromUPower(double percentage, std::uint32_t state, std::int64_t timeToFullSeconds,
                                              std::int64_t timeToEmptySeconds, bool onBattery)
{
    PowerDescription d;
    d.type = std::string(kInternalBattery);
    // NaN fails the finite test, and the upper bound keeps the cast within the integer range. 87.9
    // becomes 87.
    d.currentCapacity = std::isfinite(percentage) && percentage >= 0 && percentage <= 1.0e9
        ? static_cast<std::int64_t>(std::floor(percentage))
        : 0;
    d.maxCapacity = 100;
    d.powerSourceState = std::string(onBattery ? kBatteryPower : kACPower);
    d.isCharging = state == 1;
    // 5400 seconds become 90 minutes, and 30 seconds become 0, which still counts as known. The -1
    // is what reading() later drops.
    d.timeToFullCharge = timeToFullSeconds > 0 ? timeToFullSeconds / 60 : -1;
    d.timeToEmpty = timeToEmptySeconds > 0 ? timeToEmptySeconds / 60 : -1;
    return d;
}

std::optional<PowerDescription> PowerDescription::fromSysfs(const std::vector<SysfsSupply>& supplies)
{
    const SysfsSupply* battery = nullptr;
    bool anyExternal = false;
    bool externalOnline = false;
    for (const auto& supply : supplies) {
        const auto type = attribute(supply, "type").value_or("");
        // Once a battery is chosen, later ones fail this test and also the external one below, so
        // they are passed over.
        if (type == "Battery" && !battery && attribute(supply, "scope").value_or("") != "Device") {
            battery = &supply;
        } else if (isExternalSupply(type)) {
            anyExternal = true;
            if (number(supply, "online").value_or(0) == 1)
                externalOnline = true;
        }
    }
    if (!battery)
        return std::nullopt;

    PowerDescription d;
    d.type = std::string(kInternalBattery);
    const auto energyNow = number(*battery, "energy_now");
    const auto energyFull = number(*battery, "energy_full");
    const auto chargeNow = number(*battery, "charge_now");
    const auto chargeFull = number(*battery, "charge_full");
    // Both halves must come from the same pair, since energy and charge are different units and
    // their ratio would mean nothing. A full value of 0 moves on to the next source. 30000000 of
    // 50000000 reads as 60 percent.
    if (energyNow && energyFull && *energyFull > 0) {
        d.currentCapacity = energyNow;
        d.maxCapacity = energyFull;
    } else if (chargeNow && chargeFull && *chargeFull > 0) {
        d.currentCapacity = chargeNow;
        d.maxCapacity = chargeFull;
    } else {
        // This value is already a percentage, so a maximum of 100 lets reading() pass it through
        // unchanged.
        d.currentCapacity = number(*battery, "capacity");
        d.maxCapacity = 100;
    }
    const auto status = attribute(*battery, "status").value_or("");
    d.isCharging = status == "Charging";
    // Once an external supply is listed, its online state alone decides: with a Mains supply at 0,
    // even a status of "Full" counts as battery power.
    const bool onAC = anyExternal ? externalOnline
                                  : (status == "Charging" || status == "Full" || status == "Not charging");
    d.powerSourceState = std::string(onAC ? kACPower : kBatteryPower);
    if (const auto full = number(*battery, "time_to_full_now"))
        d.timeToFullCharge = *full / 60;
    if (const auto empty = number(*battery, "time_to_empty_now"))
        d.timeToEmpty = *empty / 60;
    return d;
}

std::optional<std::int64_t> PowerDescription::sysfsInteger(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // Eighteen digits stay below the 64-bit limit of about 9.2e18, so neither parsing nor negating
    // can overflow. The digit test also refuses "--5", whose second minus from_chars would accept.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}
