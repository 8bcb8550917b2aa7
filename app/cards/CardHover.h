#pragma once

#include "app/layers/Spring.h"
#include "app/layers/ValueTween.h"

// The hover's three animations of a card: while the pointer rests on it the bubble grows
// by kScale on a spring (response 0.28 s, damping 0.8), and its close button and label
// show, each at a steady rate (0.18 s and 0.2 s end to end), eased where they are drawn
// (`shown`). A reversal mid-way takes only the part of the time already come. Times are
// media time, seconds. A plain value, no thread rule.
class CardHover final {
public:
    static constexpr double kScale = 1.3;

    // Where the animations stand: the bubble's scale, the close button's and the label's
    // progress from hidden (0) to shown (1).
    struct Progress {
        double scale = 1;
        double close = 0;
        double label = 0;
        friend bool operator==(const Progress&, const Progress&) = default;
    };

    CardHover();

    // The pointer came or left at `now`; answers whether that changed anything.
    bool setHovering(bool hovering, double now);
    [[nodiscard]] bool isHovering() const { return m_hovering; }

    [[nodiscard]] Progress at(double now) const;
    // Whether `progress` is where the animations are heading.
    [[nodiscard]] bool isSettled(const Progress& progress) const;

    // A progress as drawn: eased toward 1 while showing, eased back toward 0 while hiding.
    [[nodiscard]] static double shown(double progress, bool showing);

private:
    bool m_hovering = false;
    Spring m_scale;
    ValueTween m_close{0};
    ValueTween m_label{0};
};
