/*
 * Pins down the setup rules by example. A truth table runs every combination of a status's three
 * flags through its queries, and the later tests cover equality, the raw names of the steps and
 * the settings location of each step. The cases share no state, so the tests can run in any order.
 */
#include "core/setup/SetupStatus.h"

#include "core/setup/SettingsPane.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using Steps = std::vector<SetupStep>;

TEST(SetupStatusTest, RulesForEveryStatus)
{
    struct Case {
        SetupStatus status;
        // Compared as a vector, so the order counts as well: notifications come before
        // accessibility.
        Steps pending;
        bool complete;
        bool showAtLaunch;
    };
    // All eight combinations. The launch column is false only when notifications and the mark are
    // both set: {true, false, true} stays hidden with accessibility still pending, while {false,
    // true, true} shows despite its mark.
    const Case kCases[] = {
        {{false, false, false}, {SetupStep::notifications, SetupStep::accessibility}, false, true},
        {{true, false, true}, {SetupStep::accessibility}, false, false},
        {{true, true, false}, {}, true, true},  // complete, but the mark is not set yet
        {{false, true, true}, {SetupStep::notifications}, false, true},
        {{true, true, true}, {}, true, false},
        {{false, false, true}, {SetupStep::notifications, SetupStep::accessibility}, false, true},
        {{true, false, false}, {SetupStep::accessibility}, false, true},
        {{false, true, false}, {SetupStep::notifications}, false, true},
    };
    for (const auto& c : kCases) {
        const auto& s = c.status;
        SCOPED_TRACE(testing::Message() << "notifications " << s.notifications << " accessibility "
                                        << s.accessibility << " welcomed " << s.welcomed);
        EXPECT_EQ(s.pending(), c.pending);
        EXPECT_EQ(s.isComplete(), c.complete);
        EXPECT_EQ(s.shouldShowAtLaunch(), c.showAtLaunch);
        // Accessibility has no say here: {true, false, false} may be remembered, {false, true,
        // true} may not.
        EXPECT_EQ(s.mayRememberAsSeen(), s.notifications);
        EXPECT_EQ(s.isDone(SetupStep::notifications), s.notifications);
        EXPECT_EQ(s.isDone(SetupStep::accessibility), s.accessibility);
    }
}

TEST(SetupStatusTest, EqualityCoversTheMark)
{
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_NE((SetupStatus{true, true, false}), (SetupStatus{true, true, true}));
    EXPECT_EQ((SetupStatus{true, false, true}), (SetupStatus{true, false, true}));
    EXPECT_EQ(SetupStatus{}, (SetupStatus{false, false, false}));
}

TEST(SetupStepTest, RawValuesAndOrder)
{
    EXPECT_EQ(kAllSetupSteps[0], SetupStep::notifications);
    EXPECT_EQ(kAllSetupSteps[1], SetupStep::accessibility);
    EXPECT_EQ(rawValue(SetupStep::notifications), "notifications");
    EXPECT_EQ(setupStepFromRaw("accessibility"), SetupStep::accessibility);
    EXPECT_EQ(setupStepFromRaw("notifications"), SetupStep::notifications);
    // Matching is exact: a capital, an empty string or a trailing blank gives no step.
    EXPECT_EQ(setupStepFromRaw("Accessibility"), std::nullopt);
    EXPECT_EQ(setupStepFromRaw(""), std::nullopt);
    EXPECT_EQ(setupStepFromRaw("accessibility "), std::nullopt);
    EXPECT_TRUE(isRequired(SetupStep::notifications));
    EXPECT_FALSE(isRequired(SetupStep::accessibility));
    const std::unordered_set<SetupStep> set{SetupStep::accessibility, SetupStep::accessibility, SetupStep::notifications};
    EXPECT_EQ(set.size(), 2u);
}

TEST(SettingsPaneTest, OnlyAccessibilityHasALocation)
{
    EXPECT_EQ(SettingsPane::url(SetupStep::notifications), std::nullopt);
    // Asserted, because the next line dereferences the optional.
    ASSERT_TRUE(SettingsPane::url(SetupStep::accessibility).has_value());
    EXPECT_FALSE(SettingsPane::url(SetupStep::accessibility)->empty());
    EXPECT_TRUE(SettingsPane::launchCommands(SetupStep::notifications).empty());
    for (const auto& command : SettingsPane::launchCommands(SetupStep::accessibility))
        EXPECT_FALSE(command.empty());
    // Without this check an empty list would pass the loop above unnoticed.
    EXPECT_FALSE(SettingsPane::launchCommands(SetupStep::accessibility).empty());
}

} // namespace
