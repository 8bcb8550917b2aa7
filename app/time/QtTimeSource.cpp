#include "app/time/QtTimeSource.h"

#include "app/time/ModalTracker.h"
#include "core/support/ThreadChecker.h"

#include <QTimer>

#include <chrono>
#include <cmath>

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(Precision precision, Mode mode)
        : m_precision(precision), m_mode(mode)
    {
        switch (precision) {
        case Precision::Precise: m_timer.setTimerType(Qt::PreciseTimer); break;
        case Precision::Coarse: m_timer.setTimerType(Qt::CoarseTimer); break;
        case Precision::VeryCoarse: m_timer.setTimerType(Qt::VeryCoarseTimer); break;
        }
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fired(); });
    }

    ~QtTimer() override
    {
        if (m_listener != 0)
            ModalTracker::instance().removeResumeListener(m_listener);
    }

    void start(double seconds, Repeat repeat) override
    {
        SORVANE_CHECK_THREAD(m_threadChecker);
        m_interval = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
        m_held = false;
        m_timer.setSingleShot(repeat == Repeat::Once);
        m_timer.start(milliseconds(std::min(m_interval, 2.0e6)));
    }

    void stop() override
    {
        SORVANE_CHECK_THREAD(m_threadChecker);
        m_held = false;
        m_timer.stop();
    }

    [[nodiscard]] bool isActive() const override { return m_timer.isActive() || m_held; }
    [[nodiscard]] double interval() const override { return m_interval; }

private:
    [[nodiscard]] int milliseconds(double seconds) const
    {
        // A precise timer never runs slower than asked: frames at 1/60 s get 16 ms, so
        // they never fall behind a 60 Hz display. The others take the nearest.
        const double ms = seconds * 1000;
        return static_cast<int>(m_precision == Precision::Precise ? std::floor(ms + 1e-6) : std::lround(ms));
    }

    void fired()
    {
        if (m_mode == Mode::Default && ModalTracker::instance().isModal()) {
            // Held like a run-loop timer outside its mode: one late firing when the menu
            // or dialog closes, however many were due meanwhile.
            m_held = true;
            if (m_listener == 0)
                m_listener = ModalTracker::instance().addResumeListener([this] { resume(); });
            return;
        }
        if (onFire)
            onFire();
    }

    void resume()
    {
        if (!m_held)
            return;
        m_held = false;
        if (onFire)
            onFire();
    }

    QTimer m_timer;
    Precision m_precision;
    Mode m_mode;
    double m_interval = 0;
    bool m_held = false;
    int m_listener = 0;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};

} // namespace

double QtTimeSource::mediaTime() const
{
    // steady_clock is CLOCK_MONOTONIC on Linux: it does not count time suspended.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

double QtTimeSource::wallTime() const
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

std::unique_ptr<Timer> QtTimeSource::createTimer(Timer::Precision precision, Timer::Mode mode)
{
    return std::make_unique<QtTimer>(precision, mode);
}
