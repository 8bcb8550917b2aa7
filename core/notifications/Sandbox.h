#pragma once

#include "core/paths/HUDPaths.h"

// Whether the process runs in the platform's application sandbox: the
// environment holds APP_SANDBOX_CONTAINER_ID, with any value (an empty one
// too). Read afresh on every call; never set on Linux.
namespace Sandbox {

[[nodiscard]] bool isActive(const HUDPaths::Environment& env = HUDPaths::processEnvironment());

} // namespace Sandbox
