/*
 * Replays sequences of power readings through PowerPolicy::observe and compares the commands it
 * returns. Three cards are involved: power-charge after a plug-in, power-low on a low battery and
 * power-full when charging ends at the top. The answer depends on earlier readings as well as the
 * new one, so the steps of a scenario build on each other. Time is passed in as a number of
 * seconds, which lets a scenario step past the life of a card without waiting.
 */
#include "core/system/PowerPolicy.h"

#include "tests/core/system/SystemTestSupport.h"

#include <gtest/gtest.h>

using SystemTestSupport::sameCommands;

namespace {

PowerReading battery(std::int64_t percent, std::optional<std::int64_t> minutesToEmpty = std::nullopt)
{
    return PowerReading {.percent = percent, .onAC = false, .charging = false, .minutesToEmpty = minutesToEmpty};
}

PowerReading adapter(std::int64_t percent, bool charging, std::optional<std::int64_t> minutesToFull = std::nullopt)
{
    return PowerReading {.percent = percent, .onAC = true, .charging = charging, .minutesToFull = minutesToFull};
}

// No lifetime is set, so the scenarios expect an explicit removal when the battery is no longer
// low or the adapter is back.
Command lowPost(const std::string& title, const std::string& detail, const std::string& symbol, Tone tone)
{
    return Command::post(HUDWidget {.id = "power-low", .kind = WidgetKind::status, .app = "system",
                                    .title = title, .detail = detail, .symbol = symbol, .tone = tone});
}

// eta is the time to full in seconds, ttl the seconds left until the card goes.
HUDWidget chargeCard(const std::string& title, const std::string& detail, double value, std::optional<double> eta,
                     double ttl)
{
    return HUDWidget {.id = "power-charge", .kind = WidgetKind::progress, .app = "system", .title = title,
                      .detail = detail, .symbol = "battery.100percent.bolt", .value = value, .eta = eta, .ttl = ttl};
}

// Text and value are fixed: charging that stops at 99% gets this card as well, 100% and all.
const HUDWidget kFullCard {.id = "power-full", .kind = WidgetKind::status, .app = "system",
                           .title = "Fully charged", .detail = "Battery at 100%", .symbol = "battery.100percent",
                           .tone = Tone::success, .value = 1.0, .ttl = 6.0};

struct Step {
    PowerReading reading;
    double now;
    std::vector<Command> expected;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void run(const Scenario& scenario)
{
    SCOPED_TRACE(scenario.name);
    // One policy lives through all steps of a scenario, since it has to remember what came before,
    // and each scenario starts a new one so that nothing carries over.
    PowerPolicy policy;
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i) + ": " + scenario.steps[i].reading.description());
        EXPECT_TRUE(sameCommands(policy.observe(scenario.steps[i].reading, scenario.steps[i].now),
                                 scenario.steps[i].expected));
    }
}

} // namespace

TEST(PowerPolicyTest, FirstReadingShowsOnlyTheLowCard)
{
    // The bounds are tested on both sides: 20 is low and 21 is not, 11 is a warning and 10 an
    // error. A time of 0 minutes is shown as such, while a missing one gives "Plug in soon". A
    // first reading on the adapter has no plug-in to report, hence no charging card.
    const Scenario scenarios[] = {
        {"battery at 20 %: low, warning",
         {{battery(20), 0, {lowPost("Battery at 20%", "Plug in soon", "battery.25percent", Tone::warning)}}}},
        {"battery at 21 %: nothing", {{battery(21), 0, {}}}},
        {"battery at 11 %: still a warning",
         {{battery(11), 0, {lowPost("Battery at 11%", "Plug in soon", "battery.25percent", Tone::warning)}}}},
        {"battery at 10 % with 35 minutes left: critical",
         {{battery(10, 35), 0,
           {lowPost("Battery at 10%", "35 min left", "battery.0percent", Tone::error)}}}},
        {"no minutes left is still a time",
         {{battery(3, 0), 0, {lowPost("Battery at 3%", "0 s left", "battery.0percent", Tone::error)}}}},
        {"on the adapter at 5 %: no charging card at start, no low card",
         {{adapter(5, true, 90), 0, {}}}},
        {"on the adapter at 100 %: nothing", {{adapter(100, false), 0, {}}}},
    };
    for (const auto& s : scenarios)
        run(s);
}

TEST(PowerPolicyTest, ChargingCardLivesForItsWindowOnly)
{
    const double t = 1000;
    // The window is 8 seconds from the plug-in at t, and each refresh gets what is left of it: t +
    // 3 gives 5 and t + 4 gives 4, so the card still ends at t + 8. A full 8 each time would
    // prolong it with every change. 90 minutes become an eta of 5400 seconds, and at t + 4 the
    // lost estimate alone is enough for a new post.
    run({"plugged in, refreshed with the rest of the window, then left alone",
         {
             {battery(50), t - 60, {}},
             {adapter(50, true, 90), t, {Command::post(chargeCard("Charging", "50%", 0.5, 5400, 8.0))}},
             {adapter(50, true, 90), t + 1, {}}, // nothing the card shows changed
             {adapter(51, true, 90), t + 3, {Command::post(chargeCard("Charging", "51%", 0.51, 5400, 5.0))}},
             {adapter(51, true), t + 4, {Command::post(chargeCard("Charging", "51%", 0.51, std::nullopt, 4.0))}},
             {adapter(52, true), t + 8, {}}, // the window ends at t + 8, exclusive
             {adapter(53, true), t + 9, {}},
             {adapter(54, false), t + 20, {}},
         }});
    // Unplugging ends the first window early. The second runs from t + 3 to t + 11, which leaves 1
    // second at t + 10.
    run({"the window starts again at the next plug-in",
         {
             {battery(40), t - 1, {}},
             {adapter(40, true), t, {Command::post(chargeCard("Charging", "40%", 0.4, std::nullopt, 8.0))}},
             {battery(40), t + 2, {Command::remove("power-charge")}},
             {adapter(40, true), t + 3, {Command::post(chargeCard("Charging", "40%", 0.4, std::nullopt, 8.0))}},
             {adapter(41, true), t + 10, {Command::post(chargeCard("Charging", "41%", 0.41, std::nullopt, 1.0))}},
         }});
}

