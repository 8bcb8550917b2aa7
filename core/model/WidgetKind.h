#pragma once

#include <optional>
#include <string_view>

// What a card shows. The raw values are the JSON spellings, matched exactly
// (case included).
enum class WidgetKind { progress, transfer, status, timer };

[[nodiscard]] constexpr std::string_view rawValue(WidgetKind kind)
{
    switch (kind) {
    case WidgetKind::progress: return "progress";
    case WidgetKind::transfer: return "transfer";
    case WidgetKind::status: return "status";
    case WidgetKind::timer: return "timer";
    }
    return "status";
}

[[nodiscard]] constexpr std::optional<WidgetKind> widgetKindFromRaw(std::string_view raw)
{
    for (WidgetKind kind : {WidgetKind::progress, WidgetKind::transfer, WidgetKind::status, WidgetKind::timer})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}
