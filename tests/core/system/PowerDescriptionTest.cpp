/*
 * Builds power descriptions from three kinds of input, fields set by hand, UPower values and sysfs
 * attribute texts, and checks the PowerReading each one gives. reading() turns a description into
 * a percentage, adapter and charging flags, and minutes. Missing or unusable input ends in a
 * default or an empty time, not in a failure.
 */
#include "core/system/PowerDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

PowerDescription battery(std::optional<std::int64_t> current, std::optional<std::int64_t> max)
{
    PowerDescription d;
    d.type = "InternalBattery";
    d.currentCapacity = current;
    d.maxCapacity = max;
    return d;
}

} // namespace

TEST(PowerDescriptionTest, PercentFromCapacities)
{
    struct Case {
        std::optional<std::int64_t> current, max;
        std::int64_t percent;
    };
    // Percent is current * 100 / max: 200 * 100 / 300 gives 66.67 and is cut to 66. In the last
    // row that product is beyond 64 bits, and the result stays at the largest value instead of
    // wrapping.
    const Case kCases[] = {
        {57, 0, 57},            // max below 1: current as it is
        {200, 300, 66},         // truncated
        {std::nullopt, 100, 0}, // missing current counts 0
        {45, std::nullopt, 45}, // missing max counts 100
        {-5, 100, -5},          // not clamped
        {std::numeric_limits<std::int64_t>::max(), 1, std::numeric_limits<std::int64_t>::max()}, // no overflow
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.current.value_or(-999) << "/" << c.max.value_or(-999));
        EXPECT_EQ(battery(c.current, c.max).reading().percent, c.percent);
    }
}

TEST(PowerDescriptionTest, StateChargingAndTimes)
{
    auto d = battery(50, 100);
    d.powerSourceState = "AC Power";
    d.isCharging = true;
    d.timeToFullCharge = 90;
    // A negative time means unknown and comes out empty, whereas the 0 minutes set further down
    // are kept.
    d.timeToEmpty = -1;
    EXPECT_EQ(d.reading(), (PowerReading {50, true, true, 90, std::nullopt}));
    d.powerSourceState = "Battery Power";
    // A missing charging flag counts as not charging.
    d.isCharging.reset();
    d.timeToFullCharge = 0;
    d.timeToEmpty = 212;
    EXPECT_EQ(d.reading(), (PowerReading {50, false, false, 0, 212}));
}

TEST(PowerDescriptionTest, FirstInternalBatteryOnly)
{
    PowerDescription ups;
    ups.type = "UPS";
    ups.currentCapacity = 10;
    EXPECT_EQ(PowerDescription::reading({ups}), std::nullopt);
    // The UPS at 10% is passed over, and the first of the two batteries wins, 80 and not 10.
    EXPECT_EQ(PowerDescription::reading({ups, battery(80, 100), battery(10, 100)})->percent, 80);
    EXPECT_EQ(PowerDescription::reading({}), std::nullopt);
}

