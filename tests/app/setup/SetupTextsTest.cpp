#include "app/setup/SetupTexts.h"

#include <gtest/gtest.h>

namespace {

using SetupTexts::Sandboxed;

TEST(SetupTextsTest, TitleSubtitleAndBarFollowTheStatus)
{
    struct Case {
        SetupStatus status;
        const char* title;
        const char* bar;
        bool prominent;
    };
    const Case cases[] = {
        {{false, false, false}, "One thing before Sorvane works", "Later", false},
        {{false, true, true}, "One thing before Sorvane works", "Later", false},
        {{true, false, false}, "Notifications are on", "Later", false},
        {{true, true, false}, "All set", "Done", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto card = SetupTexts::card(c.status, Sandboxed::no);
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.barButton, c.bar);
        EXPECT_EQ(card.barProminent, c.prominent);
        ASSERT_EQ(card.rows.size(), 2u);
        EXPECT_EQ(card.rows[0].done, c.status.notifications);
        EXPECT_EQ(card.rows[1].done, c.status.accessibility);
        for (const auto& row : card.rows) {
            EXPECT_EQ(row.button.empty(), row.done);
            EXPECT_EQ(row.symbol == SetupTexts::Symbol::checkmark, row.done);
        }
    }
}

TEST(SetupTextsTest, ASandboxedCardHasOnlyTheNotificationsRow)
{
    const auto card = SetupTexts::card({false, true, false}, Sandboxed::yes);
    ASSERT_EQ(card.rows.size(), 1u);
    EXPECT_EQ(card.rows[0].step, SetupStep::notifications);
    EXPECT_EQ(card.rows[0].symbol, SetupTexts::Symbol::folder);
}

} // namespace
