#pragma once

#include "core/support/OrbPoint.h"

#include <cstddef>
#include <optional>
#include <span>

// Which of the icons drawn in the orb lies under a point: among those whose shown centre is
// within reach, the one drawn in front wins, then the nearer one, then the first. Pure;
// any thread.
namespace IconHit {

struct Candidate {
    OrbPoint shown;          // the icon's centre as shown, points in the view (y down)
    double zPosition = 0;    // its drawing order (model value)
};

// `centre` is the view's middle in points; `point` and `within` are in orb units.
// Candidates with a non-finite position are passed over.
[[nodiscard]] std::optional<std::size_t> pick(std::span<const Candidate> candidates, OrbPoint centre, OrbPoint point,
                                              double within);

} // namespace IconHit
