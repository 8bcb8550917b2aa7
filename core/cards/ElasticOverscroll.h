#pragma once

// The spring at either end of the message sheet's list. A wheel delta past an end is
// pushed in as pending input; each step takes part of it into the raw displacement
// and a slightly over-damped spring pulls that back to 0, where it snaps to rest.
// The drawn displacement is stretch(), which saturates below kMaxStretch.
// A plain value, stepped by the sheet once per frame.
struct ElasticOverscroll {
    static constexpr double kMaxStretch = 36;   // the drawn stretch never reaches this
    static constexpr double kInputGain = 0.22;  // share of a wheel delta that becomes pending input
    static constexpr double kIntake = 0.45;     // share of the pending input taken in per step
    static constexpr double kDefaultForce = 9;

    double raw = 0;       // unbounded displacement, points
    double velocity = 0;  // points per second
    double pending = 0;   // input received but not yet taken into raw
    double force = kDefaultForce;

    ElasticOverscroll() = default;
    explicit ElasticOverscroll(double force) : force(force) { }

    // Drawn displacement for a raw one: 36 (1 - e^(-|raw|/36)) with raw's sign.
    [[nodiscard]] static double stretchForRaw(double raw);

    [[nodiscard]] double stretch() const { return stretchForRaw(raw); }
    [[nodiscard]] bool isResting() const;

    // Adds a wheel delta's share to the pending input; a non-finite delta is ignored.
    void push(double dy);

    // Advances by dt seconds (at most 0.032 are integrated, in sub-steps of 0.004).
    // Returns whether the spring still moves; when it does not, raw and velocity are
    // left at exactly 0.
    bool step(double dt);

    friend bool operator==(const ElasticOverscroll&, const ElasticOverscroll&) = default;
};
