#pragma once

#include "core/setup/SetupStep.h"

#include <vector>

// What is known about the setup permissions, plus the one remembered mark. A value:
// the setup window keeps its current one and replaces it whole, publishing only a
// status that differs from the old one.
struct SetupStatus {
    bool notifications = false;  // the notification store can be opened for reading
    bool accessibility = false;  // trusted for Accessibility (a sandboxed run counts as trusted)
    bool welcomed = false;       // the store was found readable once and that was recorded

    [[nodiscard]] bool isDone(SetupStep step) const;

    // The steps not done, in kAllSetupSteps order.
    [[nodiscard]] std::vector<SetupStep> pending() const;

    // Both permissions granted; the welcomed mark plays no part.
    [[nodiscard]] bool isComplete() const;

    // The window shows at launch until the store is readable and that was recorded;
    // Accessibility alone never brings it back.
    [[nodiscard]] bool shouldShowAtLaunch() const;

    // A readable store is what may be recorded as welcomed.
    [[nodiscard]] bool mayRememberAsSeen() const;

    friend bool operator==(const SetupStatus&, const SetupStatus&) = default;
};
