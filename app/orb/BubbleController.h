#pragma once

#include "core/model/AppNotification.h"
#include "core/model/Reply.h"
#include "core/notifications/Bubble.h"
#include "core/notifications/NotificationStore.h"
#include "core/notifications/RecordingState.h"
#include "core/orb/OrbPress.h"
#include "core/orb/SheetState.h"
#include "app/orb/OrbDrop.h"
#include "app/orb/OrbSim.h"
#include "app/orb/ClickMonitor.h"
#include "app/orb/Haptics.h"
#include "app/panels/AppResolver.h"
#include "app/panels/PlacementSpace.h"
#include "app/panels/Workspace.h"
#include "app/time/Timer.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LeavingWatch;
class NotificationReader;
class TimeSource;
class WidgetStore;
struct HUDWidget;
struct WatchedApp;

// The state behind the orb and the message sheet, and the target of the socket's orb
// commands (notify, orb, watch, unwatch, absorb; "orbscroll" goes to `sim()` directly).
// Owns the orb's simulation, the sheet's state, the press on the orb (OrbPress decides it,
// this carries it out), the drop and carry overlays (OrbDrop), the notification reader
// and the desktop workspace that opens a clicked notification.
//
// Published state (the sheet's isOpen, selectedApp and sheetAnchor; dropping, holdingHub,
// splash, liftedApp, armedApp): every assignment is announced through `changed`, also
// when the value did not change, right after the new value is stored, so listeners read
// the new state. The controller's and Bubble's announcements wake the simulation. A drag
// of the orb is announced through `orbDragged` (the panel's wanted origin) and
// `orbDragEnded`; the bar moves the panel and keeps the position.
//
// A press on the orb comes from the orb view as the local point where it began (top-left
// origin, points); the pointer itself is read through `Platform::pointer` in the
// bottom-left space. The hold deadlines the press answers are kept by one precise timer of
// the injected TimeSource, as is the ripple; the leaving watch reads its monotonic clock.
//
// Main thread only (checked in debug builds). Lives from start-up to the end of the
// process; Bubble and the store may outlive it (its connections to them go first).
class BubbleController final {
public:
    using UnitPoint = SheetState::UnitPoint;
    using Press = OrbPress::State;

    // One wheel or trackpad scroll over the orb.
    struct Scroll {
        QPointF delta;            // the event's deltas: lines for a wheel, points for a trackpad
        bool precise = false;     // points (trackpad) rather than lines (wheel)
        bool inverted = false;    // "natural" scrolling: the device's direction is reversed
        QPointF location;         // in the orb panel, bottom-left origin, points
    };

    // What the controller needs of the desktop: the shell passes the real one
    // (app/shell/SystemPlatform.h), tests pass fakes. Absent: no haptics, no workspace,
    // the pointer at the origin, a click monitor that never reports, zero frames.
    struct Platform {
        OrbSim::Platform sim;
        OrbDrop::Platform drop;
        std::unique_ptr<Haptics> haptics;
        std::unique_ptr<Workspace> workspace;
        // The pointer position, in the space of `barFrame`.
        std::function<QPointF()> pointer;
        // The notification store the reader opens; absent: the system's database.
        std::function<std::unique_ptr<NotificationStore>()> notificationStore;
        // Whether the desktop's notifications are recorded into that store; absent:
        // always. The reader waits for it (startDatabaseIfNeeded() again on a change).
        std::function<RecordingState()> notificationRecording;
        std::unique_ptr<ClickMonitor> clickMonitor;
        // The bar's frames in the bottom-left space: the orb panel's, and its union with
        // the cards' and the open sheet's; zero while there is no bar.
        std::function<QRectF()> orbFrame;
        std::function<QRectF()> barFrame;
    };

    static constexpr double kDropAgitation = 1.0;
    static constexpr double kSplashAgitation = 0.9;
    static constexpr double kOpenAgitation = 0.45;
    static constexpr double kCalmAgitation = 0.16;
    static constexpr double kNotifyRippleSeconds = 0.7;
    static constexpr double kAbsorbRippleSeconds = 1.2;

