#pragma once

#include "core/model/AppNotification.h"
#include "core/notifications/NotificationStore.h"
#include "app/orb/AbsorbEffect.h"
#include "app/orb/CarryEffect.h"
#include "app/orb/DropletEffect.h"
#include "app/orb/OrbSim.h"
#include "app/panels/AppResolver.h"
#include "app/orb/ClickMonitor.h"
#include "app/panels/PlacementSpace.h"
#include "app/orb/Haptics.h"
#include "app/panels/Workspace.h"
#include "app/time/Timer.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QIcon>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Bubble;
class NotificationReader;
class TimeSource;
class WidgetStore;
struct HUDWidget;
struct WatchedApp;

// The state behind the orb and the message sheet, and the target of the socket's orb
// commands (notify, orb, watch, unwatch, absorb; "orbscroll" goes to `sim()` directly).
// Owns the orb's simulation, the notification reader and the desktop workspace that
// opens a clicked notification.
//
// Published state (isOpen, selectedApp, sheetAnchor, dropping, holdingHub, splash,
// liftedApp, armedApp): every assignment is announced through `changed`, also when the
// value did not change, right after the new value is stored, so listeners read the new
// state. The controller's and Bubble's announcements wake the simulation.
//
// A press on the orb comes from the orb view as the local point where it began (top-left
// origin, points); the pointer itself is read through `Platform::pointer` in the
// bottom-left space. A press on an icon held 0.2 s arms it and a drag then lifts it out
// (carry; let go more than 60.1 points from the orb's centre it is unwatched); a press on
// the hub held 0.3 s pulls out a drop that is let go on the app under the pointer (absorb,
// fly, watch); a drag of more than 8 points before that moves the orb; a short press taps.
// Presses with coordinates that are not finite are ignored.
//
// Its timers (precise one-shots for the holds) and its clock (monotonic seconds, for the
// leaving watch) come from the injected TimeSource.
//
// Main thread only (checked in debug builds). Lives from start-up to the end of the
// process; Bubble and the store may outlive it (its connections to them go first).
class BubbleController final {
public:
    // A point of the sheet as fractions of its size, origin top-left.
    struct UnitPoint {
        double x = 0.5;
        double y = 0.5;
        friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
    };

    // The state of the press on the orb; absent between presses.
    enum class Press { undecided, moving, drop, armed, pick };

    // One wheel or trackpad scroll over the orb.
    struct Scroll {
        QPointF delta;            // the event's deltas: lines for a wheel, points for a trackpad
        bool precise = false;     // points (trackpad) rather than lines (wheel)
        bool inverted = false;    // "natural" scrolling: the device's direction is reversed
        QPointF location;         // in the orb panel, bottom-left origin, points
    };

    // What the controller needs of the desktop: the shell passes the real one
    // (app/shell/SystemPlatform.h), tests pass fakes. Absent effects draw nothing and
    // call their callbacks at once; an absent resolver finds nothing.
    struct Platform {
        OrbSim::Platform sim;
        std::unique_ptr<Haptics> haptics;
        std::unique_ptr<Workspace> workspace;
        // The pointer position, in the space of `barFrame`.
        std::function<QPointF()> pointer;
        // The notification store the reader opens; absent: the system's database.
        std::function<std::unique_ptr<NotificationStore>()> notificationStore;
        std::unique_ptr<DropletEffect> droplet;
        std::unique_ptr<CarryEffect> carry;
        std::unique_ptr<AbsorbEffect> absorb;
        std::unique_ptr<ClickMonitor> clickMonitor;
        // The app under a point of the top-left space (this process's windows looked through).
        std::function<AppResolver::Result(QPointF topLeft)> resolve;
        // The coordinate adapter of this moment (screens may change); absent: a zero screen.
        std::function<PlacementSpace()> space;
        // The main screen's frame in the bottom-left space; none without a screen.
        std::function<std::optional<QRectF>()> mainScreen;
        // An app's icon by desktop-file ID.
        std::function<QIcon(const std::string&)> icon;
        // Whether the process runs sandboxed, and the request for the accessibility
        // permission shown when a drop needs it outside the sandbox.
        std::function<bool()> sandboxed;
        std::function<void()> askForAccessibility;
    };

