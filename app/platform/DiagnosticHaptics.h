#pragma once

#include "app/orb/Haptics.h"

// Desktop Linux has no haptic feedback: the moment is only written to the log while
// diagnostics are on ("haptic " and the pattern's name).
class DiagnosticHaptics final : public Haptics {
public:
    void perform(Pattern pattern) override;
};
