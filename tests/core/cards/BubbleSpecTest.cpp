/*
 * Pins how a widget and a time become the face of a bubble card: kind, tint, level, symbol, texts
 * and action. In each table test a lambda fills the fields its family shares, and expectFaces()
 * compares BubbleSpec::from() with the expected face row by row. Several rows exist for
 * precedence: disk- and power- ids come first, then the claude app, the timer kind, usb- ids, and
 * progress or transfer cards with a value; what is left becomes an other card. The last two tests
 * call the percent parsers directly.
 */
#include "core/cards/BubbleSpec.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

// Readable failures for the face tables.
void PrintTo(const BubbleSpec& s, std::ostream* os)
{
    *os << "{kind " << static_cast<int>(s.kind) << ", tint " << static_cast<int>(s.tint) << ", level ";
    // An absent level prints as none, so a failure tells it apart from a level of 0. GoogleTest
    // finds this printer through the argument's namespace, so moving it into the anonymous
    // namespace below would hide it.
    if (s.level)
        *os << *s.level;
    else
        *os << "none";
    *os << ", \"" << s.symbol << "\", \"" << s.number << "\", \"" << s.line1 << "\", \"" << s.line2
        << "\", action ";
    if (s.action)
        *os << static_cast<int>(*s.action);
    else
        *os << "none";
    *os << "}";
}

namespace {

// A fixed time in seconds. The tables write their times relative to it, so results do not depend
// on the clock.
constexpr double kNow = 1'800'000'000;
// NaN fails ordered comparisons, so a clamp built on < and > can let it through. The row that uses
// it expects a level of 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One table row: the widget, the face it must produce and the time at which the face is computed.
// The rows below leave now at its default, which is why their times are offsets from kNow.
struct Case {
    const char* name;
    HUDWidget widget;
    BubbleSpec expected;
    double now = kNow;
};

// Takes two pointers so that one function serves tables of different lengths. A mismatch is
// reported under the row's name and the loop carries on, so one run shows each failing row.
void expectFaces(const Case* begin, const Case* end)
{
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(BubbleSpec::from(c->widget, c->now), c->expected);
    }
}

// std::begin and std::end take the length from the array type, so the argument has to be the table
// itself, not a pointer to it.
#define EXPECT_FACES(cases) expectFaces(std::begin(cases), std::end(cases))

const auto kStatus = WidgetKind::status;
const auto kProgress = WidgetKind::progress;
const auto kTransfer = WidgetKind::transfer;
const auto kTimer = WidgetKind::timer;

