/*
 * Fills in two status cards as plain values and leaves showing them to the caller; both share
 * kind, app, lifetime and symbol.
 */
#include "app/orb/WatchHints.h"

#include "core/notifications/Bubble.h"

#include <string_view>

namespace WatchHints {

HUDWidget full()
{
    HUDWidget hint;
    hint.id = "drop-hint";
    hint.kind = WidgetKind::status;
    hint.app = "system";
    hint.ttl = kSeconds;
    hint.title = "Sorvane watches at most " + std::to_string(Bubble::kWatchCap) + " apps";
    hint.detail = "Stop watching one, then drop again";
    hint.symbol = "exclamationmark.triangle";
    hint.tone = Tone::info;
    return hint;
}

HUDWidget unsaved(const std::string& why)
{
    // The save's text begins with what the title says already.
    constexpr std::string_view kSaid = "could not save the watched apps: ";
    HUDWidget hint;
    // Not "drop-hint", so this card and a drop's hint do not replace each other.
    hint.id = "watch-unsaved";
    hint.kind = WidgetKind::status;
    hint.app = "system";
    hint.ttl = kSeconds;
    hint.title = "The watched apps could not be saved";
    // Only an exact match at the start is cut: "could not save the watched apps: disk full" leaves
    // "disk full". Any other wording is shown whole, so kSaid has to follow the save's text.
    hint.detail = std::string_view(why).starts_with(kSaid) ? why.substr(kSaid.size()) : why;
    hint.symbol = "exclamationmark.triangle";
    hint.tone = Tone::warning;
    return hint;
}

} // namespace WatchHints
