#pragma once

#include <optional>
#include <string_view>

// The colour family of a card. The raw values are the JSON spellings,
// matched exactly (case included).
enum class Tone { info, success, warning, error };

[[nodiscard]] constexpr std::string_view rawValue(Tone tone)
{
    switch (tone) {
    case Tone::info: return "info";
    case Tone::success: return "success";
    case Tone::warning: return "warning";
    case Tone::error: return "error";
    }
    return "info";
}

[[nodiscard]] constexpr std::optional<Tone> toneFromRaw(std::string_view raw)
{
    for (Tone tone : {Tone::info, Tone::success, Tone::warning, Tone::error})
        if (rawValue(tone) == raw)
            return tone;
    return std::nullopt;
}
