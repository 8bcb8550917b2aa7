#pragma once

#include "core/model/AppNotification.h"

class Workspace;

// Opens what a clicked notification points to (ClickTarget): its link through
// the workspace, else its app, brought forward when a window of it is open and
// launched only when none is; the assistant's session files are read only
// when the choice needs them. With diagnostics on, logs what it opens and
// whether nothing took it. Main thread only.
namespace NotificationOpener {

void open(const AppNotification& notification, Workspace& workspace);

} // namespace NotificationOpener
