/*
 * Turns USB connect and disconnect notifications into card commands. A connected device is first
 * screened by name, then matched against the external volumes for a used fraction, and the result
 * goes into a transfer card; a disconnect removes that card and posts a status card. Nothing is
 * remembered between calls: both paths build their card ids from the registry id alone, which is
 * how a disconnect finds the card of the earlier connect. Keywords and volume names are compared
 * with lower-cased device names, so a new entry in the keyword table must be in lower case.
 */
#include "core/system/DeviceWidgets.h"

#include "core/model/CardIDs.h"
#include "core/support/Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>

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
    // The length test must come first: the unsigned subtraction would wrap for a short text, and
    // substr throws when its start lies past the end.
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
    // "USB Hub" is caught by its ending and "Hub 3.0" by "hub " inside it, while "Hubble" passes
    // all three tests and gets a card.
    return !(endsWith(lower, " hub") || lower.find("hub ") != std::string::npos || lower == "hub");
}

std::string symbol(std::string_view name)
{
    const std::string lower = Utf8::lowered(name);
    for (const auto& row : kSymbols) {
        // A plain substring test, so a keyword also counts inside a longer word: "sandisk" holds
        // "disk" and gives "externaldrive". "Keyboard / Trackpad" gives "keyboard", because that
        // row stands before the trackpad row.
        if (lower.find(row.keyword) != std::string::npos)
            return std::string(row.symbol);
    }
    return std::string(kNoSymbol);
}

namespace {

// Letters and digits, any non-ASCII byte counted as a letter.
bool isWordByte(char c)
{
    // isalnum is undefined for a negative char, and with a signed char the comparison with 0x80
    // could not hold; the cast settles both.
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || std::isalnum(b);
}

// Whether `name` occurs in `device` as whole words: not inside a longer word, and
// never a name of punctuation alone (a root volume called "/" must not match
// "Keyboard / Trackpad"; an empty name would occur everywhere).
bool containsWholeName(std::string_view device, std::string_view name)
{
    // An empty name leaves here too, as none_of is true of an empty range; front() and back()
    // below need at least one byte.
    if (std::none_of(name.begin(), name.end(), isWordByte))
        return false;
    // An occurrence inside a longer word does not end the search. For "disk" in "sandisk disk",
    // the hit at 3 fails because "n" precedes it, and the one at 8 succeeds.
    for (auto at = device.find(name); at != std::string_view::npos; at = device.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        // A boundary is required only where the name's own edge is a word byte. The name
        // "(backup)" therefore matches in "disk(backup)2", although letters and digits touch its
        // brackets.
        const bool startsWord = at == 0 || !isWordByte(device[at - 1]) || !isWordByte(name.front());
        const bool endsWord = end == device.size() || !isWordByte(device[end]) || !isWordByte(name.back());
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace

std::optional<VolumeUsage> volume(std::string_view name, const std::vector<VolumeUsage>& volumes)
{
    const std::string device = Utf8::lowered(name);
    for (const auto& v : volumes) {
        if (v.isInternal)
            continue;
        // The search goes one way: the volume's name must occur in the device's name. A volume
        // "ssd backup" does not match a device "ssd".
        if (containsWholeName(device, Utf8::lowered(v.name)))
            return v;
    }
    return std::nullopt;
}

HUDWidget connected(const std::string& id, const std::string& name, const std::string& hostSymbol,
                    std::optional<double> used, double linger)
{
    // The parameter hostSymbol hides the function of the same name here; the device's own symbol
    // comes from symbol(name).
    HUDWidget w {
        .id = id,
        .kind = WidgetKind::transfer,
        .app = "system",
        .title = "Connected",
        .from = Endpoint {name, symbol(name)},
        .to = Endpoint {"This Mac", hostSymbol},
        .ttl = linger,
    };
    // With no matching volume the value stays as HUDWidget initialises it, since setting 0 would
    // claim an empty device.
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
    // This also guards the *name below, because a missing name never gets past it.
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
    // The two cards have different ids, so posting the second does not replace the first; without
    // the removal the connected card would be left to its own ttl.
    return {
        Command::remove(connectedID(registryID)),
        Command::post(disconnected(disconnectedID(registryID), *name, kDisconnectedLinger)),
    };
}

} // namespace DeviceWidgets