// Here the tone picks the tint: success green, warning deepAmber, error red, and info or no tone
// blue. Progress and transfer cards without a value also end up here, as do ids that only resemble
// another family, such as "Disk-root" with its capital letter or "claude-abc" without the app.
TEST(BubbleSpecTest, OtherCardsAndTheValueReading)
{
    // Carries the defaults of a bare widget: blue, info.circle and empty lines. Rows that set a
    // tone, symbol or text spell out the whole face instead.
    const auto other = [](std::optional<double> level, std::string number) {
        return BubbleSpec{BubbleKind::other, WaterTint::blue, level, "info.circle", std::move(number), "", "", std::nullopt};
    };
    // A value up to 1 is a fraction and a larger one a percent, so 1 shows 100% while 1.5 shows 2%
    // at level 0.015. The result is held to 0..1: 150 gives 1 and -0.3 gives 0. Halves round away
    // from zero, so 0.125 is 12.5 and shows 13%. No value is not the same as 0: the level is then
    // 0.5 and the number stays empty.
    const Case kCases[] = {
        {"nothing but an id", {.id = "x"}, other(0.5, "")},
        {"0.5", {.id = "x", .value = 0.5}, other(0.5, "50%")},
        {"50 is a percent", {.id = "x", .value = 50}, other(0.5, "50%")},
        {"1 is whole", {.id = "x", .value = 1}, other(1, "100%")},
        {"150 caps", {.id = "x", .value = 150}, other(1, "100%")},
        {"negative", {.id = "x", .value = -0.3}, other(0, "0%")},
        {"half away from zero", {.id = "x", .value = 0.125}, other(0.125, "13%")},
        {"1.5 is 1.5 percent", {.id = "x", .value = 1.5}, other(0.015, "2%")},
        {"0.005 rounds up", {.id = "x", .value = 0.005}, other(0.005, "1%")},
        {"not a number", {.id = "x", .value = kNaN}, other(0, "0%")},
        {"all fields", {.id = "note", .kind = kStatus, .app = "com.example", .title = "Hi", .detail = "there",
                        .symbol = "star", .tone = Tone::success, .value = 0.3},
         {BubbleKind::other, WaterTint::green, 0.3, "star", "30%", "Hi", "there", std::nullopt}},
        {"warning", {.id = "x", .tone = Tone::warning},
         {BubbleKind::other, WaterTint::deepAmber, 0.5, "info.circle", "", "", "", std::nullopt}},
        {"error", {.id = "x", .tone = Tone::error},
         {BubbleKind::other, WaterTint::red, 0.5, "info.circle", "", "", "", std::nullopt}},
        {"info", {.id = "x", .tone = Tone::info}, other(0.5, "")},
        {"transfer without a value", {.id = "t", .kind = kTransfer, .title = "Copy", .tone = Tone::warning},
         {BubbleKind::other, WaterTint::deepAmber, 0.5, "info.circle", "", "Copy", "", std::nullopt}},
        {"progress without a value", {.id = "p", .kind = kProgress, .symbol = "arrow.down.circle"},
         {BubbleKind::other, WaterTint::blue, 0.5, "arrow.down.circle", "", "", "", std::nullopt}},
        {"copy- id is not recognised by itself", {.id = "copy-1", .title = "Copying"},
         {BubbleKind::other, WaterTint::blue, 0.5, "info.circle", "", "Copying", "", std::nullopt}},
        {"claude- id without the app", {.id = "claude-abc", .title = "Waiting"},
         {BubbleKind::other, WaterTint::blue, 0.5, "info.circle", "", "Waiting", "", std::nullopt}},
        {"prefix is case-sensitive", {.id = "Disk-root", .title = "A is 99% full"},
         {BubbleKind::other, WaterTint::blue, 0.5, "info.circle", "", "A is 99% full", "", std::nullopt}},
    };
    EXPECT_FACES(kCases);
}