TEST(PowerPolicyTest, ChargingCardTexts)
{
    const double t = 50;
    // The 30 minutes to full are dropped because the battery is not charging. At 99% it already
    // counts as full, at 98% it does not.
    run({"plugged in, not charging, at 99 %", {{battery(99), 0, {}},
        {adapter(99, false, 30), t,
         {Command::post(chargeCard("Plugged in", "Battery full", 0.99, std::nullopt, 8.0))}}}});
    run({"plugged in, not charging, at 98 %", {{battery(98), 0, {}},
        {adapter(98, false), t, {Command::post(chargeCard("Plugged in", "Not charging", 0.98, std::nullopt, 8.0))}}}});
    run({"charging with no estimate", {{battery(30), 0, {}},
        {adapter(30, true), t, {Command::post(chargeCard("Charging", "30%", 0.3, std::nullopt, 8.0))}}}});
}

TEST(PowerPolicyTest, ChargingThatEndsAtTheTopTurnsIntoTheFullCard)
{
    const double t = 100;
    // The removal is sent even though the card's 8 seconds are long over.
    run({"after the window: removal, then the full card",
         {
             {battery(90), 0, {}},
             {adapter(99, true), t, {Command::post(chargeCard("Charging", "99%", 0.99, std::nullopt, 8.0))}},
             {adapter(100, false), t + 20, {Command::remove("power-charge"), Command::post(kFullCard)}},
             {adapter(100, false), t + 21, {}},
         }});
    // The refresh still carries the 6 seconds left of the window. Charging again at t + 3 without
    // unplugging is no new plug-in, so no card opens.
    run({"within the window: refresh first; the full card closes the window",
         {
             {battery(90), 0, {}},
             {adapter(99, true), t, {Command::post(chargeCard("Charging", "99%", 0.99, std::nullopt, 8.0))}},
             {adapter(100, false), t + 2,
              {Command::post(chargeCard("Plugged in", "Battery full", 1.0, std::nullopt, 6.0)),
               Command::remove("power-charge"), Command::post(kFullCard)}},
             // The window was cleared with the full card: no further refresh.
             {adapter(99, true), t + 3, {}},
         }});
    run({"charging that stops at 99 % is full",
         {
             {battery(90), 0, {}},
             {adapter(98, true), t, {Command::post(chargeCard("Charging", "98%", 0.98, std::nullopt, 8.0))}},
             {adapter(99, false), t + 30, {Command::remove("power-charge"), Command::post(kFullCard)}},
         }});
    run({"charging that stops at 98 % is not full",
         {
             {battery(90), 0, {}},
             {adapter(98, true), t, {Command::post(chargeCard("Charging", "98%", 0.98, std::nullopt, 8.0))}},
             {adapter(98, false), t + 30, {}},
         }});
    // The first reading posts nothing but is remembered as charging, and that lets the second
    // announce the full battery.
    run({"a first reading cannot announce a full battery",
         {{adapter(99, true), t, {}},
          {adapter(100, false), t + 1, {Command::remove("power-charge"), Command::post(kFullCard)}}}});
}

TEST(PowerPolicyTest, PullingTheChargerAndTheLowCard)
{
    // No charging card was posted at the start, yet pulling the plug sends its removal, once.
    run({"pulled: exactly one removal of the charging card",
         {{adapter(80, true), 0, {}}, {battery(80), 5, {Command::remove("power-charge")}}, {battery(79), 6, {}}}});
    run({"pulled at 15 %: removal, then the low card",
         {{adapter(15, true), 0, {}},
          {battery(15), 5,
           {Command::remove("power-charge"),
            lowPost("Battery at 15%", "Plug in soon", "battery.25percent", Tone::warning)}}}});
    // The last step is 130 seconds after the plug-in at 70, past the window, and the low card is
    // already gone, so nothing is left to send.
    run({"low card posted on every low reading, removed by the adapter after the charging card",
         {{battery(15), 0, {lowPost("Battery at 15%", "Plug in soon", "battery.25percent", Tone::warning)}},
          {battery(14, 20), 60, {lowPost("Battery at 14%", "20 min left", "battery.25percent", Tone::warning)}},
          {adapter(14, true), 70,
           {Command::post(chargeCard("Charging", "14%", 0.14, std::nullopt, 8.0)), Command::remove("power-low")}},
          {adapter(15, true), 200, {}}}});
    run({"low card removed once the battery climbs above 20 %",
         {{battery(20), 0, {lowPost("Battery at 20%", "Plug in soon", "battery.25percent", Tone::warning)}},
          {battery(21), 60, {Command::remove("power-low")}},
          {battery(22), 120, {}}}});
}
