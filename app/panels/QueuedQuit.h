#pragma once

// Ends the application once the events already queued have run: a menu's own event loop
// closes first, and a reply already handed back is written before the normal termination.
// Main thread only; does nothing without an application.
void queueQuit();
