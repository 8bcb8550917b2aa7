#pragma once

#include <cstddef>

// The carried icon's numbers as pure functions of an animation's progress t (0 to 1): the
// pop when it is picked, the dim while it is out of the orb, and the two endings. The
// drawing lives in CarryWindow (app/effects). No state, any thread.
namespace CarryMotion {

inline constexpr double kIconSize = 46;       // points
inline constexpr double kImagePixels = 92;    // the icon's bitmap, at twice the size
inline constexpr double kPopSeconds = 0.12;
inline constexpr double kPopFrom = 0.9;
inline constexpr double kPopTo = 1.15;
inline constexpr double kDimSeconds = 0.12;
inline constexpr double kOutsideOpacity = 0.6;
inline constexpr double kRemoveSeconds = 0.22;
inline constexpr double kReturnSeconds = 0.12;
inline constexpr double kReturnScale = 0.9;
inline constexpr std::size_t kMaxAnimations = 8;
inline constexpr double kShadowOpacity = 0.35;
inline constexpr double kShadowRadius = 8;
inline constexpr double kShadowDrop = 4;      // points below the icon

// Progress of an animation of `duration` seconds, `elapsed` seconds in: 0 to 1.
[[nodiscard]] double progress(double elapsed, double duration);
[[nodiscard]] double popScale(double t);
// The opacity the icon settles at, out of the orb or inside it.
[[nodiscard]] double dimOpacity(bool outside);
// Released out of the orb: shrinking faster toward the end to 0.01 and fading from 0.6.
[[nodiscard]] double removedScale(double from, double t);
[[nodiscard]] double removedOpacity(double t);
// Released inside: back to 0.9 and faded out.
[[nodiscard]] double returnedScale(double from, double t);
[[nodiscard]] double returnedOpacity(double t);

// Keeps only the last `kMaxAnimations` entries, dropping the oldest.
template <typename Container>
void keepRecent(Container& items)
{
    while (items.size() > kMaxAnimations)
        items.erase(items.begin());
}

} // namespace CarryMotion
