#pragma once

#include <QDBusConnection>

// Whether assistive technologies are enabled for the session, the desktop's
// counterpart of trusting an app for Accessibility: the IsEnabled property of
// org.a11y.Status on the accessibility bus launcher (org.a11y.Bus, /org/a11y/bus)
// of the session bus. No bus, no launcher, a slow or wrong answer: not enabled.
// The call waits at most kTimeoutMs and never starts the launcher. Main thread.
namespace AccessibilityStatus {

inline constexpr int kTimeoutMs = 250;

[[nodiscard]] bool isEnabled(const QDBusConnection& bus);

} // namespace AccessibilityStatus
