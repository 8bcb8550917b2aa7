#include "platform/DiagnosticHaptics.h"

#include "support/Log.h"

#include <string>

void DiagnosticHaptics::perform(Pattern pattern)
{
    Log::diagnose(std::string("haptic ") + name(pattern));
}
