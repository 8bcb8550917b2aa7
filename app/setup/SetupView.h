#pragma once

#include "app/layers/FrameClock.h"
#include "app/layers/ValueTween.h"
#include "app/setup/SetupTexts.h"
#include "app/time/TimeSource.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QPixmap>
#include <QWidget>

#include <array>

class MiniOrb;
class PillButton;
class QLabel;
class SetupRow;

// The setup window's content and the window itself: a 480 x 640 card with a soft
// gradient, the orb and the title in its header, the subtitle, one row per step and
// the bar with "Done" or "Later". Texts are word-wrapping labels in layouts; the
// background, buttons and symbols are painted. A new card cross-fades from the old
// one over 0.2 s (ease-out) while the window shows, stepped by the app's frame clock.
// Pressing its background starts a move of the window by the window manager; Escape
// asks to close like the window manager's close button; Tab moves between its buttons.
//
// It shows what it is given and reports presses; the setup window decides. Main
// thread only (checked in debug builds).
class SetupView final : public QWidget {
public:
    // The cross-fade reads `time` and steps on `frames`; both must outlive it.
    SetupView(TimeSource& time, FrameClock& frames, QWidget* parent = nullptr);
    ~SetupView() override;

    // Shows the card; with Transition::crossFade while visible, the old card fades out
    // over the new one.
    enum class Transition { none, crossFade };
    void setCard(const SetupTexts::Card& card, Transition transition);
    [[nodiscard]] const SetupTexts::Card& card() const { return m_card; }

    // The card's widgets, holding its texts (a hidden view takes them in on the first
    // of these calls or when it shows).
    [[nodiscard]] QLabel* titleLabel();
    [[nodiscard]] QLabel* subtitleLabel();
    [[nodiscard]] SetupRow* row(std::size_t index);
    [[nodiscard]] PillButton* barButton();
    [[nodiscard]] MiniOrb* orb() const { return m_orb; }
    // The opacity of the old card still fading out (0 when none).
    [[nodiscard]] double crossFadeOpacity() const;

    // A row's button.
    Signal<SetupStep> opened;
    // The bar's button.
    Signal<> done;
    // The window manager's close button, or Escape as in any dialog (the window is not
    // closed by Qt: whoever listens hides it).
    Signal<> closeRequested;

    static constexpr int kWidth = 480;
    static constexpr int kHeight = 640;
    static constexpr int kPadding = 28;
    static constexpr int kTopExtra = 14;
    static constexpr int kSpacing = 16;
    static constexpr double kCrossFadeSeconds = 0.2;

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Ghost;

    void crossFadeFrame(double now);
    // Puts the card's texts into the widgets, when they are not there yet.
    void applyCard();

    SORVANE_THREAD_CHECKER(m_threadChecker);
    SetupTexts::Card m_card;
    bool m_cardPending = false;
    MiniOrb* m_orb = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    std::array<SetupRow*, 2> m_rows{};
    PillButton* m_bar = nullptr;
    Ghost* m_ghost = nullptr;
    TimeSource& m_time;
    FrameClock& m_frames;
    ValueTween m_crossFade;
    FrameClock::Subscription m_crossFadeFrames;
    std::array<Connection, 2> m_rowsOpened;
};
