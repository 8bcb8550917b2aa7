/*
 * Turns the pointer's coming and going into animations that are functions of time: setHovering
 * gives the spring and the two tweens new targets, and at samples them without changing anything.
 * isSettled compares such a sample exactly with the targets of the current hover state.
 */
#include "app/cards/CardHover.h"

#include "app/layers/Easing.h"

#include <cmath>

namespace {

constexpr double kCloseSeconds = 0.18;
constexpr double kLabelSeconds = 0.2;
constexpr double kSpringResponse = 0.28;
constexpr double kSpringDamping = 0.8;

} // namespace

CardHover::CardHover()
    : m_scale(kSpringResponse, kSpringDamping, 1.0)
{
}

bool CardHover::setHovering(bool hovering, double now)
{
    if (hovering == m_hovering)
        return false;
    m_hovering = hovering;
    const double shown = hovering ? 1.0 : 0.0;
    m_scale.retarget(hovering ? kScale : 1.0, now);
    const auto toward = [&](ValueTween& motion, double seconds) {
        // The time shrinks with the distance left: leaving while the close button stands at 0.5
        // takes 0.18 * 0.5 = 0.09 s.
        motion.animateTo(shown, seconds * std::fabs(shown - motion.value(now)), Timing::Linear, now);
    };
    toward(m_close, kCloseSeconds);
    toward(m_label, kLabelSeconds);
    return true;
}

CardHover::Progress CardHover::at(double now) const
{
    return {m_scale.value(now), m_close.value(now), m_label.value(now)};
}

bool CardHover::isSettled(const Progress& progress) const
{
    const double shown = m_hovering ? 1.0 : 0.0;
    return progress == Progress{m_hovering ? kScale : 1.0, shown, shown};
}

double CardHover::shown(double progress, bool showing)
{
    return showing ? eased(Timing::EaseOut, progress) : 1 - eased(Timing::EaseOut, 1 - progress);
}
