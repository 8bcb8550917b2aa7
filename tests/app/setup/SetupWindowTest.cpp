#include "app/setup/SetupWindow.h"

#include "app/setup/PillButton.h"
#include "app/setup/SetupRow.h"
#include "app/setup/SetupTexts.h"
#include "app/setup/SetupView.h"
#include "core/setup/SettingsPane.h"
#include "tests/app/setup/SetupTestKit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QInputDevice>
#include <QKeyEvent>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using SetupTest::Fixture;
namespace fs = std::filesystem;

class SetupWindowTest : public Fixture {
protected:
    [[nodiscard]] std::string title() { return window->view().titleLabel()->text().toStdString(); }
    [[nodiscard]] std::string bar() { return window->view().barButton()->text().toStdString(); }
    [[nodiscard]] SetupRow& row(std::size_t i) { return *window->view().row(i); }
    void pressRowButton(std::size_t i) { row(i).button()->click(); }
    // A key pressed on `widget`, going up to its parents when it does not take it.
    void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        m_keyboardMade = true;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, modifiers);
            QApplication::sendEvent(widget, &event);
        }
    }

    ~SetupWindowTest() override
    {
        // Key events make Qt's primary keyboard, a child of the application, which the
        // test program's application cannot destroy at exit: it goes with the test.
        if (m_keyboardMade)
            delete const_cast<QInputDevice*>(QInputDevice::primaryKeyboard());
    }

private:
    bool m_keyboardMade = false;
};

TEST_F(SetupWindowTest, NoWelcomeKeepsTheWindowAwayAtLaunchEvenWhenEmptyButShowStillShows)
{
    for (const char* value : {"", "1"}) {
        SCOPED_TRACE(value);
        env["SORVANE_NO_WELCOME"] = value;
        auto& w = make();
        w.showIfNeeded();
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(w.isPolling());
        EXPECT_FALSE(fs::exists(setupFile()));
        w.show();
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.isPolling());
    }
}

