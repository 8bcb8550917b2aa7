#pragma once

// A damped spring that moves a value toward a target over media time, as the declarative
// views' spring animations do: mass 1, stiffness k = (2π / response)², damping
// c = 4π · dampingFraction / response. Retargeting keeps the current value and velocity, so
// a change mid-flight bends the motion instead of restarting it. The motion is the exact
// solution of the spring's equation between retargets (no integration error, so damping 1
// never overshoots), evaluated at any time; it counts as settled once within `kSettleValue`
// of the target and slower than `kSettleVelocity` per second, and then stays exactly there.
//
// Times before the last retarget read as that moment. Non-finite inputs are ignored. A plain
// value, no thread rule; views step it from FrameClock ticks by reading value(now).
class Spring {
public:
    static constexpr double kSettleValue = 1e-3;
    static constexpr double kSettleVelocity = 1e-2;

    Spring(double response, double dampingFraction, double value = 0);

    // Moves toward `target` from what shows at `now`, keeping the velocity there.
    void retarget(double target, double now);
    // Jumps to `value` at rest (no animation).
    void reset(double value, double now);

    [[nodiscard]] double value(double now) const;
    [[nodiscard]] double velocity(double now) const;
    [[nodiscard]] double target() const { return m_target; }
    [[nodiscard]] bool isSettled(double now) const;

    [[nodiscard]] double stiffness() const { return m_stiffness; }
    [[nodiscard]] double damping() const { return m_damping; }

private:
    struct State {
        double x, v;
    };
    [[nodiscard]] State stateAt(double now) const;

    double m_stiffness;
    double m_damping;
    double m_target;
    double m_start;      // time of the last retarget
    double m_x0;         // displacement from the target then
    double m_v0;         // velocity then
};