    static constexpr double kDropAgitation = 1.0;
    static constexpr double kSplashAgitation = 0.9;
    static constexpr double kOpenAgitation = 0.45;
    static constexpr double kCalmAgitation = 0.16;
    static constexpr double kNotifyRippleSeconds = 0.7;
    static constexpr double kLeavingCheckSeconds = 0.5;
    static constexpr double kLeavingMargin = 40;
    static constexpr double kAwaySeconds = 4;
    static constexpr double kPickHoldSeconds = 0.2;
    static constexpr double kHubHoldSeconds = 0.3;
    static constexpr double kDragThreshold = 8;      // points
    static constexpr double kHubRadius = 20;         // orb units
    static constexpr double kArmRadius = 19.8;       // orb units
    static constexpr double kTapRadius = 27;         // orb units
    static constexpr double kRemoveDistance = 60.1;  // points from the orb's centre
    static constexpr double kAbsorbRippleSeconds = 1.2;
    static constexpr double kHintSeconds = 5;
    // Where the orb's centre lies in its panel, and the points per orb unit.
    static constexpr double kOrbCentre = 56.1;
    static constexpr double kPointsPerUnit = 0.85;

    // A local orb point (top-left origin) in orb units.
    [[nodiscard]] static OrbPoint orbUnits(QPointF local);
    // The wheel's delta in orb units: lines ×8, the device's direction undone unless inverted.
    [[nodiscard]] static OrbPoint wheelDelta(const Scroll& scroll);
    // The card that explains why a drop on a dock icon did nothing.
    [[nodiscard]] static HUDWidget dropHint(bool sandboxed);

    // The orb's liveliness for the state: a drop out, a ripple, an open sheet, or calm.
    [[nodiscard]] static double agitationFor(bool dropping, bool splash, bool isOpen);

    // `bubble`, `store` and `time` outlive the controller. Absent haptics, workspace or
    // pointer: none, none and the origin. The real desktop: SystemPlatform (app/shell).
    BubbleController(Bubble& bubble, WidgetStore& store, TimeSource& time, Platform platform);
    ~BubbleController();
    BubbleController(const BubbleController&) = delete;
    BubbleController& operator=(const BubbleController&) = delete;

    // Hands the notification to the model (read at once when the sheet shows its app)
    // and ripples the orb. "ok" when kept, "ok (not watched)" for an unwatched app or
    // an id already held; that changes nothing.
    [[nodiscard]] std::string notify(const AppNotification& notification);
    // Opens the sheet on `app`, else the newest group's app, else the first watched
    // app, else empty; or closes it.
    void setOpen(bool open, const std::optional<std::string>& app);
    // Watches the app under `name` (the app text when absent) unless it is watched
    // under any spelling already; then turns the ring to it and starts the reader.
    // The reply for the socket: "ok" (also when it was watched already); "error: ..."
    // when Bubble::kWatchCap apps are watched (logged too, for a drop) or the list
    // could not be saved (the app is watched all the same).
    std::string watch(const std::string& app, const std::optional<std::string>& name);
    // Stops watching the app and closes the sheet when it shows exactly that app.
    // The reply: "ok", or "error: ..." when the list could not be saved.
    std::string unwatch(const std::string& app);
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
    void stopWatchingForLeaving();
    [[nodiscard]] bool isWatchingForLeaving() const;
    // One firing of the leaving watch: the pointer away from the bar (grown by 40
    // points) for 4 s closes the sheet, unless a drop or a press is under way.
    void checkPointer();

    // Makes the orb ripple for `seconds`; a new ripple restarts the end.
    void ripple(double seconds);
    // Starts the notification reader when an app is watched and it is not running.
    void startDatabaseIfNeeded();

    // Opens what the clicked notification points to, then closes the sheet.
    void open(const AppNotification& notification);
    // Opens the app by its identifier; nothing when it is not installed.
    void openApp(const std::string& bundleID);

    [[nodiscard]] OrbSim& sim() { return *m_sim; }
    [[nodiscard]] const OrbSim& sim() const { return *m_sim; }
    [[nodiscard]] const NotificationReader& reader() const { return *m_reader; }
    [[nodiscard]] const Timer& splashTimer() const { return *m_splashTimer; }