TEST_F(SetupWindowTest, RecordingAtLaunchWritesTheMarkAndShowsNothing)
{
    recording = RecordingState::recording();
    auto& w = make();
    w.showIfNeeded();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.status().welcomed);
    EXPECT_EQ(home.read("support/setup.json"), "{\n  \"welcomed\": true\n}\n");
    EXPECT_EQ(fs::status(support()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The bus answers after the launch: the window waits for the answer to decide, so a run
// whose recording starts a moment later never flashes the window.
TEST_F(SetupWindowTest, AtLaunchTheWindowWaitsForTheBussAnswer)
{
    struct Case {
        const char* name;
        RecordingState answer;
        bool shows;
    };
    const Case cases[] = {
        {"recording", RecordingState::recording(), false},
        {"no bus", RecordingState::noSessionBus(), true},
        {"refused", RecordingState::busRefused("Rejected"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(support());
        recording = RecordingState();
        auto& w = make();
        w.showIfNeeded();
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(fs::exists(setupFile()));
        record(c.answer);
        EXPECT_EQ(w.isVisible(), c.shows);
        EXPECT_EQ(w.status().welcomed, !c.shows);
        // Only the launch waits: later answers never show it by themselves.
        w.view().close();
        record(RecordingState());
        record(RecordingState::noSessionBus());
        EXPECT_FALSE(w.isVisible());
    }
}

TEST_F(SetupWindowTest, AccessibilityAnswerArrivingLaterCountsAtOnceShownOrNot)
{
    // The bus is asked without waiting: the first look finds no answer yet.
    recording = RecordingState::recording();
    auto& w = make();
    w.showIfNeeded();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.status().accessibility);
    accessibility = true;
    accessibilityAnswered.emit(); // no poll runs while hidden: the answer itself counts
    EXPECT_TRUE(w.status().accessibility);
    EXPECT_TRUE(w.status().isComplete());
}

TEST_F(SetupWindowTest, WithoutASessionBusItShowsCentredFadingInAndNamesTheCauseAndTheRemedy)
{
    auto& w = make();
    w.showIfNeeded();
    ASSERT_TRUE(w.isVisible());
    auto& view = w.view();
    EXPECT_EQ(view.size(), QSize(480, 640));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((view.geometry().center() - screen.center()).manhattanLength(), 1);

    EXPECT_EQ(view.windowOpacity(), 0);
    time->advance(0.125);
    EXPECT_GT(view.windowOpacity(), 0.3);
    EXPECT_LT(view.windowOpacity(), 0.7);
    time->advance(0.2);
    EXPECT_EQ(view.windowOpacity(), 1);

    EXPECT_EQ(title(), "One thing before Sorvane works");
    EXPECT_EQ(view.subtitleLabel()->text().toStdString(),
              "Sorvane needs the desktop's notifications. What it reads never leaves this computer.");
    EXPECT_EQ(row(0).nameLabel()->text().toStdString(), "Read notifications");
    const std::string detail = row(0).detailLabel()->text().toStdString();
    EXPECT_THAT(detail, testing::StartsWith("No session bus."));
    EXPECT_THAT(detail, testing::HasSubstr("start Sorvane from your desktop session"));
    EXPECT_EQ(row(0).button()->text().toStdString(), "Try Again");
    EXPECT_TRUE(row(0).button()->isVisible());
    EXPECT_TRUE(row(1).isVisible());
    EXPECT_EQ(row(1).nameLabel()->text().toStdString(), "Drop on a dock or panel (optional)");
    EXPECT_EQ(row(1).button()->text().toStdString(), "Open Settings");
    EXPECT_EQ(bar(), "Later");
    EXPECT_FALSE(view.barButton()->isProminent());
    EXPECT_TRUE(w.isPolling());
    EXPECT_FALSE(fs::exists(setupFile()));
}

TEST_F(SetupWindowTest, TryAgainThatRecordsStartsTheReaderOnceSaysAllSetAndClosesAfterThreeSeconds)
{
    accessibility = true;
    auto& w = make();
    w.showIfNeeded();
    time->advance(1);
    pressRowButton(0);
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(alert->shown.empty());
    EXPECT_TRUE(w.status().notifications);
    EXPECT_TRUE(w.status().welcomed);
    EXPECT_EQ(readableCalls, 1);
    EXPECT_EQ(title(), "All set");
    EXPECT_EQ(bar(), "Done");
    EXPECT_TRUE(w.view().barButton()->isProminent());
    EXPECT_FALSE(row(0).button()->isVisible());
    EXPECT_EQ(row(0).detailLabel()->text().toStdString(), "Notifications are on.");

    time->advance(2.9);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isClosing());
    EXPECT_EQ(readableCalls, 1); // polls in between see no new change
    time->advance(0.15);
    EXPECT_TRUE(w.isClosing());
    EXPECT_FALSE(w.isPolling());
    time->advance(0.3);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.view().windowOpacity(), 1);
    EXPECT_EQ(readableCalls, 1);
}

TEST_F(SetupWindowTest, RecordingWithoutAccessibilityLeavesTheOptionalStepOpen)
{
    auto& w = make();
    w.showIfNeeded();
    pressRowButton(0);
    EXPECT_EQ(title(), "Notifications are on");
    EXPECT_EQ(w.view().subtitleLabel()->text().toStdString(),
              "One optional step left. You can do it later from the orb's menu.");
    EXPECT_EQ(bar(), "Later");
    time->advance(10);
    EXPECT_TRUE(w.isVisible());

    // Granting it later in the settings shows on the next poll and closes 3 s after.
    accessibility = true;
    time->advance(1);
    EXPECT_EQ(title(), "All set");
    EXPECT_EQ(row(1).detailLabel()->text().toStdString(),
              "Accessibility is on: you can let go of the drop on an app's icon.");
    time->advance(3.5);
    EXPECT_FALSE(w.isVisible());
}

// "On" only while recording: a try that fails again says the new cause with the bus's
// own words, as plain text, and keeps the button; while the bus has not answered there is
// nothing to press; recording that stops turns the row back.
TEST_F(SetupWindowTest, TheNotificationRowFollowsTheRecordingAndNeverClaimsMore)
{
    retryAnswer = RecordingState::busRefused("<b>Rejected</b> send message\nby policy");
    auto& w = make();
    w.show();
    pressRowButton(0);
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(w.status().notifications);
    const QLabel& detail = *row(0).detailLabel();
    EXPECT_EQ(detail.textFormat(), Qt::PlainText);
    EXPECT_THAT(detail.text().toStdString(),
                testing::StartsWith("The session bus refused to let Sorvane listen (<b>Rejected</b> send message by "
                                    "policy)."));
    EXPECT_EQ(row(0).button()->text().toStdString(), "Try Again");
    EXPECT_EQ(readableCalls, 0);

    record(RecordingState());
    EXPECT_FALSE(row(0).button()->isVisible());
    EXPECT_EQ(detail.text().toStdString(), "Connecting to the session bus\u2026");
    pressRowButton(0); // a hidden button's click: still no second monitor while one starts
    EXPECT_EQ(retries, 1);

    record(RecordingState::recording());
    EXPECT_TRUE(w.status().notifications);
    EXPECT_EQ(detail.text().toStdString(), "Notifications are on.");
    pressRowButton(0);
    EXPECT_EQ(retries, 1);

    record(RecordingState::noSessionBus());
    EXPECT_FALSE(w.status().notifications);
    EXPECT_TRUE(w.status().welcomed); // the mark never goes back
    EXPECT_THAT(detail.text().toStdString(), testing::StartsWith("No session bus."));
    EXPECT_TRUE(row(0).button()->isVisible());
}

TEST_F(SetupWindowTest, ASandboxedRunShowsOneRowCountsAccessibilityAndClosesWhenRecordingStarts)
{
    sandboxed = true;
    auto& w = make();
    w.showIfNeeded();
    ASSERT_TRUE(w.isVisible());
    EXPECT_TRUE(w.status().accessibility);
    EXPECT_TRUE(row(0).isVisible());
    EXPECT_FALSE(row(1).isVisible());
    EXPECT_EQ(w.view().card().rows.size(), 1u);
    pressRowButton(0);
    EXPECT_TRUE(w.status().isComplete());
    EXPECT_EQ(title(), "All set");
    EXPECT_EQ(bar(), "Done");
    time->advance(3.3);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(SetupWindowTest, ASandboxSeenOnAPollRedrawsTheRowsEvenWhenTheStatusStaysTheSame)
{
    accessibility = true;
    auto& w = make();
    w.show();
    ASSERT_EQ(w.view().card().rows.size(), 2u);
    const SetupStatus before = w.status();

    sandboxed = true;
    time->advance(1);
    EXPECT_EQ(w.status(), before);
    EXPECT_EQ(w.view().card().rows.size(), 1u);
}

TEST_F(SetupWindowTest, ShowWhileClosingCancelsTheHidingAndPollsAgain)
{
    auto& w = make();
    w.show();
    time->advance(1);
    w.close();
    EXPECT_TRUE(w.isClosing());
    EXPECT_FALSE(w.isPolling());
    time->advance(0.1);
    const double midway = w.view().windowOpacity();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 1);
    w.show();
    EXPECT_FALSE(w.isClosing());
    EXPECT_TRUE(w.isPolling());
    time->advance(1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.view().windowOpacity(), 1);

    // A second close while closing changes nothing; the fade's end hides it.
    w.close();
    w.close();
    time->advance(0.3);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.view().windowOpacity(), 1);
}

