#pragma once

#include "app/orb/AbsorbEffect.h"
#include "app/orb/CarryEffect.h"
#include "app/orb/DropletEffect.h"
#include "app/panels/AppResolver.h"
#include "app/panels/PlacementSpace.h"
#include "core/support/ThreadChecker.h"

#include <QIcon>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Bubble;
class TimeSource;
class WidgetStore;
struct HUDWidget;

// What goes out of the orb and comes back in, as the overlays play it: the drop pulled out
// of the hub and let go on an app (the absorb plays over the app, the drop flies into the
// orb and the caller is told, to watch the app), dried where it found nothing, with a hint
// card where a dock icon needs a permission or no more apps can be watched; an icon lifted
// out of the orb and carried (let go more than 60.1 points from the orb's centre it is
// gone when its app could be unwatched, else it returns); and the absorb's preview in the
// middle of the main screen. It decides no press and watches nothing: the orb's controller
// tells it when, and owns it. It knows the orb only through the watched apps and the
// orb's centre, both handed in.
//
// Points are in the bottom-left global space. The overlays are owned here, so what they
// call back never outlives this. Absent overlays draw nothing and call back at once; an
// absent resolver finds nothing. Main thread only (checked in debug builds).
class OrbDrop final {
public:
    static constexpr double kRemoveDistance = 60.1; // points from the orb's centre
    static constexpr double kHintSeconds = 5;

    struct Platform {
        std::unique_ptr<DropletEffect> droplet;
        std::unique_ptr<CarryEffect> carry;
        std::unique_ptr<AbsorbEffect> absorb;
        // The app under a point of the top-left space.
        std::function<AppResolver::Result(QPointF topLeft)> resolve;
        // The coordinate adapter of this moment; absent: a zero screen.
        std::function<PlacementSpace()> space;
        // The main screen's frame; none without a screen.
        std::function<std::optional<QRectF>()> mainScreen;
        std::function<QIcon(const std::string&)> icon;
        std::function<bool()> sandboxed;
        std::function<void()> askForAccessibility;
    };

    // The card that explains why a drop on a dock icon did nothing.
    [[nodiscard]] static HUDWidget dropHint(bool sandboxed);

    // The orb panel's centre at this moment.
    using Centre = std::function<QPointF()>;
    // Told the app under a drop once the drop has flown into the orb.
    using Landed = std::function<void(const std::string& bundleID, const std::string& name)>;

    // `bubble`, `store` and `time` outlive this; `centre` is read at each step (absent: the
    // origin).
    OrbDrop(const Bubble& bubble, WidgetStore& store, TimeSource& time, Centre centre, Platform platform);
    ~OrbDrop();
    OrbDrop(const OrbDrop&) = delete;
    OrbDrop& operator=(const OrbDrop&) = delete;

    // The hub was held: the drop comes out and follows the pointer.
    void pullOut();
    // The drop was let go at `at`: it goes, then the app under it is absorbed and `landed`
    // is told when the drop has flown into the orb; or the drop dries (with the hint card
    // and the permission request for a dock icon, or the hint that no more apps can be
    // watched, when Bubble is full and the app not watched already).
    void letGo(QPointF at, Landed landed);
    // An icon is lifted out of the orb at `at` and carried.
    void lift(const std::string& app, QPointF at);
    // Whether the carried icon let go at `at` is far enough out to unwatch its app; also
    // false where the pointer read is not a number.
    [[nodiscard]] bool isOut(QPointF at) const;
    // The carried icon is let go at `at`: gone when `removed`, else it flies back.
    void putDown(QPointF at, bool removed);
    // The absorb over a 640×400 rectangle in the middle of the main screen, then the drop
    // flies into the orb and `landed` is called; nothing without a main screen.
    void preview(std::function<void()> landed);

private:
    [[nodiscard]] bool canWatch(const std::string& bundleID) const;

    const Bubble& m_bubble;
    WidgetStore& m_store;
    TimeSource& m_time;
    Centre m_centre;
    Platform m_platform;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