// The arguments are percent, state, seconds to full, seconds to empty and whether the system runs
// on battery. Seconds are cut to whole minutes: 212 * 60 + 30 = 12750 gives 212. Zero seconds
// means no estimate, unlike 0 minutes in a description. Infinity and 1e300 become 0 percent, not
// 100.
TEST(PowerDescriptionTest, FromUPower)
{
    // 87.9 % discharging, 3 h 32 min left, no time to full.
    EXPECT_EQ(PowerDescription::fromUPower(87.9, 2, 0, 212 * 60 + 30, true).reading(),
              (PowerReading {87, false, false, std::nullopt, 212}));
    // Charging (state 1) on AC, 90 minutes to full.
    EXPECT_EQ(PowerDescription::fromUPower(50, 1, 5400, 0, false).reading(),
              (PowerReading {50, true, true, 90, std::nullopt}));
    // Fully charged (state 4) on AC: not charging.
    EXPECT_EQ(PowerDescription::fromUPower(100, 4, 0, 0, false).reading(), (PowerReading {100, true, false}));
    // Odd percentages from the bus.
    for (double odd : {std::nan(""), -3.0, std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_EQ(PowerDescription::fromUPower(odd, 2, -5, -5, true).reading(), (PowerReading {0, false, false}));
}

TEST(PowerDescriptionTest, SysfsIntegers)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // White space around the number is allowed, and so is one leading minus; the rest must be
    // digits and fit 64 bits, or there is no value.
    const Case kCases[] = {
        {"57\n", 57}, {" 57 ", 57}, {"0", 0}, {"-12", -12}, {"", std::nullopt}, {"\n", std::nullopt},
        {"abc", std::nullopt}, {"12abc", std::nullopt}, {"--5", std::nullopt}, {"-", std::nullopt},
        {"+5", std::nullopt}, {"1.5", std::nullopt}, {"99999999999999999999999", std::nullopt},
        {"123456789012345678", 123456789012345678}, {"5\n\n", 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PowerDescription::sysfsInteger(c.text), c.value);
    }
}

TEST(PowerDescriptionTest, FromSysfs)
{
    using Supply = PowerDescription::SysfsSupply;
    const Supply ac {{"type", "Mains\n"}, {"online", "1\n"}};
    const Supply acOff {{"type", "Mains\n"}, {"online", "0\n"}};
    // The scope Device is what tells this battery from the one in bat.
    const Supply mouse {{"type", "Battery\n"}, {"scope", "Device\n"}, {"capacity", "5\n"}, {"status", "Discharging\n"}};
    // The time is in seconds: 2100 / 60 gives the 35 minutes expected below.
    const Supply bat {{"type", "Battery\n"}, {"capacity", "18\n"}, {"status", "Discharging\n"},
                      {"time_to_empty_now", "2100\n"}};
    // Energy comes before capacity: 20000000 of 30000000 gives 66, so the 99 is ignored.
    const Supply energy {{"type", "Battery\n"}, {"energy_now", "20000000\n"}, {"energy_full", "30000000\n"},
                         {"capacity", "99\n"}, {"status", "Charging\n"}};

    EXPECT_EQ(PowerDescription::fromSysfs({}), std::nullopt);
    EXPECT_EQ(PowerDescription::fromSysfs({ac, mouse}), std::nullopt); // a mouse is not the system battery

    auto r = PowerDescription::fromSysfs({mouse, acOff, bat})->reading();
    EXPECT_EQ(r, (PowerReading {18, false, false, std::nullopt, 35}));

    r = PowerDescription::fromSysfs({energy, ac})->reading();
    EXPECT_EQ(r, (PowerReading {66, true, true}));

    // No mains supply reported: the battery's status tells.
    EXPECT_TRUE(PowerDescription::fromSysfs({energy})->reading().onAC);
    EXPECT_FALSE(PowerDescription::fromSysfs({bat})->reading().onAC);
}

TEST(PowerDescriptionTest, BadSysfsValuesFallBack)
{
    using Supply = PowerDescription::SysfsSupply;
    for (const char* bad : {"", "-40", "lots", "999999999999999999999999999", "\x01\x02"}) {
        SCOPED_TRACE(bad);
        // The type alone makes this supply a battery, so there is a description to dereference;
        // with the other values unusable the percent falls to 0, and neither adapter nor charging
        // is assumed.
        const Supply s {{"type", "Battery"}, {"capacity", bad}, {"energy_now", bad}, {"energy_full", bad},
                        {"status", bad}, {"time_to_empty_now", bad}, {"time_to_full_now", bad}};
        const auto r = PowerDescription::fromSysfs({s})->reading();
        EXPECT_EQ(r, (PowerReading {0, false, false}));
    }
    // A full charge of 0 does not divide.
    const Supply zero {{"type", "Battery"}, {"energy_now", "5"}, {"energy_full", "0"}, {"capacity", "44"}};
    EXPECT_EQ(PowerDescription::fromSysfs({zero})->reading().percent, 44);
}