// The percent comes from the title alone. The row with value 0.99 and "Ext is 40% full" still
// shows 40%, and its error tone does not turn it red.
TEST(BubbleSpecTest, DiskCards)
{
    // Symbol and action are fixed because a disk card keeps internaldrive and storageSettings even
    // when the widget brings its own symbol.
    const auto disk = [](WaterTint tint, double level, std::string number, std::string line1, std::string line2 = "") {
        return BubbleSpec{BubbleKind::disk, tint, level, "internaldrive", std::move(number), std::move(line1),
                          std::move(line2), BubbleAction::storageSettings};
    };
    // The tint follows the parsed percent: amber up to 89, deepAmber from 90, red from 95. The
    // level is that percent over 100 without a clamp, so 120 gives 1.2. Where no number can be
    // read, it is 0 and amber. The first line is the title up to the first " is ", hence "This"
    // from "This is Vol is 50% full"; a title without " is " is kept whole, and a missing one
    // becomes "Disk".
    const Case kCases[] = {
        {"93 percent", {.id = "disk-root", .app = "system", .title = "Macintosh HD is 93% full", .detail = "12 GB free"},
         disk(WaterTint::deepAmber, 0.93, "93%", "Macintosh HD", "12 GB free")},
        {"95 percent", {.id = "disk-root", .title = "Data is 95% full"}, disk(WaterTint::red, 0.95, "95%", "Data")},
        {"89 percent", {.id = "disk-root", .title = "Data is 89% full"}, disk(WaterTint::amber, 0.89, "89%", "Data")},
        {"90 percent", {.id = "disk-x", .title = "Data is 90% full"}, disk(WaterTint::deepAmber, 0.9, "90%", "Data")},
        {"no % full", {.id = "disk-root", .title = "Backup"}, disk(WaterTint::amber, 0, "0%", "Backup")},
        {"no title", {.id = "disk-root"}, disk(WaterTint::amber, 0, "0%", "Disk")},
        {"title begins with the digits", {.id = "disk-root", .title = "95% full"}, disk(WaterTint::red, 0.95, "95%", "95% full")},
        {"not clamped", {.id = "disk-root", .title = "Big is 120% full"}, disk(WaterTint::red, 1.2, "120%", "Big")},
        {"space before the sign", {.id = "disk-root", .title = "A is 93 % full"}, disk(WaterTint::amber, 0, "0%", "A")},
        {"first % full counts", {.id = "disk-root", .title = "A is 12% of 91% full"},
         disk(WaterTint::deepAmber, 0.91, "91%", "A")},
        {"name up to the first \" is \"", {.id = "disk-root", .title = "This is Vol is 50% full"},
         disk(WaterTint::amber, 0.5, "50%", "This")},
        {"too large for 64 bits", {.id = "disk-root", .title = "A is 99999999999999999999% full"},
         disk(WaterTint::amber, 0, "0%", "A")},
        {"value, tone, symbol and app do not count",
         {.id = "disk-ext", .app = "claude", .title = "Ext is 40% full", .symbol = "externaldrive", .tone = Tone::error, .value = 0.99},
         disk(WaterTint::amber, 0.4, "40%", "Ext")},
        {"a timer with a disk id", {.id = "disk-t", .kind = kTimer, .title = "T is 96% full"},
         disk(WaterTint::red, 0.96, "96%", "T")},
    };
    EXPECT_FACES(kCases);
}

// The id decides the symbol: exactly power-low gives battery.25percent, the other power- ids
// battery.100percent.bolt. Neither the level nor the widget's own symbol changes that, so
// power-low at 50% is green but keeps the low symbol.
TEST(BubbleSpecTest, PowerCards)
{
    const auto power = [](WaterTint tint, double level, std::string symbol, std::string number, std::string line1,
                          std::string line2 = "") {
        return BubbleSpec{BubbleKind::power, tint, level, std::move(symbol), std::move(number), std::move(line1),
                          std::move(line2), std::nullopt};
    };
    // The percent is the widget's value if it has one, else the number before the first "%" in the
    // title, else 0. So "Charged 90%" with a value of 0.5 shows 50%, though the title still
    // appears as the first line. The tint is red up to 20 and green from 21, and since a missing
    // reading counts as 0, it is red too.
    const Case kCases[] = {
        {"low, percent from the title", {.id = "power-low", .app = "system", .title = "Battery 12%", .detail = "25 min left"},
         power(WaterTint::red, 0.12, "battery.25percent", "12%", "Battery 12%", "25 min left")},
        {"title beginning with the digits", {.id = "power-low", .title = "12% battery left"},
         power(WaterTint::red, 0.12, "battery.25percent", "12%", "12% battery left")},
        {"charging with a value", {.id = "power-charge", .value = 0.8},
         power(WaterTint::green, 0.8, "battery.100percent.bolt", "80%", "Battery")},
        {"value wins over the title", {.id = "power-charge", .title = "Charged 90%", .value = 0.5},
         power(WaterTint::green, 0.5, "battery.100percent.bolt", "50%", "Charged 90%")},
        {"nothing to read", {.id = "power-full", .title = "Fully charged"},
         power(WaterTint::red, 0, "battery.100percent.bolt", "0%", "Fully charged")},
        {"20 is red", {.id = "power-x", .value = 20}, power(WaterTint::red, 0.2, "battery.100percent.bolt", "20%", "Battery")},
        {"21 is green", {.id = "power-x", .value = 0.21}, power(WaterTint::green, 0.21, "battery.100percent.bolt", "21%", "Battery")},
        {"own symbol ignored", {.id = "power-low", .symbol = "battery.0percent", .tone = Tone::success, .value = 0.05},
         power(WaterTint::red, 0.05, "battery.25percent", "5%", "Battery")},
        {"only exactly power-low is low", {.id = "power-lowish", .value = 0.05},
         power(WaterTint::red, 0.05, "battery.100percent.bolt", "5%", "Battery")},
        {"percent with a space", {.id = "power-low", .title = "Battery 12 %"},
         power(WaterTint::red, 0, "battery.25percent", "0%", "Battery 12 %")},
        {"power wins over claude", {.id = "power-low", .app = "claude", .value = 0.5},
         power(WaterTint::green, 0.5, "battery.25percent", "50%", "Battery")},
    };
    EXPECT_FACES(kCases);
}