    // A local orb point (top-left origin) in orb units.
    [[nodiscard]] static OrbPoint orbUnits(QPointF local);
    // The orb's liveliness for the state: a drop out, a ripple, an open sheet, or calm.
    [[nodiscard]] static double agitationFor(bool dropping, bool splash, bool isOpen);

    // `bubble`, `store`, `time` and `frames` outlive the controller. Absent haptics, workspace or
    // pointer: none, none and the origin. The real desktop: SystemPlatform (app/shell).
    BubbleController(Bubble& bubble, WidgetStore& store, TimeSource& time, FrameClock& frames, Platform platform);
    ~BubbleController();
    BubbleController(const BubbleController&) = delete;
    BubbleController& operator=(const BubbleController&) = delete;

    // Hands the notification to the model (read at once when the sheet shows its app)
    // and ripples the orb. Reply::ok when kept, okNotWatched for an unwatched app or an
    // id already held; that changes nothing. Never refused.
    [[nodiscard]] Answer notify(const AppNotification& notification);
    // Opens the sheet on `app`, else the newest group's app, else the first watched
    // app, else empty; or closes it.
    void setOpen(bool open, const std::optional<std::string>& app);
    // Watches the app under `name` (the app text when absent) unless it is watched
    // under any spelling already; then turns the ring to it and starts the reader.
    // Reply::ok (also when it was watched already); refused as Bubble::watch refuses
    // (blankApp; tooManyWatched, logged too; notSaved, its message ending "; nothing
    // changed": the app is not watched, and the same watch later saves it).
    [[nodiscard]] Answer watch(const std::string& app, const std::optional<std::string>& name);
    // Stops watching the app and closes the sheet when it shows exactly that app.
    // Reply::ok, or notSaved ("...; nothing changed") when the list could not be saved
    // (the app stays watched, its sheet open).
    [[nodiscard]] Answer unwatch(const std::string& app);
    // unwatch() for the orb's menu: a list that could not be saved is told on a
    // status card (WatchHints::unsaved) instead of a reply.
    void stopWatching(const std::string& app);
    // Plays the absorb over a 640×400 rectangle in the middle of the main screen, then flies
    // the drop into the orb and ripples it; watches nothing.
    void previewAbsorb();

    // Input from the orb view: the button went down or the pointer moved with it down
    // (`local` is where the press began), and the button went up.
    void orbPressChanged(QPointF local);
    void orbPressEnded(QPointF local);
    // A wheel or trackpad scroll over the orb; ignored when nothing is watched.
    void scroll(const Scroll& scroll);

    // Shows `app`'s messages (absent: an empty sheet), marking them read, and opens
    // the sheet when it is closed.
    void select(const std::optional<std::string>& app);
    // Closes the sheet when it shows exactly `app`, else selects it.
    void toggle(const std::optional<std::string>& app);
    // Closes the sheet when it is open: isOpen false, selectedApp cleared, the leaving
    // watch stopped.
    void closeSheet();
    [[nodiscard]] bool isWatchingForLeaving() const;

    // Makes the orb ripple for `seconds`; a new ripple restarts the end.
    void ripple(double seconds);
    // Starts the notification reader when an app is watched and it is not running.
    void startDatabaseIfNeeded();

    // Opens what the clicked notification points to, then closes the sheet.
    void open(const AppNotification& notification);

    [[nodiscard]] OrbSim& sim() { return *m_sim; }
    [[nodiscard]] const OrbSim& sim() const { return *m_sim; }
    [[nodiscard]] const NotificationReader& reader() const { return *m_reader; }
    [[nodiscard]] const Timer& splashTimer() const { return *m_splashTimer; }
    [[nodiscard]] const SheetState& sheet() const { return m_sheet; }
    [[nodiscard]] QRectF orbFrame() const { return m_orbFrame(); }

