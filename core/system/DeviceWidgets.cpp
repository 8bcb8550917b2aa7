#include "core/system/DeviceWidgets.h"

#include "core/model/CardIDs.h"
#include "core/support/Utf8.h"

#include <array>

namespace DeviceWidgets {

namespace {

struct SymbolRow {
    std::string_view keyword;
    std::string_view symbol;
};

// Searched in order: the first keyword found decides ("webcam" also holds "camera").
constexpr std::array<SymbolRow, 28> kSymbols {{
    {"iphone", "iphone"},
    {"ipad", "ipad"},
    {"watch", "applewatch"},
    {"keyboard", "keyboard"},
    {"mouse", "computermouse"},
    {"trackpad", "rectangle.and.hand.point.up.left"},
    {"camera", "camera"},
    {"webcam", "web.camera"},
    {"headphone", "headphones"},
    {"airpods", "airpodspro"},
    {"microphone", "mic"},
    {"audio", "speaker.wave.2"},
    {"speaker", "speaker.wave.2"},
    {"display", "display"},
    {"monitor", "display"},
    {"printer", "printer"},
    {"controller", "gamecontroller"},
    {"gamepad", "gamecontroller"},
    {"ssd", "externaldrive"},
    {"drive", "externaldrive"},
    {"disk", "externaldrive"},
    {"storage", "externaldrive"},
    {"flash", "externaldrive"},
    {"card reader", "sdcard"},
    {"android", "smartphone"},
    {"pixel", "smartphone"},
    {"galaxy", "smartphone"},
    {"kindle", "book"},
}};

constexpr std::string_view kNoSymbol = "cable.connector";

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

double clampedUse(double used)
{
    if (!(used >= 0)) // negative or not a number
        return 0;
    return used > 0.99 ? 0.99 : used; // a full device still shows a little air
}

} // namespace

std::string hostSymbol(bool hasInternalBattery)
{
    return std::string(hasInternalBattery ? kLaptopSymbol : kDesktopSymbol);
}

bool isWorthShowing(const std::optional<std::string>& name)
{
    if (!name)
        return false;
    const std::string_view trimmed = Utf8::trimmedSpaces(*name);
    if (trimmed.empty())
        return false;
    const std::string lower = Utf8::lowered(trimmed);
    return !(endsWith(lower, " hub") || lower.find("hub ") != std::string::npos || lower == "hub");
}

std::string symbol(std::string_view name)
{
    const std::string lower = Utf8::lowered(name);
    for (const auto& row : kSymbols) {
        if (lower.find(row.keyword) != std::string::npos)
            return std::string(row.symbol);
    }
    return std::string(kNoSymbol);
}

std::optional<VolumeUsage> volume(std::string_view name, const std::vector<VolumeUsage>& volumes)
{
    const std::string device = Utf8::lowered(name);
    for (const auto& v : volumes) {
        if (v.isInternal)
            continue;
        const std::string volumeName = Utf8::lowered(v.name);
        // An empty name "occurs" in every device name, so a nameless volume
        // would be taken for any device; only real names match.
        if (!volumeName.empty() && device.find(volumeName) != std::string::npos)
            return v;
    }
    return std::nullopt;
}

HUDWidget connected(const std::string& id, const std::string& name, const std::string& hostSymbol,
                    std::optional<double> used, double linger)
{
    HUDWidget w {
        .id = id,
        .kind = WidgetKind::transfer,
        .app = "system",
        .title = "Connected",
        .from = Endpoint {name, symbol(name)},
        .to = Endpoint {"This Mac", hostSymbol},
        .ttl = linger,
    };
    if (used)
        w.value = clampedUse(*used);
    return w;
}

HUDWidget disconnected(const std::string& id, const std::string& name, double linger)
{
    return HUDWidget {
        .id = id,
        .kind = WidgetKind::status,
        .app = "system",
        .title = name,
        .detail = "Disconnected",
        .symbol = "cable.connector.slash",
        .tone = Tone::info,
        .ttl = linger,
    };
}

std::string connectedID(std::uint64_t registryID)
{
    return std::string(CardIDs::kUSBPrefix) + std::to_string(registryID);
}

std::string disconnectedID(std::uint64_t registryID)
{
    return std::string(CardIDs::kUSBGonePrefix) + std::to_string(registryID);
}

std::vector<Command> onConnected(std::uint64_t registryID, const std::optional<std::string>& name,
                                 const std::string& hostSymbol, const std::vector<VolumeUsage>& volumes)
{
    if (!isWorthShowing(name))
        return {};
    std::optional<double> used;
    if (const auto v = volume(*name, volumes))
        used = v->usedFraction();
    return {Command::post(connected(connectedID(registryID), *name, hostSymbol, used, kConnectedLinger))};
}

std::vector<Command> onDisconnected(std::uint64_t registryID, const std::optional<std::string>& name)
{
    if (!isWorthShowing(name))
        return {};
    return {
        Command::remove(connectedID(registryID)),
        Command::post(disconnected(disconnectedID(registryID), *name, kDisconnectedLinger)),
    };
}

} // namespace DeviceWidgets
