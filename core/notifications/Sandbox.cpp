/*
 * Answers from the presence of one variable, looked up through the passed function.
 */
#include "core/notifications/Sandbox.h"

namespace Sandbox {

bool isActive(const HUDPaths::Environment& env)
{
    return env("APP_SANDBOX_CONTAINER_ID").has_value();
}

} // namespace Sandbox
