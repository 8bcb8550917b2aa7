/*
 * Derives the setup window's decisions from three stored flags. Completeness follows from the
 * pending list, so it needs both permissions, while showing at launch depends on notifications and
 * the welcomed mark alone.
 */
#include "core/setup/SetupStatus.h"

bool SetupStatus::isDone(SetupStep step) const
{
    return step == SetupStep::notifications ? notifications : accessibility;
}

std::vector<SetupStep> SetupStatus::pending() const
{
    std::vector<SetupStep> steps;
    for (SetupStep step : kAllSetupSteps)
        if (!isDone(step))
            steps.push_back(step);
    return steps;
}

bool SetupStatus::isComplete() const
{
    return pending().empty();
}

bool SetupStatus::shouldShowAtLaunch() const
{
    return !(notifications && welcomed);
}

bool SetupStatus::mayRememberAsSeen() const
{
    return notifications;
}
