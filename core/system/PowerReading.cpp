/*
 * Builds the one-line text of a reading by joining its fields in a fixed order, with small helpers
 * that spell out the booleans and the times that may be unset.
 */
#include "core/system/PowerReading.h"

namespace {

std::string optionalText(const std::optional<std::int64_t>& value)
{
    return value ? "Optional(" + std::to_string(*value) + ")" : "nil";
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

std::string PowerReading::description() const
{
    return "PowerReading(percent: " + std::to_string(percent) + ", onAC: " + boolText(onAC)
        + ", charging: " + boolText(charging) + ", minutesToFull: " + optionalText(minutesToFull)
        + ", minutesToEmpty: " + optionalText(minutesToEmpty) + ")";
}
