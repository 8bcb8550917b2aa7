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

class TimeSource;
class WidgetStore;
struct HUDWidget;

// What goes out of the orb and comes back in, as the overlays play it: the drop pulled out
// of the hub and let go on an app (the absorb plays over the app, the drop flies into the
// orb and the owner watches the app), dried where it found nothing, with a hint card where
// a dock icon needs a permission or the owner can watch no more apps; an icon lifted out
// of the orb and carried (let go more than 60.1 points from the orb's centre it is gone
// when the owner could unwatch it, else it returns); and the absorb's preview in the
// middle of the main screen. It decides no press: the orb's controller tells it when, and
// owns it.
//
// Points are in the bottom-left global space. The overlays are owned here, so what they
// call back never outlives this. Absent overlays draw nothing and call back at once; an
// absent resolver finds nothing. Main thread only (checked in debug builds).
class OrbDrop final {
public:
    static constexpr double kRemoveDistance = 60.1; // points from the orb's centre
    static constexpr double kHintSeconds = 5;

    // What the choreography asks of the controller that owns it.
    class Owner {
    public:
        virtual ~Owner() = default;
        // The orb panel's centre at this moment.
        [[nodiscard]] virtual QPointF orbCentre() const = 0;
        // Whether a drop on this app may play on: false when no more apps can be
        // watched and this one is not watched already.
        [[nodiscard]] virtual bool canWatch(const std::string& bundleID) const = 0;
        // A drop let go on an app has flown into the orb.
        virtual void dropLanded(const std::string& bundleID, const std::string& name) = 0;
        // The preview's drop has flown into the orb.
        virtual void previewLanded() = 0;

    protected:
        Owner() = default;
        Owner(const Owner&) = default;
        Owner& operator=(const Owner&) = default;
    };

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

    // `owner`, `store` and `time` outlive this.
    OrbDrop(Owner& owner, WidgetStore& store, TimeSource& time, Platform platform);
    ~OrbDrop();
    OrbDrop(const OrbDrop&) = delete;
    OrbDrop& operator=(const OrbDrop&) = delete;

    // The hub was held: the drop comes out and follows the pointer.
    void pullOut();
    // The drop was let go at `at`: it goes, then the app under it is absorbed and watched,
    // or the drop dries (with the hint card and the permission request for a dock icon,
    // or the hint that no more apps can be watched).
    void letGo(QPointF at);
    // An icon is lifted out of the orb at `at` and carried.
    void lift(const std::string& app, QPointF at);
    // Whether the carried icon let go at `at` is far enough out to unwatch its app; also
    // false where the pointer read is not a number.
    [[nodiscard]] bool isOut(QPointF at) const;
    // The carried icon is let go at `at`: gone when `removed`, else it flies back.
    void putDown(QPointF at, bool removed);
    // The absorb over a 640×400 rectangle in the middle of the main screen, then the drop
    // flies into the orb; nothing without a main screen.
    void preview();

private:
    Owner& m_owner;
    WidgetStore& m_store;
    TimeSource& m_time;
    Platform m_platform;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