TEST_F(SetupWindowTest, ShowWhileVisibleKeepsItsPlaceAndSize)
{
    auto& w = make();
    w.show();
    time->advance(0.5);
    w.view().move(w.view().pos() + QPoint(-37, 23)); // the user dragged it
    const QRect moved = w.view().geometry();
    w.show();
    EXPECT_EQ(w.view().geometry(), moved);
    EXPECT_EQ(w.view().windowOpacity(), 1);

    // Hidden and shown again: centred anew.
    w.close();
    time->advance(0.5);
    ASSERT_FALSE(w.isVisible());
    w.show();
    EXPECT_NE(w.view().geometry(), moved);
}

TEST_F(SetupWindowTest, CompletionWhileHiddenClosesNothingAndIsNotRememberedForLater)
{
    auto& w = make();
    w.show();
    time->advance(0.5);
    w.view().close(); // the title bar's close button
    EXPECT_FALSE(w.isVisible());
    accessibility = true;
    time->advance(1); // the poll's next tick sees the window hidden and stops
    EXPECT_FALSE(w.isPolling());
    EXPECT_FALSE(w.status().accessibility);
    record(RecordingState::recording()); // counts at once, hidden or not
    EXPECT_TRUE(w.status().notifications);

    w.show(); // completion is seen by show's own refresh, before the window is visible
    EXPECT_TRUE(w.status().isComplete());
    EXPECT_EQ(readableCalls, 1);
    time->advance(10);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isClosing());
}

