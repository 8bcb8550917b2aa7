#pragma once

#include <chrono>

// Whether the X server behind Qt's connection answers now. Qt's window calls (making a
// native window, selecting its input) wait for the server's replies, so a server that
// does not answer (stopped, or behind a stalled link) would hold the main thread, and
// every socket reply with it, for as long as it stays so: what can wait for it asks here
// first.
//
// One question (GetInputFocus) is waited for at most kWait. A server that let it pass
// counts as not answering, without another wait, until that answer comes: a frozen
// server costs one wait, not one per call. Any platform but X11 answers. Main thread
// only.
namespace DisplayAnswers {

inline constexpr std::chrono::milliseconds kWait {100};

[[nodiscard]] bool now();

} // namespace DisplayAnswers
