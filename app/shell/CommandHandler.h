#pragma once

#include "core/support/ThreadChecker.h"

#include <functional>
#include <string>

class BubbleController;
class WidgetStore;
struct Error;

// Turns one request line into its effect and its reply: decodes it with Wire::decode
// and routes the command to the widget store or the orb controller. Every line gets a
// reply; a line that fails to decode changes nothing and is answered "error: " and
// the reason. Main thread only (the command server hops here for each line).
class CommandHandler final {
public:
    using Clock = std::function<double()>; // seconds since 1970
    using QuitRequest = std::function<void()>;

    // `requestQuit` must only schedule the termination, so "quit" is answered first.
    CommandHandler(WidgetStore& store, BubbleController& ui, Clock clock, QuitRequest requestQuit);

    [[nodiscard]] std::string handle(const std::string& line);

    // The text after "error: " for a line that failed to decode.
    [[nodiscard]] static std::string describe(const Error& error);

private:
    SORVANE_THREAD_CHECKER(m_threadChecker);
    WidgetStore& m_store;
    BubbleController& m_ui;
    Clock m_clock;
    QuitRequest m_requestQuit;
};
