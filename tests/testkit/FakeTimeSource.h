#pragma once

// A TimeSource that tests step by hand: advance(seconds) moves both clocks and fires every
// timer that falls due on the way, in time order, each at its own moment (mediaTime()
// reads the due time inside the callback). No test waits on wall time.

#include "app/time/TimeSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class FakeTimeSource final : public TimeSource {
public:
    double media = 1000;          // monotonic seconds
    double wall = 1'800'000'000;  // seconds since 1970

    [[nodiscard]] double mediaTime() const override { return media; }
    [[nodiscard]] double wallTime() const override { return wall; }


    // Moves both clocks forward, firing due timers in order. A repeating timer of
    // interval 0 fires once per call.
    void advance(double seconds)
    {
        const double target = media + std::max(0.0, seconds);
        std::vector<FakeTimer*> firedAtZero;
        for (;;) {
            FakeTimer* next = nullptr;
            for (FakeTimer* t : m_timers) {
                if (!t->m_active || t->m_held || t->m_due > target)
                    continue;
                if (t->m_interval == 0 && t->m_repeat == Timer::Repeat::Forever
                    && std::find(firedAtZero.begin(), firedAtZero.end(), t) != firedAtZero.end())
                    continue;
                if (!next || t->m_due < next->m_due || (t->m_due == next->m_due && t->m_order < next->m_order))
                    next = t;
            }
            if (!next)
                break;
            // A callback that moved the clocks on (slow work) is not undone.
            const double at = std::max(media, next->m_due);
            wall += at - media;
            media = at;
            if (next->m_interval == 0 && next->m_repeat == Timer::Repeat::Forever)
                firedAtZero.push_back(next);
            next->due();
        }
        if (target > media) {
            wall += target - media;
            media = target;
        }
    }

    // Stands in for an open menu or dialog: default-mode timers hold their firings
    // and each fires once when it closes.
    void setModal(bool modal)
    {
        m_modal = modal;
        if (modal)
            return;
        for (FakeTimer* t : std::vector<FakeTimer*>(m_timers)) {
            if (std::find(m_timers.begin(), m_timers.end(), t) == m_timers.end() || !t->m_held)
                continue;
            t->m_held = false;
            if (t->m_repeat == Timer::Repeat::Once)
                t->m_active = false;
            else if (t->m_interval > 0)
                while (t->m_due <= media)
                    t->m_due += t->m_interval;
            if (t->onFire)
                t->onFire();
        }
    }

    // The live timers, for tests that check what is scheduled.
    [[nodiscard]] std::size_t activeTimerCount() const
    {
        return static_cast<std::size_t>(std::count_if(m_timers.begin(), m_timers.end(),
                                                      [](const FakeTimer* t) { return t->isActive(); }));
    }

    // The live timers themselves, oldest first, for tests that read their interval,
    // precision or mode.
    [[nodiscard]] std::vector<const Timer*> activeTimers() const
    {
        std::vector<const Timer*> active;
        for (const FakeTimer* t : m_timers)
            if (t->isActive())
                active.push_back(t);
        return active;
    }

    // How many times any timer was started or restarted.
    [[nodiscard]] std::uint64_t startCount() const { return m_nextOrder; }

    class FakeTimer final : public Timer {
    public:
        FakeTimer(FakeTimeSource& source, Precision precision, Mode mode)
            : m_source(source), m_precision(precision), m_mode(mode) {}
        ~FakeTimer() override { std::erase(m_source.m_timers, this); }

        void start(double seconds, Repeat repeat) override
        {
            m_interval = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
            m_repeat = repeat;
            m_due = m_source.media + m_interval;
            m_active = true;
            m_held = false;
            m_order = m_source.m_nextOrder++;
        }
        void stop() override { m_active = false; m_held = false; }
        [[nodiscard]] bool isActive() const override { return m_active; }
        [[nodiscard]] double interval() const override { return m_interval; }
        [[nodiscard]] Precision precision() const { return m_precision; }
        [[nodiscard]] Mode mode() const { return m_mode; }

    private:
        friend class FakeTimeSource;
        void due()
        {
            if (m_repeat == Repeat::Once)
                m_active = false;
            else
                m_due += m_interval;
            if (m_mode == Mode::Default && m_source.m_modal) {
                m_held = true;
                m_active = true;
                return;
            }
            if (onFire)
                onFire();
        }

        FakeTimeSource& m_source;
        Precision m_precision;
        Mode m_mode;
        Repeat m_repeat = Repeat::Forever;
        double m_interval = 0;
        double m_due = std::numeric_limits<double>::infinity();
        bool m_active = false;
        bool m_held = false;
        std::uint64_t m_order = 0;
    };

protected:
    [[nodiscard]] std::unique_ptr<Timer> createTimer(Timer::Precision precision, Timer::Mode mode) override
    {
        auto timer = std::make_unique<FakeTimer>(*this, precision, mode);
        m_timers.push_back(timer.get());
        return timer;
    }

private:
    std::vector<FakeTimer*> m_timers;
    std::uint64_t m_nextOrder = 0;
    bool m_modal = false;
};
