/*
 * Builds states through the static factories of RecordingState and checks the text each one
 * carries. One test passes raw bus text in through busRefused and compares the stored message with
 * its cleaned form. The other reads explanation() for default, recording and failed states, where
 * a refused state repeats its stored message inside the sentence.
 */
#include "core/notifications/RecordingState.h"

#include <gtest/gtest.h>

namespace {

// The bus's words come from outside and end up in a label and a log line: one line of
// valid text of bounded length, and never empty.
TEST(RecordingStateTest, TheBussMessageIsOneBoundedLineOfValidText)
{
    struct Case {
        const char* name;
        std::string message;
        std::string kept;
    };
    // Each line break or tab becomes one space and the end is not trimmed, hence the space after
    // "three". The \xff literal is split because a hex escape would otherwise take the b as
    // another digit.
    const Case cases[] = {
        {"plain", "Rejected send message", "Rejected send message"},
        {"lines and tabs", "one\ntwo\tthree\r", "one two three "},
        {"invalid bytes", "a\xff" "b", "a\uFFFD" "b"},
        {"empty", "", "no reason given"},
        {"long", std::string(1000, 'x'), std::string(RecordingState::kMaxMessage, 'x') + "\u2026"},
        // The cut never splits a character: 'é' is two bytes, so 120 of them fill the bound.
        {"long accents", [] {
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += "\u00e9";
             return s;
         }(),
         [] {
             std::string s;
             for (std::size_t i = 0; i < RecordingState::kMaxMessage / 2; ++i)
                 s += "\u00e9";
             return s + "\u2026";
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingState state = RecordingState::busRefused(c.message);
        EXPECT_EQ(state.phase, RecordingState::Phase::busRefused);
        EXPECT_EQ(state.message, c.kept);
        EXPECT_TRUE(state.hasFailed());
        EXPECT_FALSE(state.isRecording());
    }
}

TEST(RecordingStateTest, OnlyAFailureHasAnExplanationAndItNamesCauseAndRemedy)
{
    EXPECT_EQ(RecordingState().explanation(), "");
    EXPECT_EQ(RecordingState::recording().explanation(), "");
    EXPECT_FALSE(RecordingState().hasFailed());
    EXPECT_FALSE(RecordingState().isRecording());
    for (const RecordingState& failed : {RecordingState::noSessionBus(), RecordingState::busRefused("Denied")}) {
        const std::string line = failed.explanation();
        SCOPED_TRACE(line);
        // The two failures share one loop, so the phase picks the cause to look for; a refusal
        // quotes its message in parentheses.
        EXPECT_NE(line.find(failed.phase == RecordingState::Phase::noSessionBus ? "no session bus"
                                                                                 : "refused a monitor (Denied)"),
                  std::string::npos);
        EXPECT_NE(line.find("Try Again"), std::string::npos);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    EXPECT_NE(RecordingState::noSessionBus(), RecordingState::busRefused(""));
    // Two refusals with different messages are unequal, so equality cannot rest on the phase
    // alone.
    EXPECT_NE(RecordingState::busRefused("a"), RecordingState::busRefused("b"));
}

} // namespace