// The app field alone selects this face. The timer, progress and usb- rows show it winning over
// kind and id, and their end time, value and symbol do not reach the face.
TEST(BubbleSpecTest, AssistantCards)
{
    // There is no level, and the number field holds words instead of a percent: "Done" for the
    // success tone, "Needs you" for warning, error or no tone. The first line falls back to
    // "Claude Code" when the widget has no title.
    const auto claude = [](std::string number, std::string line1 = "Claude Code", std::string line2 = "") {
        return BubbleSpec{BubbleKind::claude, WaterTint::none, std::nullopt, "bubble.left", std::move(number),
                          std::move(line1), std::move(line2), std::nullopt};
    };
    const Case kCases[] = {
        {"done", {.id = "claude-1", .app = "claude", .tone = Tone::success}, claude("Done")},
        {"waiting", {.id = "claude-1", .app = "claude", .title = "my-repo", .detail = "Wants to run a command", .tone = Tone::warning},
         claude("Needs you", "my-repo", "Wants to run a command")},
        {"no tone", {.id = "anything", .app = "claude"}, claude("Needs you")},
        {"error tone", {.id = "c", .app = "claude", .tone = Tone::error}, claude("Needs you")},
        {"whatever its kind", {.id = "c", .kind = kTimer, .app = "claude", .value = 0.5, .endsAt = kNow + 60}, claude("Needs you")},
        {"progress too", {.id = "c", .kind = kProgress, .app = "claude", .symbol = "arrow.down", .value = 0.5}, claude("Needs you")},
        {"over a usb id", {.id = "usb-1", .app = "claude", .tone = Tone::success}, claude("Done")},
    };
    EXPECT_FACES(kCases);
}

TEST(BubbleSpecTest, TimerCards)
{
    // The second line reads "Timer" even when a title such as "Tea" takes the first, and the
    // action is clockApp throughout.
    const auto timer = [](double level, std::string number, std::string line1 = "Timer") {
        return BubbleSpec{BubbleKind::timer, WaterTint::teal, level, "timer", std::move(number), std::move(line1),
                          "Timer", BubbleAction::clockApp};
    };
    // The level is the share of time gone, (now - start) / (end - start), held to 0..1: with 75 of
    // 100 seconds gone it is 0.75. Without a start that lies before the end there is no span to
    // divide by, so it stays at 0.5. The number is the time left, rounded up so that 0.2 s still
    // shows 00:01, and it stops at 00:00 after the end. Hours appear when needed: 3725 s is
    // 1:02:05.
    const Case kCases[] = {
        {"no end", {.id = "t", .kind = kTimer}, timer(0.5, "00:00")},
        {"half-way", {.id = "t", .kind = kTimer, .title = "Tea", .endsAt = kNow + 90, .startedAt = kNow - 90},
         timer(0.5, "01:30", "Tea")},
        {"a quarter left", {.id = "t", .kind = kTimer, .endsAt = kNow + 25, .startedAt = kNow - 75}, timer(0.75, "00:25")},
        {"passed", {.id = "t", .kind = kTimer, .endsAt = kNow - 5, .startedAt = kNow - 100}, timer(1, "00:00")},
        {"not started yet", {.id = "t", .kind = kTimer, .endsAt = kNow + 200, .startedAt = kNow + 100}, timer(0, "03:20")},
        {"no start", {.id = "t", .kind = kTimer, .endsAt = kNow + 3725}, timer(0.5, "1:02:05")},
        {"end before start", {.id = "t", .kind = kTimer, .endsAt = kNow + 10, .startedAt = kNow + 20}, timer(0.5, "00:10")},
        {"end equals start", {.id = "t", .kind = kTimer, .endsAt = kNow + 10, .startedAt = kNow + 10}, timer(0.5, "00:10")},
        {"fraction of a second rounds up", {.id = "t", .kind = kTimer, .endsAt = kNow + 0.2}, timer(0.5, "00:01")},
        {"a usb id is still a timer", {.id = "usb-gone-t", .kind = kTimer, .from = Endpoint{"Pad", "x"}}, timer(0.5, "00:00")},
        {"value and tone ignored", {.id = "t", .kind = kTimer, .tone = Tone::error, .value = 0.9}, timer(0.5, "00:00")},
    };
    EXPECT_FACES(kCases);
}

