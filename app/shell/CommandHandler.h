#pragma once

#include "core/model/Reply.h"
#include "core/support/ThreadChecker.h"

#include <functional>
#include <string>

class BubbleController;
class WidgetStore;
struct Error;

// Turns one request line into its effect and its reply: decodes it with Wire::decode,
// routes the command to the widget store or the orb controller and writes their answer
// as the wire's reply line (the one place that text is written). Every line gets a
// reply; a line that fails to decode, or a command that is refused, changes nothing and
// is answered "error: " and the reason. Main thread only (the command server hops here
// for each line).
class CommandHandler final {
public:
    using Clock = std::function<double()>; // seconds since 1970
    using QuitRequest = std::function<void()>;

    // `requestQuit` must only schedule the termination, so "quit" is answered first.
    CommandHandler(WidgetStore& store, BubbleController& orb, Clock clock, QuitRequest requestQuit);

    [[nodiscard]] std::string handle(const std::string& line);

    // The reply line of an answer, without the newline: "ok", "pong", "ok (closed by
    // user)", "ok (not watched)", or "error: " and the refusal's message.
    [[nodiscard]] static std::string reply(const Answer& answer);
    // The text after "error: " for a line that failed to decode.
    [[nodiscard]] static std::string describe(const Error& error);

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    WidgetStore& m_store;
    BubbleController& m_orb;
    Clock m_clock;
    QuitRequest m_requestQuit;
};
