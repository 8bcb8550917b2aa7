#pragma once

#include "app/layers/ValueTween.h"
#include "app/orb/OrbLayerPictures.h"
#include "app/orb/OrbScene.h"
#include "app/orb/WaterStack.h"
#include "app/view/BlurCache.h"
#include "core/notifications/Bubble.h"
#include "core/orb/IconPose.h"
#include "core/orb/OrbGeometry.h"
#include "core/orb/RestLoop.h"
#include "core/support/OrbPoint.h"
#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class OrbSim;
class QPainter;
class TimeSource;
class WaterBaker;

// The inside of the orb as a small retained tree evaluated at a time: the water at the
// back, the hub (disc, drop glyph, hold ring) at depth 25, and one icon per watched app at
// 50 × its body's depth, each with its picture, shadow, selection outline and unread badge.
// `render()` copies the simulation's bodies onto the icons (the simulation calls it after
// every step); between steps only a change of the scene redraws. While the rest loop plays
// the icons follow the recorded loop by time instead, and the simulation is not read.
//
// Listens to the simulation's steps, rest and resume, and answers its hit tests over the
// icons as drawn while it lives. Coordinates are points in the orb's square (OrbGeometry::kSize on a side), y
// down. Main thread only; an icon whose picture is missing draws no picture, nothing fails.
class OrbLayers final {
public:
    // The pictures the tree draws; tests pass their own.
    struct Art {
        // The app's icon, about 61.2 points square at the given scale; null for none.
        std::function<QImage(const std::string& bundleID, double scale)> icon;
        // The hub's drop glyph, white, 14.45 points high at the given scale.
        std::function<QImage(double scale)> hubGlyph;
    };

    struct IconLayer {
        std::string bundleID;
        QImage picture;
        QImage padded; // the picture in a clear border of kPadPixels, as drawn
        IconPose pose;
        bool posed = false;
        bool hidden = false;
        bool outlined = false;
        int shownCount = -1;
        std::string badgeText; // empty: no badge
        double badgeWidth = 0;
        QImage badgeImage; // the badge drawn at the current scale
        std::optional<std::size_t> track; // the rest loop's track while it plays
        // Kept from frame to frame, not state: the pixels of `padded` that show, the
        // shadow's name in the blur cache, and the shadow as last drawn (its blur radius
        // in pixels, the picture and the pixels of it that show).
        QRect paddedReach;
        QString shadowKey;
        mutable double shadowRadius = -1;
        mutable QImage shadow;
        mutable QRect shadowReach;
    };

    // The clear border round every picture drawn under an icon's turn (OrbLayerPictures).
    static constexpr int kPadPixels = OrbLayerPictures::kPadPixels;

    static constexpr double kHubSide = 27.2;
    static constexpr double kHoldRingRadius = 16.6;
    static constexpr double kHoldSeconds = 0.3; // the orb controller's hub hold time
    static constexpr double kReleaseSeconds = 0.15;
    static constexpr double kGlyphFadeSeconds = 0.2;
    // The selection outline: a rounded square 3 points outside the icon, its 2-point line
    // reaching one point further.
    static constexpr double kOutlineInset = -3;
    static constexpr double kOutlineReach = 4;

    OrbLayers(OrbSim& sim, TimeSource& time, WaterBaker& baker, Art art);
    ~OrbLayers();
    OrbLayers(const OrbLayers&) = delete;
    OrbLayers& operator=(const OrbLayers&) = delete;

    // Stores the scene and renders when it differs from the stored one.
    void setScene(OrbScene scene);
    [[nodiscard]] const OrbScene& scene() const { return m_scene; }
    // The backing scale (pixels per point) of the window showing the orb.
    void setScale(double scale);

    // Lays out everything from the simulation and the scene.
    void render();
    void paint(QPainter& painter, double now) const;
    // The two halves of `paint`: the water, and what lies on it (the hub and the icons).
    void paintWater(QPainter& painter, double now) const;
    void paintAbove(QPainter& painter, double now) const;
    // Whether the hub's ring and glyph have stopped changing at `now`.
    [[nodiscard]] bool isHubSettled(double now) const { return m_ring.isFinished(now) && m_glyph.isFinished(now); }

    // The app whose icon is drawn under a point (orb units) within `within`, using the
    // icons where they show at this moment (the loop's positions while it plays).
    [[nodiscard]] std::optional<std::string> iconHit(OrbPoint point, double within) const;

    // The rest loop: recorded from the stopped simulation, played until it wakes.
    void startLoop(const OrbPhysics& physics);
    void stopLoop();
    [[nodiscard]] bool looping() const { return m_looping; }
    [[nodiscard]] const RestLoop& restLoop() const { return m_loop; }
    // When the playing loop began (media time).
    [[nodiscard]] double loopStart() const { return m_loopStart; }

    [[nodiscard]] const IconLayer* icon(const std::string& bundleID) const;
    [[nodiscard]] const std::vector<IconLayer>& icons() const { return m_icons; }
    // The pose an icon shows at `now`.
    [[nodiscard]] IconPose shownPose(const IconLayer& layer, double now) const;
    // The shown badges as drawn at `now`, each a rounded rectangle `inset` points inside
    // its edge under its icon's pose, in the square's points.
    [[nodiscard]] std::vector<QPainterPath> badgeOutlines(double now, double inset) const;
    [[nodiscard]] double ringEnd(double now) const { return m_ring.value(now); }
    [[nodiscard]] double glyphOpacity(double now) const { return m_glyph.value(now); }
    [[nodiscard]] const WaterStack& water() const { return m_water; }

    // Whenever what shows changed (a frame, a scene, a loop): the view repaints.
    Signal<> changed;

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    void syncIcons();
    void decorate(IconLayer& layer, int count, bool selected);
    void placeHub(bool holding, bool dropping);
    // The icon's picture at the current scale, with what is kept of it.
    void takePicture(IconLayer& layer) const;
    // The icon's shadow at a blur of `radius` pixels, from the cache where it was blurred.
    void followShadow(const IconLayer& layer, double radius) const;
    void paintIcon(QPainter& painter, const IconLayer& layer, double now) const;
    void paintHub(QPainter& painter, double now) const;
    void announceChange();

    OrbSim& m_sim;
    TimeSource& m_time;
    Art m_art;
    WaterStack m_water;
    std::vector<IconLayer> m_icons;
    bool m_looping = false;
    double m_loopStart = 0;
    OrbScene m_scene;
    double m_scale = 2; // no window yet
    RestLoop m_loop;
    bool m_holding = false;
    bool m_dropping = false;
    ValueTween m_ring { 0 };
    ValueTween m_glyph { 0.96 };
    // Drawn on first use at the current scale; caches, not state.
    mutable QImage m_glyphImage;
    mutable QImage m_hubImage; // the hub's disc and edge, drawn once per scale
    mutable QImage m_outlineImage; // the selection outline, drawn once per scale (at twice it)
    // An icon's shadow is blurred once per depth it shows (radius steps of half a point);
    // room for a dozen depths of every icon the ring can hold, or the rest loop re-blurs
    // the shadows of a full ring on every frame.
    mutable BlurCache m_shadows { Bubble::kWatchCap * 12 };
    Connection m_stepped;
    Connection m_rested;
    Connection m_resumed;
    Connection m_pictureHit;
    Connection m_waterShown;
};
