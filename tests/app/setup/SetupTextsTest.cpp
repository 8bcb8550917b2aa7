/*
 * Checks the wording of the setup card as plain data, with no window, application or clock. Each
 * test passes a status, the sandbox answer and a recording state to SetupTexts::card and reads the
 * returned card: title, bar button and rows. The status decides which rows are done, while the
 * recording state explains a notifications row that is still open.
 */
#include "app/setup/SetupTexts.h"

#include "core/support/Utf8.h"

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
    // The first two flags are notifications and accessibility, as the row checks below show.
    // Accessibility alone does not move the title: the second case reads like the first.
    const Case cases[] = {
        {{false, false, false}, "One thing before Sorvane works", "Later", false},
        {{false, true, true}, "One thing before Sorvane works", "Later", false},
        {{true, false, false}, "Notifications are on", "Later", false},
        {{true, true, false}, "All set", "Done", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The recording state stays "no session bus" even where notifications are true, so a done
        // row must come from the status alone.
        const auto card = SetupTexts::card(c.status, Sandboxed::no, RecordingState::noSessionBus());
        EXPECT_EQ(card.title, c.title);
        EXPECT_EQ(card.barButton, c.bar);
        EXPECT_EQ(card.barProminent, c.prominent);
        // Stops the test on a wrong count, since both rows are indexed next.
        ASSERT_EQ(card.rows.size(), 2u);
        EXPECT_EQ(card.rows[0].done, c.status.notifications);
        EXPECT_EQ(card.rows[1].done, c.status.accessibility);
        for (const auto& row : card.rows) {
            // Holds for a settled state such as this one; while the bus is still connecting, an
            // open row has no button either.
            EXPECT_EQ(row.button.empty(), row.done);
            EXPECT_EQ(row.symbol == SetupTexts::Symbol::checkmark, row.done);
        }
    }
}

TEST(SetupTextsTest, ASandboxedCardHasOnlyTheNotificationsRow)
{
    const auto card = SetupTexts::card({false, true, false}, Sandboxed::yes, RecordingState::noSessionBus());
    ASSERT_EQ(card.rows.size(), 1u);
    EXPECT_EQ(card.rows[0].step, SetupStep::notifications);
    EXPECT_EQ(card.rows[0].symbol, SetupTexts::Symbol::folder);
}

// The notifications row says why nothing is recorded and what to do, offers "Try Again"
// only once the bus has answered no, and says "on" only for a recording status.
TEST(SetupTextsTest, TheNotificationsRowNamesTheCauseAndTheRemedy)
{
    struct Case {
        const char* name;
        RecordingState recording;
        const char* detailStart;
        const char* remedy; // a part of the detail; empty: none
        const char* button;
    };
    const Case cases[] = {
        {"no bus", RecordingState::noSessionBus(), "No session bus.", "start Sorvane from your desktop session",
         "Try Again"},
        {"refused", RecordingState::busRefused("AccessDenied: not allowed"),
         "The session bus refused to let Sorvane listen (AccessDenied: not allowed).",
         "start Sorvane from your desktop session", "Try Again"},
        {"starting", RecordingState(), "Connecting to the session bus\u2026", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The card is a temporary, so the row is copied out of it, not referenced.
        const auto row = SetupTexts::card({false, false, true}, Sandboxed::no, c.recording).rows[0];
        EXPECT_FALSE(row.done);
        // rfind from position 0 can match only at the start, so this is a "starts with" test.
        EXPECT_EQ(row.detail.rfind(c.detailStart, 0), 0u) << row.detail;
        // Lowered on both sides because the remedy may open a sentence. An empty remedy is found
        // at 0 and passes.
        EXPECT_NE(Utf8::lowered(row.detail).find(Utf8::lowered(c.remedy)), std::string::npos) << row.detail;
        EXPECT_EQ(row.button, c.button);
        // Nothing of the other platform's folder choice is left.
        for (const char* word : {"folder", "macOS", "Mac", "Open"})
            EXPECT_EQ(row.detail.find(word), std::string::npos) << word;
    }
    // A status that is not recording never reads "on", whatever the state says.
    const auto recording = SetupTexts::card({false, false, true}, Sandboxed::no, RecordingState::recording());
    // The leading space keeps "session" from matching.
    EXPECT_EQ(recording.rows[0].detail.find(" on"), std::string::npos);
    const auto on = SetupTexts::card({true, false, true}, Sandboxed::no, RecordingState::recording());
    EXPECT_EQ(on.rows[0].detail, "Notifications are on.");
    EXPECT_TRUE(on.rows[0].button.empty());
}

// Texts of this desktop: a dock or panel of any kind, never the other platform's Dock or Mac.
TEST(SetupTextsTest, NoTextSpeaksOfTheOtherPlatform)
{
    for (const SetupStatus status : {SetupStatus {false, false, false}, SetupStatus {true, false, true},
                                     SetupStatus {true, true, true}}) {
        // The refusal's reason can be quoted in the detail, so it is a neutral "x" that holds none
        // of the forbidden words.
        const auto card = SetupTexts::card(status, Sandboxed::no, RecordingState::busRefused("x"));
        std::string all = card.title + " " + card.subtitle;
        for (const auto& row : card.rows)
            all += " " + row.name + " " + row.detail + " " + row.button;
        SCOPED_TRACE(all);
        // The search is case-sensitive: "a dock or panel" passes and "Dock" fails, and "macOS"
        // needs its own entry beside "Mac".
        for (const char* word : {"Dock", "Mac", "macOS", "folder"})
            EXPECT_EQ(all.find(word), std::string::npos) << word;
    }
}

} // namespace
