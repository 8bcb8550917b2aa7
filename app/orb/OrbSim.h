#pragma once

#include "app/layers/FrameClock.h"
#include "core/orb/OrbPhysics.h"
#include "core/support/OrbPoint.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ScreenWatch;
class TimeSource;

// Keeps the orb's physics alive: steps it on the app's FrameClock, 60 times a second while
// something moves and at the rest rate while calm, and lets go of the clock 3 s after the
// orb was last busy or woken, announcing a copy of the physics on `rested` so a recorded
// loop can play in its place. Pauses while the displays sleep or the screen is locked.
// The injected TimeSource's monotonic clock times the steps.
//
// Steps keep their own fixed length (1/60 s busy, the rest interval calm) however the
// clock's ticks fall: a tick within one clock interval of the next step's due time takes
// that step whole, an earlier one waits, and a late one (a stalled loop) steps over the
// time since the last step, at most maxStep. So the physics stays within a tick of the
// media time and moves the same for the same wakes and ticks.
// Also answers which app's icon lies under a point.
//
// Callers that change the ring (`ids` with `physics().setIcons`, `physics().scroll`,
// `physics().turnTo`) call `wake()` afterwards; `setIcons`, `scroll` and `turnTo` below
// do both. Main thread only (checked in debug builds); no failure path.
class OrbSim final {
public:
    // What the driver needs of the platform; tests pass fakes.
    struct Platform {
        // Makes the screen observers, once, in `watchTheScreen`.
        std::function<std::vector<std::unique_ptr<ScreenWatch>>()> screenWatches;
        double restInterval = 1.0 / 12;
        double startTime = 0; // the physics' clock at construction
        // The current agitation, 0 ... 1 (the orb controller's state); absent: calm.
        std::function<double()> agitation;
    };

    static constexpr double busyInterval = 1.0 / 60;
    static constexpr double stayAwake = 3;
    static constexpr double maxStep = 0.1;
    static constexpr double defaultAgitation = 0.16;

    // `time` and `frames` outlive the simulation.
    OrbSim(TimeSource& time, FrameClock& frames, Platform platform);
    ~OrbSim();
    OrbSim(const OrbSim&) = delete;
    OrbSim& operator=(const OrbSim&) = delete;

    // The simulation; other objects call its setIcons, scroll and turnTo in place.
    [[nodiscard]] OrbPhysics& physics() { return m_physics; }
    [[nodiscard]] const OrbPhysics& physics() const { return m_physics; }

    // Bundle identifiers in ring order: the list last given to physics().setIcons.
    [[nodiscard]] const std::vector<std::string>& ids() const { return m_ids; }
    void setIds(std::vector<std::string> ids) { m_ids = std::move(ids); }

    // ids, physics().setIcons and wake() in one call.
    void setIcons(std::vector<std::string> ids);
    // physics().scroll with the values as given (orb units; the physics rejects or
    // bounds what is not a usable number), then wake(). For the wheel and "orbscroll".
    void scroll(OrbPoint delta, OrbPoint at);

    // Registers the screen observers; the owner calls it once, right after construction.
    void watchTheScreen();
    [[nodiscard]] bool hasScreenObservers() const { return !m_observers.empty(); }

    // Keeps the orb awake for at least 3 more seconds; goes back on the clock when stopped,
    // unless paused.
    void wake();
    // Turns the ring to the first icon of `app` and wakes; an unknown app does nothing.
    void turnTo(std::string_view app);
    // The app whose icon is nearest to a point in orb units, at most `within` away: the
    // drawn icons' answer when a view answers `pictureHitAsked`, else the physics' bodies.
    [[nodiscard]] std::optional<std::string> app(OrbPoint at, double within) const;
    // The position of the first icon of `app`, in orb units.
    [[nodiscard]] std::optional<OrbPoint> position(std::string_view app) const;

    // The busy rule: lively agitation, a turning ring, or a ring not settled on its slot.
    [[nodiscard]] bool isBusy() const;

    // One tick of the clock at the media time: steps when a step is due (called by the
    // clock; public for tests).
    void tick();
    // The observers' rule: a new state pauses (stops, announcing the physics on `rested`)
    // or resumes (wakes); a repeat of the current state does nothing.
    void setPaused(bool paused);

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] bool timerIsBusy() const { return m_timerIsBusy; }
    [[nodiscard]] bool isPaused() const { return m_paused; }
    [[nodiscard]] double awakeUntil() const { return m_awakeUntil; }
    [[nodiscard]] double lastStep() const { return m_last; }
    [[nodiscard]] double restInterval() const { return m_restInterval; }
    // Wall-clock time of the last step (seconds since 2001); nothing depends on it.
    [[nodiscard]] double clock() const { return m_clock; }

    // Set while the pointer is over the orb; nothing here depends on it.
    bool hovering = false;
    // After every step (the layers render).
    Signal<> stepped;
    // When the simulation lets go of the clock, with its physics (the layers start the
    // rest loop from a copy).
    Signal<const OrbPhysics&> rested;
    // When a stopped simulation goes back on the clock (the layers stop the rest loop).
    Signal<> resumed;
    // Asks the views for the app whose icon, as drawn, lies within `within` orb units of a
    // point: a listener that draws the icons sets the answer. Without a listener the
    // simulation's bodies answer.
    Signal<OrbPoint, double, std::optional<std::string>&> pictureHitAsked;
    // The current agitation, 0 ... 1: the platform's, else calm.
    [[nodiscard]] double agitation() const;

    // The rest interval for a `restFPS` setting: 12 per second when below 1, at most 60.
    [[nodiscard]] static double restIntervalFor(int restFPS);
    // The process-wide rest interval: restFPS from QSettings("Sorvane", "Sorvane"), read
    // once.
    [[nodiscard]] static double processRestInterval();
    // restFPS as stored now (0 when absent or not a number).
    [[nodiscard]] static int readRestFPS();
    // The start time from SORVANE_SIM_TIME's text: only a whole, finite number counts.
    [[nodiscard]] static std::optional<double> simStartTime(std::string_view text);

private:
    void schedule(bool busy);
    void freeze();

    OrbPhysics m_physics;
    std::vector<std::string> m_ids;
    TimeSource& m_time;
    FrameClock& m_frames;
    std::function<std::vector<std::unique_ptr<ScreenWatch>>()> m_makeScreenWatches;
    double m_restInterval;
    std::function<double()> m_agitation;
    bool m_running = false;
    bool m_timerIsBusy = false;
    double m_last = 0;
    double m_awakeUntil = 0;
    bool m_paused = false;
    std::vector<std::unique_ptr<ScreenWatch>> m_observers;
    double m_clock = 0;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    FrameClock::Subscription m_frameTicks; // while running, at the busy or the rest rate
};
