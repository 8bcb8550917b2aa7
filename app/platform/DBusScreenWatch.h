#pragma once

#include "app/orb/ScreenWatch.h"
#include "core/support/ThreadChecker.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class BlockingWorker;

// The displays' sleep and the screen lock, as D-Bus signals, for the orb's simulation
// driver:
// - screenSaver, gnomeScreenSaver: ActiveChanged(b) of org.freedesktop.ScreenSaver and
//   org.gnome.ScreenSaver on the session bus (the screen saver runs while the displays
//   blank or lock);
// - sessionLock: LockedHint of this process's login1 session on the system bus, through
//   its PropertiesChanged signal;
// - prepareForSleep: login1's PrepareForSleep(b) on the system bus.
// A missing bus or service means the source never reports, so the orb is never paused by
// it. Signals are taken only from the service's owner. Main thread only (checked in
// debug builds). The shell hands these to the orb as its screen watches.
class DBusScreenWatch final : public QObject, public ScreenWatch {
    Q_OBJECT

public:
    enum class Source { screenSaver, gnomeScreenSaver, sessionLock, prepareForSleep };
    // How long a question to login1 may wait for its answer.
    static constexpr int kCallTimeoutMs = 2000;

    DBusScreenWatch(QDBusConnection bus, Source source);
    // A watch whose bus is reached by `connect` on a worker thread when it starts,
    // since reaching it may wait (the system bus: SystemBus::connectIfAnswering).
    DBusScreenWatch(std::function<QDBusConnection()> connect, Source source);
    ~DBusScreenWatch() override;

    // Starts delivering events to `paused` on the main thread, for the life of the object.
    void start(std::function<void(bool paused)> paused) override;

    // The four sources, each reaching its bus on a worker thread when it starts: the
    // session bus's and the system bus's report once their bus answers.
    [[nodiscard]] static std::vector<std::unique_ptr<DBusScreenWatch>> forThisSession();

    // Connects to a session object of login1 directly (tests; the lookup of the
    // process's own session is skipped).
    void watchSession(const QString& sessionPath);
    [[nodiscard]] bool isSubscribed() const { return m_subscribed; }

private Q_SLOTS:
    void activeChanged(bool active);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);
    void prepareForSleep(bool sleeping);

private:
    void subscribe();
    void findSession();
    void deliver(bool paused);

    QDBusConnection m_bus;
    Source m_source;
    std::function<void(bool)> m_paused;
    bool m_subscribed = false;
    std::function<QDBusConnection()> m_connect;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::unique_ptr<BlockingWorker> m_worker; // last: its answer reaches the members above
};
