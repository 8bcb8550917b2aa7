#pragma once

// Hand-driven stand-ins for the orb controller's platform: a FakeTimeSource for every
// clock and timer, recorded haptics and workspace requests, an empty notification store
// that counts its openings, a settable pointer. For tests of BubbleController and of
// what routes to it.

#include "core/notifications/NotificationStore.h"
#include "app/orb/BubbleController.h"
#include "app/orb/OrbSim.h"
#include "app/orb/Haptics.h"
#include "app/panels/Workspace.h"
#include "tests/testkit/FakeTimeSource.h"
#include "tests/testkit/TestApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointF>

#include <memory>
#include <string>
#include <vector>

namespace FakeOrb {

// The one application object of a test process, made on first use: a widget application,
// so tests of the orb's views can share the process with the controller's. It goes after
// the last test, before static destruction (see TestApplication.h).
inline QCoreApplication& application()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    return testApplication();
}

class RecordingHaptics final : public Haptics {
public:
    explicit RecordingHaptics(std::vector<Pattern>* log) : m_log(log) {}
    void perform(Pattern pattern) override { m_log->push_back(pattern); }

private:
    std::vector<Pattern>* m_log;
};

struct WorkspaceLog {
    std::vector<std::string> urls;
    std::vector<std::string> apps;
};

class RecordingWorkspace final : public Workspace {
public:
    explicit RecordingWorkspace(WorkspaceLog* log) : m_log(log) {}
    bool openURL(const std::string& url) override
    {
        m_log->urls.push_back(url);
        return true;
    }
    bool openApp(const std::string& bundleID) override
    {
        m_log->apps.push_back(bundleID);
        return true;
    }

private:
    WorkspaceLog* m_log;
};

class EmptyStore final : public NotificationStore {
public:
    explicit EmptyStore(int* reads) : m_reads(reads) {}
    std::int64_t newestRecord() override { return 0; }
    double newestDelivery(double) override { return 0; }
    std::vector<Record> records(std::int64_t, std::optional<double>, double, double, const Seen&,
                                const Skipped&) override
    {
        ++*m_reads;
        return {};
    }
    std::string summary(double) override { return {}; }

private:
    int* m_reads;
};

// Everything a test reads back or steps; outlives the controller built from it.
struct Rig {
    FakeTimeSource time;
    std::vector<Haptics::Pattern> haptics;
    WorkspaceLog workspace;
    int storeOpenings = 0;
    int storeReads = 0;
    QPointF pointer {10000, 10000};

    [[nodiscard]] BubbleController::Platform platform()
    {
        BubbleController::Platform p;
        p.sim.restInterval = 1.0 / 12;
        p.haptics = std::make_unique<RecordingHaptics>(&haptics);
        p.workspace = std::make_unique<RecordingWorkspace>(&workspace);
        p.pointer = [this] { return pointer; };
        p.notificationStore = [this] {
            ++storeOpenings;
            return std::make_unique<EmptyStore>(&storeReads);
        };
        return p;
    }

    // Advances the time by steps of `dt` until the simulation stops (at most `frames`).
    bool runToRest(const OrbSim& sim, int frames = 10000, double dt = 0.05)
    {
        for (int i = 0; i < frames && sim.isRunning(); ++i)
            time.advance(dt);
        return !sim.isRunning();
    }
};

} // namespace FakeOrb
