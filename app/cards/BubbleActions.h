#pragma once

#include "core/cards/BubbleSpec.h"

#include <string>
#include <vector>

class Workspace;

// Carries out what a click on a card opens, with the desktop's own tools: the first
// installed disk-usage app for the storage settings, the Downloads folder in the file
// manager, the first installed clock app. Where nothing is installed the click does
// nothing but write a log line. Main thread only.
namespace BubbleActions {

// Desktop-entry ids tried in order.
[[nodiscard]] const std::vector<std::string>& storageApps();
[[nodiscard]] const std::vector<std::string>& clockApps();

void perform(BubbleAction action, Workspace& workspace);

} // namespace BubbleActions
