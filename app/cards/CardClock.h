#pragma once

#include "app/time/TimeSource.h"

#include <functional>
#include <map>
#include <memory>

// The one animation clock of all cards: while anything is subscribed it ticks at most
// 30 times a second and hands every subscriber the time; with no subscriber its timer
// is stopped, so cards at rest cost nothing. Subscribers come and go at any time, also
// from inside a tick. Main thread only.
class CardClock final {
public:
    static constexpr double kInterval = 1.0 / 30;

    using Token = int;

    explicit CardClock(TimeSource& time);
    ~CardClock();
    CardClock(const CardClock&) = delete;
    CardClock& operator=(const CardClock&) = delete;

    // Adds a subscriber called on every tick with the media time; starts the timer.
    [[nodiscard]] Token subscribe(std::function<void(double mediaTime)> onTick);
    // Removes it (an unknown token is ignored); stops the timer after the last one.
    void unsubscribe(Token token);

    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] std::size_t subscriberCount() const { return m_subscribers.size(); }

private:
    void tick();

    TimeSource& m_time;
    std::unique_ptr<Timer> m_timer;
    std::map<Token, std::function<void(double)>> m_subscribers;
    Token m_next = 1;
};
