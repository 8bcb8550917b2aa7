#pragma once

#include "app/cards/MessageRowView.h"
#include "app/cards/MessagesScroll.h"
#include "app/cards/SheetGeometry.h"
#include "app/cards/SheetGlass.h"
#include "app/cards/SheetTitle.h"
#include "app/layers/FrameClock.h"
#include "app/layers/Spring.h"
#include "app/panels/HudWindow.h"
#include "app/panels/OpaqueBackdrop.h"
#include "app/panels/PictureSurface.h"
#include "core/cards/MessageSheet.h"
#include "core/notifications/NoteGroup.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QIcon>
#include <QImage>
#include <QTransform>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Bubble;
class SheetHost;
class SheetState;
class TimeSource;

// The message sheet: a round glass disc, 240 points across, in its 336-point panel (48
// points of room on every side for the shadow and the opening spring). At the top the
// selected app's icon and name (a tap closes the sheet); below, the app's grouped
// notifications as rows on the drum curve, scrolled by the shared MessagesScroll with its
// elastic ends, fading toward the rim. A tap on a row opens that notification. Opening
// and closing grow and shrink the disc about the controller's sheet anchor.
//
// It follows the display's frames (about 60 a second) only while the window shows and
// something moves or changed: the opening spring, the scroll's elastic ends, a wheel delta,
// a change of the model or of the sheet's state, or a row's age turning over (a timer set
// for the soonest one). Settled and idle, it takes no frames at all. A frame groups the
// notifications again after a change of the model, places the rows and draws only when
// the picture changed (rows, app, opening, scroll, a row's age), into its picture
// (PictureSurface), which goes straight to the window where it allows: no toolkit repaint,
// and so no wait for the X server, per frame. The disc's surface, rim and shadow are drawn
// once (SheetGlass), the title and empty text when they change (SheetTitle). Row
// measurements are cached per entry.
//
// The window takes clicks on the disc only; its transparent margin lets them through.
// Without a compositor the window is cut to the disc as drawn, over an opaque backdrop.
//
// Main thread only (checked in debug builds). Nothing fails: an unwatched app or none shows
// "Messages" and the empty text with "it".
class MessagesBubble final : public HudWindow {
public:
    static constexpr double kFrameInterval = 1.0 / 60;
    static constexpr double kClosedScale = SheetGeometry::kClosedScale;

    // `frames` is the app's shared frame clock, followed while the sheet shows.
    MessagesBubble(Bubble& bubble, const SheetState& state, SheetHost& host, MessagesScroll& scroll, TimeSource& time,
                   FrameClock& frames, QWidget* parent = nullptr);
    ~MessagesBubble() override;

    // One displayed frame at the time source's present time: resets on a change of app or
    // rows, steps the scroll, places the rows and moves the opening spring.
    void frame();
    // Draws the sheet as it stands.
    void render(QPainter& painter);
    // A single tap at a point of the panel (top-left space); answers whether it hit
    // something (the title or a row).
    bool tap(QPointF point);
    // A wheel delta as the panel hands it on: eight times the lines of a mouse wheel, the
    // pixels of a precise device.
    [[nodiscard]] static double wheelDelta(QPointF angleDelta, QPointF pixelDelta);

    // What the sheet shows, for tests and the bar.
    [[nodiscard]] std::optional<std::string> appID() const;
    [[nodiscard]] const std::vector<NoteGroup::Entry>& entries() const { return m_entries; }
    [[nodiscard]] const std::vector<MessageSheet::PlacedRow>& placedRows() const { return m_placed; }
    [[nodiscard]] const MessageRowView& rowView(std::size_t index) const;
    [[nodiscard]] double openProgress() const;
    [[nodiscard]] bool isFrameClockRunning() const;
    // How many times the window was painted (for tests).
    [[nodiscard]] int paintCount() const { return m_paints; }
    // The title's rectangle in the disc (240-point space, top-left origin).
    [[nodiscard]] QRectF titleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void readModel();
    // Something the picture depends on may have changed: frames follow until it settles.
    void wake();
    // Ends the frames once nothing moves; sets the timer for the soonest row age to turn over.
    void settleIfIdle(bool scrolling);
    // Starts the scroll over for the entries measured last (m_heights).
    void reset();
    [[nodiscard]] std::vector<double> heights();
    [[nodiscard]] const MessageRowView& viewFor(const NoteGroup::Entry& entry);
    [[nodiscard]] QTransform openTransform() const;
    [[nodiscard]] QTransform rowTransform(const MessageSheet::PlacedRow& placed) const;
    void buildSurface(double ratio);
    void paintContent(QPainter& painter);

    // What the picture shows: a frame with the key of the last paint needs none.
    struct PictureKey {
        struct Row {
            std::string id;
            int count = 0;
            double height = 0;
            double dy = 0;
            double scale = 0;
            double tilt = 0;
            double opacity = 0;
            std::string age;
            friend bool operator==(const Row&, const Row&) = default;
        };
        std::string title;
        std::optional<std::string> app;
        bool empty = true;
        double open = 0;
        std::pair<double, double> anchor;
        std::vector<Row> rows;
        friend bool operator==(const PictureKey&, const PictureKey&) = default;
    };
    [[nodiscard]] PictureKey pictureKey() const;
    void updateIfChanged();
    // Draws `area` (device pixels) of the sheet's picture again.
    void draw(QImage& picture, const QRegion& area);
    // Draws the content for a painter of `ratio` pixels per point; false when nothing shows.
    [[nodiscard]] bool prepare(double ratio);
    // Puts the surface and the prepared content together under the opening, over the opaque
    // backdrop where no compositor runs.
    void composite(QPainter& painter, bool overBackdrop) const;
    // The window's bounding shape where no compositor runs: the disc as the opening draws it.
    [[nodiscard]] QRegion fallbackShape() const;

    Bubble& m_bubble;
    const SheetState& m_state;
    SheetHost& m_host;
    MessagesScroll& m_scroll;
    TimeSource& m_time;
    FrameClock& m_clock;
    FrameClock::Subscription m_frames;
    std::unique_ptr<Timer> m_ageTimer;
    bool m_stale = true; // the model or the state changed since the last frame

    std::optional<std::string> m_appID;
    std::optional<std::string> m_shownApp; // the app of the last reset
    std::optional<WatchedApp> m_app;
    std::vector<NoteGroup::Entry> m_entries;
    std::vector<std::string> m_entryIds;
    std::vector<double> m_heights;
    std::vector<MessageSheet::PlacedRow> m_placed;
    std::map<std::string, std::unique_ptr<MessageRowView>> m_views;
    bool m_appeared = false;

    Spring m_open;
    bool m_wasOpen = false;

    SheetGlass::Layers m_glass; // drawn for m_surfaceRatio
    QImage m_content;   // rows, title and empty text, reused each frame
    double m_surfaceRatio = 0;
    SheetTitle m_title;
    OpaqueBackdrop::Tracker m_backdrop; // whether the picture is drawn over the backdrop
    std::optional<PictureKey> m_painted;
    int m_paints = 0;
    std::optional<QPointF> m_pressAt;
    std::vector<NoteGroup> m_groups;
    bool m_groupsStale = true;
    PictureSurface m_surface;
    Connection m_bubbleChanged;
    Connection m_stateChanged;
};
