#pragma once

#include "core/support/OrbPoint.h"
#include "core/support/ThreadChecker.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What one press on the orb means, decided from where it began, how far the pointer has
// moved since and how long the button has been held: a short hold on an icon arms it and a
// drag then lifts it; a hold on the hub pulls out a drop; a drag of more than 8 points
// before either moves the orb; a release before anything was decided taps.
//
// It owns no timer: `wakeAt()` answers when a hold falls due and the owner calls `wake`
// then. Each step answers the one Action the owner carries out (haptics, overlays, the
// sheet, moving the panel). Points of the orb's square have their origin at its top-left
// corner; the pointer and the panel's origin are global points in any one space where a
// drag adds to the origin as it does to the pointer. Input that is not a finite number
// starts or moves nothing.
//
// Main thread only (checked in debug builds): it lives inside the orb's controller.
class OrbPress final {
public:
    enum class State { undecided, moving, drop, armed, pick };

    // The press rules, not the drawn sizes: a press within 20 units of the centre is on the
    // hub (wider than the 16-unit hub that is drawn); an icon is armed within 19.8 units of
    // where the press began, tapped within 27.
    static constexpr double kHubPressRadius = 20; // orb units
    static constexpr double kArmRadius = 19.8;    // orb units
    static constexpr double kTapRadius = 27;      // orb units
    static constexpr double kPickHoldSeconds = 0.2;
    static constexpr double kHubHoldSeconds = 0.3; // also the time the view fills the hub
    static constexpr double kDragThreshold = 8;    // points

    struct Action {
        enum class Kind {
            none,
            arm,        // an icon held kPickHoldSeconds: `app` is marked
            drop,       // the hub held kHubHoldSeconds: a drop comes out
            beginMove,  // moved too far before a hold: the orb follows, panel origin `at`
            move,       // the orb's panel goes to origin `at`
            pick,       // the armed icon `app` is lifted out and carried
            commitMove, // let go after moving: the position is kept
            endDrop,    // let go with a drop out
            endPick,    // let go while carrying an icon
            toggle,     // let go of the armed icon `app` without lifting it
            tap,        // let go, undecided, away from the hub: a tap at `at` (the square's point)
        };
        Kind kind = Kind::none;
        std::optional<std::string> app;
        OrbPoint at;

        friend bool operator==(const Action&, const Action&) = default;
    };

    // The icon within `within` orb units of a point in orb units, if any.
    using IconAt = std::function<std::optional<std::string>(OrbPoint units, double within)>;

    // A point of the orb's square (top-left origin, points) in orb units.
    [[nodiscard]] static OrbPoint units(OrbPoint local);
    // Whether a point of the square lies on the hub as far as presses go.
    [[nodiscard]] static bool isOnHub(OrbPoint local);
    // The app a tap toggles: `hit` (the icon within kTapRadius of the tap), else the icon
    // at the top of the ring of `ids` turned by `rotation`, else `firstWatched`.
    [[nodiscard]] static std::string tapTarget(std::optional<std::string> hit, const std::vector<std::string>& ids,
                                               double rotation, const std::string& firstWatched);

    // The button went down at `local` with the pointer at `pointer` and the panel's origin at
    // `origin`; `iconAt` finds the icon under a press away from the hub. False, and nothing
    // begins, when a press runs already or `local` is not finite.
    [[nodiscard]] bool begin(double now, OrbPoint local, OrbPoint pointer, OrbPoint origin, const IconAt& iconAt);
    // The pointer moved to `pointer` with the button down.
    [[nodiscard]] Action moved(OrbPoint pointer);
    // When the pending hold falls due (the same clock as `now`); none when no hold waits.
    [[nodiscard]] std::optional<double> wakeAt() const;
    // The hold due by `now`, if the press is still undecided: arm or drop. Once answered,
    // or once the press has moved on, a hold is not answered again.
    [[nodiscard]] Action wake(double now);
    // The button went up; `local` is where the press began. The press is over after this.
    [[nodiscard]] Action ended(OrbPoint local);

    [[nodiscard]] std::optional<State> state() const { return m_state; }
    [[nodiscard]] bool isPressing() const { return m_state.has_value(); }
    [[nodiscard]] bool isOnHub() const { return m_onHub; }
    // The icon under the start of the press; cleared when the button goes up.
    [[nodiscard]] const std::optional<std::string>& pressedApp() const { return m_pressedApp; }
    // Whether the hub's hold is still to come (the view fills the hub meanwhile).
    [[nodiscard]] bool isHoldingHub() const;

private:
    std::optional<State> m_state;
    OrbPoint m_startPointer;
    OrbPoint m_startOrigin;
    bool m_onHub = false;
    std::optional<std::string> m_pressedApp;
    std::optional<std::string> m_armedApp;
    std::optional<double> m_holdAt;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