    [[nodiscard]] bool isOpen() const { return m_isOpen; }
    [[nodiscard]] const std::optional<std::string>& selectedApp() const { return m_selectedApp; }
    [[nodiscard]] const std::optional<std::string>& lastSelectedApp() const { return m_lastSelectedApp; }
    [[nodiscard]] UnitPoint sheetAnchor() const { return m_sheetAnchor; }
    void setSheetAnchor(UnitPoint anchor);
    [[nodiscard]] bool dropping() const { return m_dropping; }
    [[nodiscard]] bool holdingHub() const { return m_holdingHub; }
    [[nodiscard]] bool splash() const { return m_splash; }
    [[nodiscard]] const std::optional<std::string>& liftedApp() const { return m_liftedApp; }
    [[nodiscard]] const std::optional<std::string>& armedApp() const { return m_armedApp; }
    // Whether a press on the orb is under way, and its state.
    [[nodiscard]] bool pressing() const { return m_press.has_value(); }
    [[nodiscard]] std::optional<Press> press() const { return m_press; }
    [[nodiscard]] const std::optional<std::string>& pressedApp() const { return m_pressedApp; }
    [[nodiscard]] bool isClickMonitorRunning() const { return m_clickMonitor->isRunning(); }

    // Union of the orb, card and visible sheet frames; set by the bar.
    std::function<QRectF()> barFrame = [] { return QRectF(); };
    // The orb panel's frame; set by the bar.
    std::function<QRectF()> orbFrame = [] { return QRectF(); };
    // Places the orb panel's bottom-left corner during a drag, and saves the position at
    // its end; set by the bar.
    std::function<void(QPointF origin)> moveOrb = [](QPointF) {};
    std::function<void()> commitOrb = [] {};
    // Shows the setup window; set at start-up, called by the orb's menu.
    std::function<void()> onShowSetup;

    Signal<> changed;

private:
    void watchForLeaving();
    // "ok", or the error of the watched list's last save.
    [[nodiscard]] std::string savedReply() const;
    // Brings the simulation's icons up to the watched list.
    void syncIcons(const std::vector<WatchedApp>& watched);
    void performHaptic(Haptics::Pattern pattern);
    void startPress(QPointF local);
    void pickElapsed(const std::string& app);
    void holdElapsed();
    void beginPick(const std::string& app);
    void tap(QPointF local);
    void endPick();
    void endDrop();
    [[nodiscard]] QPointF orbCentre() const;
    // A callback that runs `body` only while this controller lives.
    [[nodiscard]] std::function<void()> weakly(std::function<void(BubbleController&)> body) const;

    void setHoldingHub(bool value);
    void setDropping(bool value);
    void setLiftedApp(std::optional<std::string> value);
    void setArmedApp(std::optional<std::string> value);

    void setIsOpen(bool value);
    void setSelectedApp(std::optional<std::string> value);
    void setSplash(bool value);

    Bubble& m_bubble;
    WidgetStore& m_store;
    TimeSource& m_time;
    bool m_isOpen = false;
    std::optional<std::string> m_selectedApp;
    std::optional<std::string> m_lastSelectedApp;
    UnitPoint m_sheetAnchor;
    bool m_dropping = false;
    bool m_holdingHub = false;
    std::unique_ptr<OrbSim> m_sim;
    bool m_splash = false;
    std::optional<std::string> m_liftedApp;
    std::optional<std::string> m_armedApp;
    std::unique_ptr<Timer> m_awayTimer;
    std::optional<double> m_awaySince; // monotonic seconds
    std::unique_ptr<Timer> m_splashTimer;
    std::unique_ptr<NotificationReader> m_reader;
    std::optional<Press> m_press;
    QPointF m_pressStartMouse;
    QPointF m_pressStartOrigin;
    bool m_pressedHub = false;
    std::optional<std::string> m_pressedApp;
    std::unique_ptr<Timer> m_pickTimer;
    std::unique_ptr<Timer> m_holdTimer;

    std::unique_ptr<Haptics> m_haptics;
    std::unique_ptr<Workspace> m_workspace;
    std::function<QPointF()> m_pointer;
    std::unique_ptr<DropletEffect> m_droplet;
    std::unique_ptr<CarryEffect> m_carry;
    std::unique_ptr<AbsorbEffect> m_absorb;
    std::unique_ptr<ClickMonitor> m_clickMonitor;
    std::function<AppResolver::Result(QPointF)> m_resolve;
    std::function<PlacementSpace()> m_space;
    std::function<std::optional<QRectF>()> m_mainScreen;
    std::function<QIcon(const std::string&)> m_icon;
    std::function<bool()> m_sandboxed;
    std::function<void()> m_askForAccessibility;
    // Callbacks handed to timers and effects hold this weakly.
    std::shared_ptr<BubbleController*> m_self;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    // Last, so they go first: Bubble outlives the controller.
    Connection m_watchedConnection;
    Connection m_bubbleConnection;
    Connection m_selfConnection;
};
