#pragma once

#include <functional>
#include <memory>

class QTimer;

// The repeating frame timer of the orb's simulation driver, behind an interface so tests
// fire it by hand. Main thread.
class SimTimer {
public:
    virtual ~SimTimer() = default;
    // (Re)starts repeating firings every `interval` seconds, with a tolerance of about
    // a tenth of it; each firing calls `onFire`.
    virtual void start(double interval) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;

    std::function<void()> onFire;
};

// A QTimer on the main thread: precise at frame rates, coarse (5 %) at slower ones.
class QtSimTimer final : public SimTimer {
public:
    QtSimTimer();
    ~QtSimTimer() override;
    QtSimTimer(const QtSimTimer&) = delete;
    QtSimTimer& operator=(const QtSimTimer&) = delete;

    void start(double interval) override;
    void stop() override;
    [[nodiscard]] bool isActive() const override;
    [[nodiscard]] int intervalMilliseconds() const;

private:
    std::unique_ptr<QTimer> m_timer;
};
