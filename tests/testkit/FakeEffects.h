#pragma once

#include "app/orb/AbsorbEffect.h"
#include "app/orb/CarryEffect.h"
#include "app/orb/ClickMonitor.h"
#include "app/orb/DropletEffect.h"

#include <QIcon>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <string>
#include <vector>

// Recording stand-ins for the orb controller's overlays and click monitor. Each keeps its
// log in a `FakeEffects::Log` the test owns; callbacks are kept, not called, so a test
// decides when a flight lands or an absorb launches. Like the real overlays, each lets go
// of the callbacks it was handed when it goes: none outlives the controller that owns it.
namespace FakeEffects {

struct Log {
    std::vector<std::string> calls; // "begin", "hide", "dry", "fly", "carry", "removed", "returned", "absorb"
    QPointF dryAt, flyFrom, flyTo, carryAt, removedAt, absorbAt;
    QRectF absorbOver;
    std::function<void()> flyThen, launch;
    std::function<bool(QPointF)> isOutside;
    std::function<void()> click;
    bool monitorRunning = false;
    int monitorStarts = 0;

    [[nodiscard]] bool called(const std::string& name) const
    {
        for (const auto& c : calls)
            if (c == name)
                return true;
        return false;
    }
};

class Droplet final : public DropletEffect {
public:
    explicit Droplet(Log* log) : m_log(log) {}
    ~Droplet() override { m_log->flyThen = nullptr; }
    void begin() override { m_log->calls.push_back("begin"); }
    void hide() override { m_log->calls.push_back("hide"); }
    void dry(QPointF at) override
    {
        m_log->calls.push_back("dry");
        m_log->dryAt = at;
    }
    void fly(QPointF from, QPointF to, std::function<void()> then) override
    {
        m_log->calls.push_back("fly");
        m_log->flyFrom = from;
        m_log->flyTo = to;
        m_log->flyThen = std::move(then);
    }

private:
    Log* m_log;
};

class Carry final : public CarryEffect {
public:
    explicit Carry(Log* log) : m_log(log) {}
    ~Carry() override { m_log->isOutside = nullptr; }
    void setIsOutside(std::function<bool(QPointF)> isOutside) override { m_log->isOutside = std::move(isOutside); }
    void begin(const QIcon&, QPointF at) override
    {
        m_log->calls.push_back("carry");
        m_log->carryAt = at;
    }
    void removed(QPointF at) override
    {
        m_log->calls.push_back("removed");
        m_log->removedAt = at;
    }
    void returned() override { m_log->calls.push_back("returned"); }

private:
    Log* m_log;
};

class Absorb final : public AbsorbEffect {
public:
    explicit Absorb(Log* log) : m_log(log) {}
    ~Absorb() override { m_log->launch = nullptr; }
    void play(QRectF over, QPointF at, std::function<void()> launch) override
    {
        m_log->calls.push_back("absorb");
        m_log->absorbOver = over;
        m_log->absorbAt = at;
        m_log->launch = std::move(launch);
    }

private:
    Log* m_log;
};

class Monitor final : public ClickMonitor {
public:
    explicit Monitor(Log* log) : m_log(log) {}
    ~Monitor() override { m_log->click = nullptr; }
    void start(std::function<void()> onPress) override
    {
        m_log->click = std::move(onPress);
        m_log->monitorRunning = true;
        ++m_log->monitorStarts;
    }
    void stop() override
    {
        m_log->click = nullptr;
        m_log->monitorRunning = false;
    }
    [[nodiscard]] bool isRunning() const override { return m_log->monitorRunning; }

private:
    Log* m_log;
};

} // namespace FakeEffects