// The prefix "usb-gone-", final dash included, means "Gone" and "Disconnected". Other usb- ids
// mean "Connected" and "USB", and so does plain "usb-gone".
TEST(BubbleSpecTest, DeviceCards)
{
    const auto usb = [](double level, std::string symbol, std::string number, std::string line1, std::string line2) {
        return BubbleSpec{BubbleKind::usb, WaterTint::green, level, std::move(symbol), std::move(number),
                          std::move(line1), std::move(line2), std::nullopt};
    };
    // The name comes from the from endpoint, then the title, then "Device". The symbol comes from
    // that endpoint or falls back to cable.connector, so neither the widget's own star nor the
    // laptopcomputer of the to endpoint shows up. The level is the value, or 0.5 without one.
    const Case kCases[] = {
        {"connected", {.id = "usb-1234", .app = "system", .title = "USB device", .from = Endpoint{"Keychron K2", "keyboard"}},
         usb(0.5, "keyboard", "Connected", "Keychron K2", "USB")},
        {"gone, nothing else", {.id = "usb-gone-1234"}, usb(0.5, "cable.connector", "Gone", "Device", "Disconnected")},
        {"from without a symbol", {.id = "usb-1", .title = "T", .symbol = "star", .from = Endpoint{"Stick", std::nullopt}},
         usb(0.5, "cable.connector", "Connected", "Stick", "USB")},
        {"title when no from", {.id = "usb-gone-9", .title = "Camera"}, usb(0.5, "cable.connector", "Gone", "Camera", "Disconnected")},
        {"value fills", {.id = "usb-2", .value = 0.3, .to = Endpoint{"Mac", "laptopcomputer"}},
         usb(0.3, "cable.connector", "Connected", "Device", "USB")},
        {"progress kind with a usb id", {.id = "usb-3", .kind = kProgress, .value = 0.6},
         usb(0.6, "cable.connector", "Connected", "Device", "USB")},
        {"usb-gone without dash after gone", {.id = "usb-gone", .title = "X"}, usb(0.5, "cable.connector", "Connected", "X", "USB")},
    };
    EXPECT_FACES(kCases);
}

