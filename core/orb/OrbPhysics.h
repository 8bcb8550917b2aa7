#pragma once

#include "core/support/OrbPoint.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The deterministic simulation of everything that moves inside the orb: one body per
// watched app floating about its home on a ring, the ring's rotation with its spin and
// the spring that settles it on a whole slot, the hub that pushes icons away, occasional
// dives through the hub, the water's tilt and swirl, and collisions among icons, with the
// hub and with the rim. A plain value: a copy is an independent simulation, and the same
// steps on equal copies give bit-identical states. No platform, no clock, no allocation
// in `step`.
//
// Lengths are orb units (origin at the centre, y down), angles radians, times seconds.
//
// Outside input is bounded before it reaches the state (see `scroll`), so the state stays
// finite whatever a socket client sends.
class OrbPhysics final {
public:
    struct Body {
        double x = 0;
        double y = 0;
        double vx = 0;
        double vy = 0;
        double tilt = 0;  // degrees, within +-14
        double z = 0.5;   // depth: 0 back, 1 front
        double vz = 0;
        double tiltX = 0; // degrees, within +-30
        double tiltY = 0; // degrees, within +-30

        friend bool operator==(const Body&, const Body&) = default;
    };

    static constexpr double homeDamping = 6.2296067291603565;  // 2 * 0.42 * sqrt(55)
    static constexpr double settleDamping = 8.911789943664516; // 2 * 0.95 * sqrt(22)

    // Largest scroll delta and point coordinate taken as they are, in orb units; larger
    // magnitudes are clamped to it, and a scroll with a non-finite value is ignored.
    static constexpr double maxScrollDelta = 10000;
    static constexpr double maxScrollPoint = 10000;
    // Bound of the speeds that scrolls pile up (drive, water tilt rate, body velocities).
    static constexpr double maxScrollSpeed = 1e6;

    OrbPhysics(double ringRadius, double iconRadius, double limit);

    // Replaces the ring's content. Known ids keep their bodies; new ones spawn just above
    // the hub and shoot upward, except on a ring that had no ids yet, where every icon
    // is placed on its slot.
    void setIcons(const std::vector<std::string>& ids);

    // Aims the settle spring at bringing icon `index` to the top by the shortest way.
    void turnTo(int index);

    // Index of the body nearest to the point, at most `within` away; ties go to the lower
    // index.
    [[nodiscard]] std::optional<int> hit(OrbPoint point, double within) const;

    // A scroll gesture of `delta` at `point`, from the wheel or the socket. Non-finite
    // values make the whole gesture ignored; coordinates beyond the bounds above are
    // clamped to them.
    void scroll(OrbPoint delta, OrbPoint at);

    // Advances by dt seconds; a dt that is not a positive finite number changes nothing.
    void step(double dt);

    [[nodiscard]] OrbPoint hubPush(double x, double y) const;

    // Sets the simulated clock; a non-finite time is ignored.
    void start(double time);

    [[nodiscard]] OrbPoint home(int index, int count, double time) const;

    [[nodiscard]] const std::vector<Body>& bodies() const { return m_bodies; }
    [[nodiscard]] double rotation() const { return m_rotation; }
    [[nodiscard]] double spin() const { return m_spin; }
    [[nodiscard]] std::optional<double> target() const { return m_target; }
    [[nodiscard]] double time() const { return m_time; }
    [[nodiscard]] double waterTilt() const { return m_waterTilt; }
    [[nodiscard]] double waterAngle() const { return m_waterAngle; }
    [[nodiscard]] double agitation() const { return m_agitation; }
    // Kept within 0 ... 1; a non-finite value counts as 0.
    void setAgitation(double agitation);
    [[nodiscard]] double hubRadius() const { return m_hubRadius; }
    void setHubRadius(double radius) { m_hubRadius = radius; }
    void setDivesEnabled(bool enabled) { m_divesEnabled = enabled; }
    [[nodiscard]] double ringRadius() const { return m_ringRadius; }
    [[nodiscard]] double iconRadius() const { return m_iconRadius; }
    [[nodiscard]] double limit() const { return m_limit; }
    void setLimit(double limit) { m_limit = limit; }

    // The water's angular speed, radians per second.
    [[nodiscard]] double swirl() const;

    friend bool operator==(const OrbPhysics&, const OrbPhysics&) = default;

private:
    void moveBodies(double dt, double omega);
    // kCollisionPasses rounds of the three passes below, in this order.
    void resolveCollisions();
    // Overlapping icons move apart equally and exchange their closing speed.
    void separateIcons();
    // Icons at the hub's depth are pushed out of it and bounce off.
    void pushOffHub();
    // Icons beyond the rim are put back on it and bounce off.
    void keepInsideRim();

    std::vector<Body> m_bodies;
    double m_rotation = 0;
    double m_spin = 0;
    std::optional<double> m_target;
    double m_time = 0;
    double m_quiet = 10;
    double m_drive = 0;
    double m_waterTilt = 0;
    double m_waterTiltVel = 0;
    double m_waterAngle = 0;
    std::vector<std::string> m_ids;
    std::vector<std::uint64_t> m_seeds; // OrbLayout::seed of each id, kept with m_ids
    double m_agitation = 0.16;
    double m_hubRadius = 0;
    bool m_divesEnabled = true;
    double m_ringRadius;
    double m_iconRadius;
    double m_limit;
};