TEST_F(SetupWindowTest, TheReadableCallbackFiresOncePerChangeToRecording)
{
    recording = RecordingState::recording();
    auto& w = make();
    w.show();
    EXPECT_EQ(readableCalls, 0);
    record(RecordingState::busRefused("gone"));
    time->advance(1);
    EXPECT_EQ(readableCalls, 0);
    record(RecordingState::recording());
    record(RecordingState::recording());
    time->advance(1);
    EXPECT_EQ(readableCalls, 1);
    record(RecordingState::noSessionBus());
    record(RecordingState::recording());
    EXPECT_EQ(readableCalls, 2);
    EXPECT_TRUE(w.status().welcomed); // the mark never goes back
}

TEST_F(SetupWindowTest, TheWindowManagersCloseHidesAtOnceAndNeverEndsTheRun)
{
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    auto& w = make();
    w.show();
    time->advance(0.1);
    EXPECT_FALSE(w.view().close()); // refused to Qt: the window only hides
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.view().windowOpacity(), 1);
    EXPECT_EQ(lastClosed.count(), 0);
    time->advance(1);
    EXPECT_FALSE(w.isPolling());
    w.show();
    EXPECT_TRUE(w.isVisible());
}

// A dialog's keys: Escape closes it as the window manager's close button does, wherever
// the focus is; Tab walks its buttons and the focused one is marked.
TEST_F(SetupWindowTest, EscapeClosesTheWindowAndTabShowsWhereTheFocusIs)
{
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    auto& w = make();
    w.show();
    time->advance(0.5);
    auto& view = w.view();
    press(&view, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(view.windowOpacity(), 1);
    EXPECT_EQ(lastClosed.count(), 0);
    time->advance(1);
    EXPECT_FALSE(w.isPolling());

    // From a focused button as well; a modified Escape is not the dialog's.
    w.show();
    time->advance(0.5);
    QApplication::setActiveWindow(&view);
    PillButton& tryAgain = *row(0).button();
    tryAgain.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tryAgain.hasFocus());
    press(&tryAgain, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_TRUE(w.isVisible());

    // The focus ring: the focused button draws differently from the same button without it.
    const QRect where(tryAgain.mapTo(&view, QPoint()), tryAgain.size());
    const QImage focused = view.grab(where).toImage();
    press(&view, Qt::Key_Tab);
    EXPECT_FALSE(tryAgain.hasFocus());
    EXPECT_TRUE(row(1).button()->hasFocus());
    const QImage unfocused = view.grab(where).toImage();
    EXPECT_NE(focused, unfocused);
    // The ring is dark ink at the capsule's edge, in the middle of its left or right side.
    const QColor ringPixel = focused.pixelColor(focused.width() - 2, focused.height() / 2);
    EXPECT_LT(qGray(ringPixel.rgb()), 100);
    EXPECT_GT(qGray(unfocused.pixelColor(unfocused.width() - 2, unfocused.height() / 2).rgb()), 100);

    press(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(SetupWindowTest, WithoutACompositorItShowsAndHidesWithoutFading)
{
    compositing = false;
    auto& w = make();
    w.show();
    EXPECT_EQ(w.view().windowOpacity(), 1);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.isClosing());
}

TEST_F(SetupWindowTest, AStatusChangeCrossFadesTheCardOverAFifthOfASecond)
{
    auto& w = make();
    w.show();
    time->advance(0.5);
    EXPECT_EQ(w.view().crossFadeOpacity(), 0);
    accessibility = true;
    time->advance(0.5); // the poll at 1 s sees it
    EXPECT_EQ(w.view().crossFadeOpacity(), 1);
    time->advance(0.1);
    EXPECT_GT(w.view().crossFadeOpacity(), 0);
    EXPECT_LT(w.view().crossFadeOpacity(), 0.5); // ease-out: most of the way at half time
    time->advance(0.11);
    EXPECT_EQ(w.view().crossFadeOpacity(), 0);
    EXPECT_EQ(row(1).detailLabel()->text().toStdString(),
              "Accessibility is on: you can let go of the drop on an app's icon.");
}

// The fades share the app's one display-rate tick: it runs while one moves and stops once
// the last has ended, whichever way it ended.
TEST_F(SetupWindowTest, FadesStepOnTheSharedFrameClockAndLetGoOfItWhenOver)
{
    auto& w = make();
    EXPECT_FALSE(frames.isRunning());
    w.show();
    EXPECT_TRUE(frames.isRunning());
    time->advance(0.3);
    EXPECT_EQ(w.view().windowOpacity(), 1);
    EXPECT_FALSE(frames.isRunning());

    accessibility = true;
    time->advance(0.8); // the poll at 1 s starts the cross-fade
    EXPECT_GT(w.view().crossFadeOpacity(), 0);
    EXPECT_TRUE(frames.isRunning());
    time->advance(0.2);
    EXPECT_EQ(w.view().crossFadeOpacity(), 0);
    EXPECT_FALSE(frames.isRunning());

    w.close();
    EXPECT_TRUE(frames.isRunning());
    time->advance(0.3);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(frames.isRunning());

    // The title bar's close in the middle of a fade ends it at once.
    w.show();
    time->advance(0.1);
    ASSERT_TRUE(frames.isRunning());
    w.view().close();
    EXPECT_FALSE(frames.isRunning());
}

TEST_F(SetupWindowTest, OpenSettingsLaunchesTheDesktopsSettingsOrSaysWhereToLook)
{
    auto& w = make();
    w.show();
    pressRowButton(1);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], SettingsPane::launchCommands(SetupStep::accessibility));
    EXPECT_TRUE(alert->shown.empty());

    settingsInstalled = false;
    pressRowButton(1);
    ASSERT_EQ(alert->shown.size(), 1u);
    EXPECT_EQ(alert->shown[0].first, SetupTexts::kNoSettingsMessage);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(SetupWindowTest, DoneAndLaterBothClose)
{
    auto& w = make();
    w.show();
    w.view().barButton()->click();
    EXPECT_TRUE(w.isClosing());
    time->advance(0.3);
    EXPECT_FALSE(w.isVisible());
}

// "setup.json" from outside: whatever it holds, the window starts, reads it as not
// welcomed, and the first readable store replaces it with the mark, whole. A file that
// is not JSON, or too large to read, is first set aside beside it, not overwritten.
TEST_F(SetupWindowTest, ABadSetupFileReadsAsNotWelcomedAndIsReplacedWhole)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool setAside = true;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not JSON", "welcomed: yes"},
        {"array", "[true]", false},
        {"text value", "{\"welcomed\": \"true\"}", false},
        {"number", "{\"welcomed\": 1}", false},
        {"10 MB array", "[" + [] {
             std::string numbers;
             numbers.reserve(10 << 20);
             while (numbers.size() < (10u << 20))
                 numbers += "1,";
             return numbers + "1]";
         }()},
        {"10 MB object", "{\"welcomed\": true, \"pad\": \"" + std::string(10 << 20, 'x') + "\"}"},
        {"10 MB of nesting", std::string(10 << 20, '[')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(support());
        home.write("support/setup.json", c.bytes);
        recording = RecordingState::noSessionBus();
        auto& w = make();
        EXPECT_FALSE(w.status().welcomed);
        w.showIfNeeded();
        EXPECT_TRUE(w.isVisible());
        w.view().close();
        record(RecordingState::recording());
        w.showIfNeeded();
        EXPECT_EQ(w.isVisible(), false);
        EXPECT_EQ(home.read("support/setup.json"), "{\n  \"welcomed\": true\n}\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(support()), fs::directory_iterator()), c.setAside ? 2 : 1);
    }
}

TEST_F(SetupWindowTest, AnUnreadableOrUnwritableSetupFileNeverBreaksTheWindow)
{
    // A folder where the file should be: it cannot be read nor replaced.
    fs::create_directories(setupFile());
    recording = RecordingState::recording();
    auto& w = make();
    w.showIfNeeded();
    EXPECT_FALSE(w.isVisible()); // welcomed for this run all the same
    EXPECT_TRUE(w.status().welcomed);
    EXPECT_TRUE(fs::is_directory(setupFile()));
    EXPECT_EQ(std::distance(fs::directory_iterator(support()), fs::directory_iterator()), 1); // no stray temp file

    // A support folder that cannot be made (a file stands in its way).
    home.write("blocked", "x");
    env["SORVANE_HOME"] = home / "blocked/support";
    auto& again = make();
    again.showIfNeeded();
    EXPECT_TRUE(again.status().welcomed);
    EXPECT_EQ(home.read("blocked"), "x");
}

} // namespace