// A progress or transfer card becomes a copy card once it has a value. It stays blue even with an
// error tone, and a missing title reads "Working".
TEST(BubbleSpecTest, ProgressCards)
{
    // The action is passed per row because it depends on the symbol the widget itself sets:
    // arrow.down and arrow.down.circle open the downloads folder. The default arrow.down.to.line,
    // filled in when the widget has none, opens nothing although it begins the same way.
    const auto copy = [](double level, std::string symbol, std::string number, std::string line1, std::string line2,
                         std::optional<BubbleAction> action) {
        return BubbleSpec{BubbleKind::copy, WaterTint::blue, level, std::move(symbol), std::move(number),
                          std::move(line1), std::move(line2), action};
    };
    // The second line is the time left if it can be worked out, else the detail. An eta counts
    // from updatedAt: 120 s given 30 s ago leaves 90 s, and it stops at 0. Without an eta the rate
    // is used: from 0.2 to 0.4 in the 10 s between startedAt and updatedAt is 0.02 per second, so
    // the remaining 0.6 takes 30 s, less the 5 s since the update. At a value of 1 the time is
    // dropped and the detail returns.
    const Case kCases[] = {
        {"download opens the folder", {.id = "copy-1", .kind = kProgress, .title = "report.pdf", .detail = "Safari",
                                       .symbol = "arrow.down.circle", .value = 0.4, .updatedAt = kNow},
         copy(0.4, "arrow.down.circle", "40%", "report.pdf", "Safari", BubbleAction::downloadsFolder)},
        {"default symbol opens nothing", {.id = "copy-1", .kind = kProgress, .title = "report.pdf", .value = 0.4},
         copy(0.4, "arrow.down.to.line", "40%", "report.pdf", "", std::nullopt)},
        {"another symbol opens nothing", {.id = "copy-1", .kind = kTransfer, .symbol = "doc.on.doc", .value = 40},
         copy(0.4, "doc.on.doc", "40%", "Working", "", std::nullopt)},
        {"eta gives the time left", {.id = "dl", .kind = kTransfer, .detail = "ignored", .value = 0.25, .eta = 120,
                                     .updatedAt = kNow - 30},
         copy(0.25, "arrow.down.to.line", "25%", "Working", "1 min 30 s left", std::nullopt)},
        {"eta run out", {.id = "dl", .kind = kTransfer, .value = 0.25, .eta = 10, .updatedAt = kNow - 30},
         copy(0.25, "arrow.down.to.line", "25%", "Working", "0 s left", std::nullopt)},
        {"rate estimate", {.id = "dl", .kind = kProgress, .value = 0.4, .updatedAt = kNow - 5, .startedAt = kNow - 15,
                           .startValue = 0.2},
         copy(0.4, "arrow.down.to.line", "40%", "Working", "25 s left", std::nullopt)},
        {"done shows no time", {.id = "dl", .kind = kProgress, .detail = "Finished", .value = 1, .eta = 30, .updatedAt = kNow},
         copy(1, "arrow.down.to.line", "100%", "Working", "Finished", std::nullopt)},
        {"zero", {.id = "p", .kind = kProgress, .symbol = "arrow.down", .value = 0},
         copy(0, "arrow.down", "0%", "Working", "", BubbleAction::downloadsFolder)},
        {"tone does not colour", {.id = "p", .kind = kProgress, .tone = Tone::error, .value = 0.5},
         copy(0.5, "arrow.down.to.line", "50%", "Working", "", std::nullopt)},
        {"case-sensitive symbol test", {.id = "p", .kind = kProgress, .symbol = "Arrow.down", .value = 0.5},
         copy(0.5, "Arrow.down", "50%", "Working", "", std::nullopt)},
    };
    EXPECT_FACES(kCases);
}

TEST(BubbleSpecTest, TimeMovesTheFace)
{
    // The card view recomputes every second; the same widget ticks down.
    const HUDWidget timer{.id = "t", .kind = kTimer, .endsAt = 1000, .startedAt = 900};
    // The timer runs from 900 to 1000, so at 950 half of it has gone and 50 s remain. Only the
    // time argument changes between these calls.
    EXPECT_EQ(BubbleSpec::from(timer, 950).number, "00:50");
    EXPECT_EQ(BubbleSpec::from(timer, 950).level, 0.5);
    EXPECT_EQ(BubbleSpec::from(timer, 951).number, "00:49");
    EXPECT_EQ(BubbleSpec::from(timer, 990).level, 0.9);
    // Long after the end the face rests at 00:00 and a full level instead of running on.
    EXPECT_EQ(BubbleSpec::from(timer, 2000).number, "00:00");
    EXPECT_EQ(BubbleSpec::from(timer, 2000).level, 1);

    const HUDWidget copy{.id = "c", .kind = kProgress, .value = 0.5, .eta = 700, .updatedAt = 1000};
    // The eta of 700 s counts from 1000. 700 s is 11 min 40 s and shows as 12 min, while the 500 s
    // left at 1200 show their seconds, so the longer time is rounded to minutes.
    EXPECT_EQ(BubbleSpec::from(copy, 1000).line2, "12 min left");
    EXPECT_EQ(BubbleSpec::from(copy, 1100).line2, "10 min left");
    EXPECT_EQ(BubbleSpec::from(copy, 1200).line2, "8 min 20 s left");
}