    [[nodiscard]] bool isOpen() const { return m_sheet.isOpen(); }
    [[nodiscard]] const std::optional<std::string>& selectedApp() const { return m_sheet.selectedApp(); }
    [[nodiscard]] const std::optional<std::string>& lastSelectedApp() const { return m_sheet.lastSelectedApp(); }
    [[nodiscard]] UnitPoint sheetAnchor() const { return m_sheet.sheetAnchor(); }
    void setSheetAnchor(UnitPoint anchor) { m_sheet.setSheetAnchor(anchor); }
    [[nodiscard]] bool dropping() const { return m_dropping; }
    [[nodiscard]] bool holdingHub() const { return m_holdingHub; }
    [[nodiscard]] bool splash() const { return m_splash; }
    [[nodiscard]] const std::optional<std::string>& liftedApp() const { return m_liftedApp; }
    [[nodiscard]] const std::optional<std::string>& armedApp() const { return m_armedApp; }
    // Whether a press on the orb is under way, and its state.
    [[nodiscard]] bool pressing() const { return m_press.isPressing(); }
    [[nodiscard]] std::optional<Press> press() const { return m_press.state(); }
    [[nodiscard]] const std::optional<std::string>& pressedApp() const { return m_press.pressedApp(); }

    Signal<> changed;
    Signal<QPointF> orbDragged; // the orb panel's wanted origin, bottom-left space
    Signal<> orbDragEnded;

private:
    using Watching = Result<Bubble::Change, Refusal>;

    // A drop let go on an app has flown into the orb.
    void dropLanded(const std::string& bundleID, const std::string& name);

    // Carries out what the press decided.
    void act(const OrbPress::Action& action);
    void holdFired();
    void tap(QPointF local);
    void endPick();
    // Bubble::watch, then what a new watch does to the orb.
    [[nodiscard]] Watching watchApp(const std::string& app, const std::string& name);
    // Bubble::unwatch, then the sheet of the app closes; changes nothing when refused.
    [[nodiscard]] Watching unwatchApp(const std::string& app);
    // The socket's answer to a watch or unwatch.
    [[nodiscard]] static Answer answered(Watching watching);
    // Posts a status card of the orb's own.
    void showHint(const HUDWidget& hint);
    // Brings the simulation's icons up to the watched list.
    void syncIcons(const std::vector<WatchedApp>& watched);
    void performHaptic(Haptics::Pattern pattern);

    // Stores a published field and announces it.
    template <typename T, typename V>
    void publish(T& field, V&& value)
    {
        field = std::forward<V>(value);
        changed.emit();
    }

    Bubble& m_bubble;
    WidgetStore& m_store;
    TimeSource& m_time;
    SheetState m_sheet;
    bool m_dropping = false;
    bool m_holdingHub = false;
    std::unique_ptr<OrbSim> m_sim;
    bool m_splash = false;
    std::optional<std::string> m_liftedApp;
    std::optional<std::string> m_armedApp;
    std::unique_ptr<Timer> m_splashTimer;
    std::unique_ptr<NotificationReader> m_reader;
    OrbPress m_press;
    std::unique_ptr<Timer> m_holdTimer;
    double m_holdAt = 0; // the deadline m_holdTimer was started for

    std::unique_ptr<Haptics> m_haptics;
    std::unique_ptr<Workspace> m_workspace;
    std::function<QPointF()> m_pointer;
    std::function<QRectF()> m_orbFrame;
    std::function<QRectF()> m_barFrame;
    std::unique_ptr<LeavingWatch> m_leaving;
    // After everything its overlays' callbacks reach, so it goes first.
    std::unique_ptr<OrbDrop> m_drop;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    // Last, so they go first: Bubble outlives the controller.
    Connection m_watchedConnection;
    Connection m_bubbleConnection;
    Connection m_sheetConnection;
    Connection m_selfConnection;
};
