/*
 * Turns each haptic pattern into a diagnostic log line, nothing more.
 */
#include "app/platform/DiagnosticHaptics.h"

#include "core/support/Log.h"

#include <string>

void DiagnosticHaptics::perform(Pattern pattern)
{
    Log::diagnose(std::string("haptic ") + name(pattern));
}