// Reads the run of number characters that ends directly at the first "%". A space before the sign
// leaves that run empty, and nullopt says that nothing was read, unlike a true 0; from() then
// shows 0%.
TEST(BubbleSpecTest, PercentInBatteryTitle)
{
    struct Case {
        std::optional<std::string> title;
        std::optional<std::int64_t> expected;
    };
    // Non-ASCII number characters belong to the run but cannot be converted, so they void the
    // whole reading instead of leaving the ASCII digits: "²5%" gives nothing, not 5. INT64_MAX is
    // the largest number that fits, and one more gives nullopt. Some literals are split in two
    // because a hex escape takes in the hex digits that follow: "\xb2" written together with "5%"
    // would be read as one longer escape.
    const Case kCases[] = {
        {std::nullopt, std::nullopt},
        {"85%", 85},
        {"Battery 85%", 85},
        {"Battery at 85% (2:10 left)", 85},
        {"Fully charged", std::nullopt},
        {"Battery 85 %", std::nullopt},
        {"85% now, was 40%", 85},
        {"x%85%", std::nullopt},       // only the first "%" is read
        {"%", std::nullopt},
        {"007%", 7},
        {"-5%", 5},                     // a sign is not a number character
        {"9223372036854775807%", INT64_MAX},
        {"9223372036854775808%", std::nullopt},
        {"99999999999999999999%", std::nullopt},
        {"Akku 85%", 85},
        {"\xe9\x9b\xbb\xe6\xb1\xa0" "85%", 85},  // CJK letters before the digits
        {"\xb2" "5%", 5},                       // a stray byte ends the run like any non-number
        {"\xc2\xb2" "5%", std::nullopt},         // superscript two is a number character: "²5"
        {"Battery \xc2\xbd%", std::nullopt},      // "½"
        {"\xd9\xa8\xd9\xa5%", std::nullopt},      // Arabic-Indic "٨٥"
        {"1\xd9\xa5%", std::nullopt},             // mixed scripts in one run
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title.value_or("(none)"));
        EXPECT_EQ(BubbleSpec::percentInBatteryTitle(c.title), c.expected);
    }
}

// Unlike the battery parser, this one looks for "% full", space included, and passes over an
// earlier "%": "A is 12% of 80% full" gives 80.
TEST(BubbleSpecTest, PercentInDiskTitle)
{
    struct Case {
        std::optional<std::string> title;
        // Not optional: a missing title, missing digits and a number too large for 64 bits all
        // give 0, so a caller cannot tell them from a real 0%.
        std::int64_t expected;
    };
    // Only the text "% full" has to match, not a whole word, so "93% fully" still gives 93, while
    // "50%full" lacks the space and gives 0. The digits are those directly before the sign: in
    // "1e3%" the letter ends the run and leaves 3.
    const Case kCases[] = {
        {std::nullopt, 0},
        {"Macintosh HD is 93% full", 93},
        {"95% full", 95},
        {"Backup", 0},
        {"Backup is 93%", 0},
        {"A is 50%full", 0},
        {"A is % full", 0},
        {"A is 12% of 80% full", 80},
        {"A is 93% fully", 93},
        {"A is 1e3% full", 3},
        {"A is 99999999999999999999% full", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title.value_or("(none)"));
        EXPECT_EQ(BubbleSpec::percentInDiskTitle(c.title), c.expected);
    }
}

} // namespace
