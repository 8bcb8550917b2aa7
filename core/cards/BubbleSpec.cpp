/*
 * Chooses a card's face by testing the widget's id, app and kind in a fixed order and handing it
 * to one builder function per family. The fill fraction is worked out once and rounded to a
 * percent before the choice; disk cards ignore both and read their title, and power cards use the
 * title only when there is no fraction. The builders keep no state and fill BubbleSpec by
 * position, so reordering its fields means changing each return here.
 */
#include "core/cards/BubbleSpec.h"

#include "core/cards/BubbleWater.h"
#include "core/model/CardIDs.h"
#include "core/support/Utf8.h"
#include "core/widgets/Format.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utf8proc.h>

namespace {

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Takes in decimal digits of all scripts, letter-like numbers such as Roman numeral signs, and
// others such as fractions. It is wider than ASCII on purpose of the run rule below: such
// characters join the run and then make the parse fail.
bool isNumeric(utf8proc_int32_t codePoint)
{
    switch (utf8proc_category(codePoint)) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

// Reads the longest run of numeric characters that ends where `marker` first occurs.
// The run must be plain ASCII digits that fit a signed 64-bit integer; a fraction
// sign or a digit of another script in the run spoils it rather than being skipped.
std::optional<std::int64_t> integerBefore(const std::optional<std::string>& title, std::string_view marker)
{
    if (!title)
        return std::nullopt;
    const std::string_view text = *title;
    const auto end = text.find(marker);
    if (end == std::string_view::npos)
        return std::nullopt;

    // Walk forward so malformed UTF-8 is met byte by byte, never decoded backwards
    // from the middle of a sequence.
    const std::string_view before = text.substr(0, end);
    // Only the run still open at the marker counts. In "Photos is 92% full" with the marker "%
    // full", end is 12, the run starts at 10 and the text parsed is "92".
    std::size_t runStart = 0;
    bool inRun = false;
    std::size_t pos = 0;
    while (pos < end) {
        const Utf8::Step step = Utf8::decodeAt(before, pos);
        const bool numeric = step.codepoint != Utf8::kInvalid && isNumeric(step.codepoint);
        if (numeric && !inRun)
            runStart = pos;
        // Any other character, or an invalid byte, closes the run, so "3 of 40%" yields 40 and not
        // 3.
        inRun = numeric;
        pos += step.length;
    }
    // Nothing numeric touches the marker, as when it opens the title.
    if (!inRun)
        return std::nullopt;

    const std::string_view run = text.substr(runStart, end - runStart);
    std::int64_t value = 0;
    const auto [rest, error] = std::from_chars(run.data(), run.data() + run.size(), value);
    // Both tests are needed: the error reports a number too large for 64 bits, while the end
    // pointer catches a partial read, such as "9½" stopping after the 9. A minus sign is never
    // part of the run, so the value is not negative.
    if (error != std::errc() || rest != run.data() + run.size())
        return std::nullopt;
    return value;
}

std::string percentText(std::int64_t percent)
{
    return std::to_string(percent) + "%";
}

// NaN goes to the low end.
double clamped01(double x)
{
    // Written as a negated test because comparisons with NaN are false, which sends NaN down this
    // branch.
    if (!(x >= 0))
        return 0;
    return x > 1 ? 1 : x;
}

std::string orEmpty(const std::optional<std::string>& text)
{
    return text.value_or(std::string());
}

BubbleSpec diskFace(const HUDWidget& widget)
{
    // A title without a readable percent counts as 0, which shows "0%" over amber water.
    const std::int64_t p = BubbleSpec::percentInDiskTitle(widget.title);
    std::string name = "Disk";
    if (widget.title) {
        // Without " is " the search gives npos, and substr then keeps the whole title. "Photos is
        // 92% full" gives "Photos".
        const auto is = widget.title->find(" is ");
        name = widget.title->substr(0, is);
    }
    // The level is not clamped here; the drawing clamps.
    return {BubbleKind::disk, BubbleWater::disk(p), static_cast<double>(p) / 100, "internaldrive",
            percentText(p), std::move(name), orEmpty(widget.detail), BubbleAction::storageSettings};
}

BubbleSpec powerFace(const HUDWidget& widget, std::optional<std::int64_t> valuePercent)
{
    // The widget's own value wins and already lies within 0 to 100; a number from the title has no
    // upper bound. With neither, the card shows 0% and red water.
    const std::int64_t p = valuePercent ? *valuePercent : BubbleSpec::percentInBatteryTitle(widget.title).value_or(0);
    const char* symbol = widget.id == CardIDs::kPowerLow ? "battery.25percent" : "battery.100percent.bolt";
    return {BubbleKind::power, BubbleWater::battery(p), static_cast<double>(p) / 100, symbol,
            percentText(p), widget.title.value_or("Battery"), orEmpty(widget.detail), std::nullopt};
}

BubbleSpec assistantFace(const HUDWidget& widget)
{
    // Any tone but success, a missing one included, reads as needing the user.
    const char* number = widget.tone == Tone::success ? "Done" : "Needs you";
    return {BubbleKind::claude, WaterTint::none, std::nullopt, "bubble.left",
            number, widget.title.value_or("Claude Code"), orEmpty(widget.detail), std::nullopt};
}

BubbleSpec timerFace(const HUDWidget& widget, double now)
{
    const double rem = widget.remaining(now).value_or(0);
    double share = 0.5;
    // The water rises as time passes: with 75 seconds left of 300 the share is 1 - 75 / 300 =
    // 0.75. The order check prevents a division by zero; without a usable span the card stays half
    // full.
    if (widget.endsAt && widget.startedAt && *widget.endsAt > *widget.startedAt)
        share = 1 - rem / (*widget.endsAt - *widget.startedAt);
    return {BubbleKind::timer, WaterTint::teal, clamped01(share), "timer",
            Format::clock(rem), widget.title.value_or("Timer"), "Timer", BubbleAction::clockApp};
}

BubbleSpec deviceFace(const HUDWidget& widget, std::optional<double> fraction)
{
    // Gone devices reach this function through the shorter "usb-" prefix, so the two cases are
    // told apart here.
    const bool gone = startsWith(widget.id, CardIDs::kUSBGonePrefix);
    std::string symbol = "cable.connector";
    std::string name;
    if (widget.from) {
        if (widget.from->symbol)
            symbol = *widget.from->symbol;
        name = widget.from->name;
    } else {
        name = widget.title.value_or("Device");
    }
    return {BubbleKind::usb, WaterTint::green, fraction.value_or(0.5), std::move(symbol),
            gone ? "Gone" : "Connected", std::move(name), gone ? "Disconnected" : "USB", std::nullopt};
}

// The percent in digits and "%", or empty without a value.
std::string defaultNumber(std::optional<std::int64_t> percent)
{
    return percent ? percentText(*percent) : std::string();
}

BubbleSpec progressFace(const HUDWidget& widget, double now, double fraction, std::optional<std::int64_t> percent)
{
    std::string line2;
    // Tests whether a remaining time exists, not its size, so zero seconds left still takes the
    // place of the detail.
    if (const auto left = widget.remaining(now))
        line2 = Format::left(*left);
    else
        line2 = orEmpty(widget.detail);
    // Only a symbol the poster chose counts: the default one opens nothing.
    std::optional<BubbleAction> action;
    // Looks at the widget's symbol and not at the one shown, since the fallback below also begins
    // with "arrow.down".
    if (widget.symbol && startsWith(*widget.symbol, "arrow.down"))
        action = BubbleAction::downloadsFolder;
    return {BubbleKind::copy, WaterTint::blue, fraction, widget.symbol.value_or("arrow.down.to.line"),
            defaultNumber(percent), widget.title.value_or("Working"), std::move(line2), action};
}

WaterTint tintOf(std::optional<Tone> tone)
{
    switch (tone.value_or(Tone::info)) {
    case Tone::info: return WaterTint::blue;
    case Tone::success: return WaterTint::green;
    case Tone::warning: return WaterTint::deepAmber;
    case Tone::error: return WaterTint::red;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a tone is added.
    return WaterTint::blue;
}

BubbleSpec otherFace(const HUDWidget& widget, std::optional<double> fraction, std::optional<std::int64_t> percent)
{
    return {BubbleKind::other, tintOf(widget.tone), fraction.value_or(0.5), widget.symbol.value_or("info.circle"),
            defaultNumber(percent), orEmpty(widget.title), orEmpty(widget.detail), std::nullopt};
}

} // namespace

std::optional<std::int64_t> BubbleSpec::percentInBatteryTitle(const std::optional<std::string>& title)
{
    return integerBefore(title, "%");
}

std::int64_t BubbleSpec::percentInDiskTitle(const std::optional<std::string>& title)
{
    // The longer marker passes over a percent sign in the disk's name: "50% Off is 92% full" gives
    // 92.
    return integerBefore(title, "% full").value_or(0);
}

BubbleSpec BubbleSpec::from(const HUDWidget& widget, double now)
{
    const std::optional<double> fraction = widget.fraction();
    std::optional<std::int64_t> percent;
    // Clamping comes first because llround has no defined result for NaN or numbers beyond its
    // range; a fraction of 1.7 gives 100.
    if (fraction)
        percent = std::llround(clamped01(*fraction) * 100);  // half away from zero: 0.125 gives 13

    // First match decides; the order settles overlaps (a "disk-" or "power-" id wins
    // over everything, an assistant card whatever its kind, a "usb-" timer is a timer).
    if (startsWith(widget.id, CardIDs::kDiskPrefix))
        return diskFace(widget);
    if (startsWith(widget.id, CardIDs::kPowerPrefix))
        return powerFace(widget, percent);
    if (widget.app == CardIDs::kClaudeApp)
        return assistantFace(widget);
    if (widget.kind == WidgetKind::timer)
        return timerFace(widget, now);
    if (startsWith(widget.id, CardIDs::kUSBPrefix))
        return deviceFace(widget, fraction);
    // Without a fraction these kinds fall through to the general face, so the dereference below is
    // valid.
    if ((widget.kind == WidgetKind::progress || widget.kind == WidgetKind::transfer) && fraction)
        return progressFace(widget, now, *fraction, percent);
    return otherFace(widget, fraction, percent);
}
