#pragma once

// Whether assistive technologies are switched on for the session: the accessibility
// bus's org.a11y.Status.IsEnabled on the session bus. Linux grants no per-program trust,
// so this stands in for it. No session bus, no accessibility bus or no answer within a
// second reads as false. Main thread only (one blocking call).
namespace AccessibilityStatus {

[[nodiscard]] bool isEnabled();

} // namespace AccessibilityStatus
