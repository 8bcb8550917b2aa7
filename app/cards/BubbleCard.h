#pragma once

#include "app/cards/CardHover.h"
#include "app/cards/CardMenu.h"
#include "app/cards/CardOutline.h"
#include "app/cards/WaterBubble.h"
#include "app/layers/FrameClock.h"
#include "app/time/TimeSource.h"
#include "app/panels/HudWindow.h"
#include "app/panels/OpaqueBackdrop.h"
#include "app/panels/PictureSurface.h"
#include "core/model/HUDWidget.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TimeSource;
class Timer;
class WidgetStore;

// One card beside the orb, in its own 96 by 112 window: the water bubble, which grows
// by 1.3 while the pointer rests on it and then shows its two-line label and its close
// button (CardHover, CardOutline), the context menu (CardMenu), and the presses on the
// bubble handed to the card windows.
// The face is computed again every second; the water moves on the cards' shared clock
// while the card is shown, and the card skips the ticks on which it would not move a visible
// step (most of them), so the process is not woken for a frame that draws nothing. A change
// of the widget or the face only marks the card: it is painted on the shared clock's next
// frame, once however many changes came before it. The pointer resting on the card holds its
// widget in the store, so it does not expire meanwhile.
//
// The card is drawn into its own picture (PictureSurface), which puts the rows a frame
// changed straight on the window where it allows: a widget repaint waits for the X server
// every time, which for a card costs more than the rows. On a frame where only the bubble
// changed (its water moved a visible step, its number ticked) only the rows the bubble
// reports are drawn again; the hover's animations draw the whole card.
//
// Clicks land only on the bubble's circle and, while it shows, the close button: the
// window's input region is those two circles, and presses elsewhere are ignored. Without
// a compositor the window is cut to what it draws, over an opaque backdrop (CardOutline).
//
// Main thread only. Never fails; texts of any length draw cut to their lines.
class BubbleCard final : public HudWindow {
public:
    enum class Phase { down, dragged, up };

    static constexpr int kWidth = CardOutline::kWidth;
    static constexpr int kHeight = CardOutline::kHeight;
    static constexpr double kDiameter = CardOutline::kDiameter;
    static constexpr double kBubbleTop = CardOutline::kBubbleTop;
    static constexpr double kHoverScale = CardHover::kScale;
    // A card animates its water and hover at most 30 times a second.
    static constexpr double kAnimationInterval = 1.0 / 30;

    // `quit` carries out "Quit Sorvane"; without one the application quits.
    BubbleCard(HUDWidget widget, WidgetStore& store, TimeSource& time, FrameClock& clock,
               std::function<void()> quit = {}, QWidget* parent = nullptr);
    ~BubbleCard() override;

    // The widget as the card windows last saw it; the face follows at once.
    void setWidget(HUDWidget widget);
    [[nodiscard]] const HUDWidget& widget() const { return m_widget; }
    [[nodiscard]] const BubbleSpec& spec() const { return m_bubble.spec(); }

    [[nodiscard]] bool isHovering() const { return m_hover.isHovering(); }

    // Whether enough other cards' bubbles lie wholly over this one's that nothing it draws
    // inside its bubble can be seen (the card windows decide, see BubbleWindows). A covered
    // card at rest neither moves its water nor redraws its face; uncovered, it catches up on
    // its next frame.
    static constexpr int kCoverDepth = 4;
    void setCovered(bool covered);
    [[nodiscard]] bool isCovered() const { return m_covered; }
    // The pointer entered or left the card (the window's enter and leave events).
    void setHovering(bool hovering);

    // The context menu's items, in order.
    [[nodiscard]] std::vector<CardMenu::Item> menuItems();
    // The close button's action, the same as the menu's "Close".
    void close();

    // Where clicks land, in the card's own pixels: the bubble and, while hovered, the
    // close button. The window's input region follows it.
    [[nodiscard]] QRegion hitRegion() const;
    // Where the window exists when no compositor runs (its bounding shape; translucency
    // would show black there): the parts as drawn, following the hover animations
    // (CardOutline::shape).
    [[nodiscard]] QRegion shapeRegion();

    // Draws the card as it stands, its water at `phase` (seconds since 2001).
    void render(QPainter& painter, double phase);

    // Presses that began on the bubble, outside the close button.
    Signal<Phase> pressed;

    // The animation state, for tests: the bubble's scale, the close button's and the
    // label's progress from hidden (0) to shown (1).
    [[nodiscard]] double bubbleScale() const { return m_shown.scale; }
    [[nodiscard]] double closeProgress() const { return m_shown.close; }
    [[nodiscard]] double labelProgress() const { return m_shown.label; }
    // How many times the window was painted, and the bubble's layer caches (for tests).
    [[nodiscard]] int paintCount() const { return m_paints; }
    // The card as last drawn for the window, in device pixels (for tests).
    [[nodiscard]] const QImage& picture() const { return m_surface.picture(); }
    [[nodiscard]] const WaterBubble& bubble() const { return m_bubble; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void refreshFace();
    void frame(double mediaTime);
    void updateClock();
    [[nodiscard]] bool needsFrames() const;
    // The hover's animations have not reached where they are heading.
    [[nodiscard]] bool isSettling() const;
    // Something changed that the window does not show yet, nor a repaint asked for.
    [[nodiscard]] bool hasUnshownChanges() const;
    // After a frame that showed the water as it stands, skips the ticks on which it would not
    // move a visible step.
    void skipStillTicks(double mediaTime);
    // Covered and at rest, so nothing it would draw shows (see setCovered).
    [[nodiscard]] bool isHidden() const;
    // Draws the card with the bubble's layers as last prepared, over the opaque backdrop
    // where no compositor runs.
    void renderPrepared(QPainter& painter, bool overBackdrop);
    // Draws `area` (device pixels) of the card's picture again, in whole rows.
    void draw(QImage& picture, const QRegion& area);
    // What the hover shows of the parts at the last frame.
    [[nodiscard]] CardOutline::Pose pose() const;
    void updateShape();

    HUDWidget m_widget;
    WidgetStore& m_store;
    TimeSource& m_time;
    FrameClock& m_clock;
    std::function<void()> m_quit;
    WaterBubble m_bubble;
    std::unique_ptr<Timer> m_faceTimer;
    double m_phase = 0;           // the water's phase at the last frame
    OpaqueBackdrop::Tracker m_backdrop; // whether the picture is drawn over the backdrop
    PictureSurface m_surface;
    // Of the surface's changes, those a repaint asked for already draws: no frame is needed
    // for them.
    QRegion m_leftToPaint;
    int m_paints = 0;

    bool m_covered = false;
    bool m_pressing = false;
    bool m_closePressed = false;
    CardHover m_hover;
    CardHover::Progress m_shown; // what the last frame showed of the hover
    CardOutline m_outline;
    QRegion m_shape;
    // Last, so the clock stops calling before anything it touches goes.
    FrameClock::Subscription m_frames;
};
