/*
 * Turns screen saver, screen lock and sleep signals from D-Bus into one callback that says paused
 * or not. start() keeps the callback, then subscribes at once on a bus handed in ready, or first
 * has a worker reach the bus. Three of the sources connect straight to their signal, while the
 * lock source asks login1 for a session object and then listens to its property changes. The slots
 * all end in deliver(). Only signals are passed on: the state at the moment of subscribing is not
 * queried.
 */
#include "app/platform/DBusScreenWatch.h"

#include "app/platform/BlockingWorker.h"
#include "app/platform/SystemBus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <unistd.h>

#include <utility>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogin1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

DBusScreenWatch::DBusScreenWatch(QDBusConnection bus, Source source)
    : m_bus(std::move(bus))
    , m_source(source)
{
}

// QDBusConnection has no default constructor, so m_bus gets a placeholder here until start() puts
// in the connection that `connect` returns.
DBusScreenWatch::DBusScreenWatch(std::function<QDBusConnection()> connect, Source source)
    : m_bus(QString())
    , m_source(source)
    , m_connect(std::move(connect))
{
}

DBusScreenWatch::~DBusScreenWatch() = default;

std::vector<std::unique_ptr<DBusScreenWatch>> DBusScreenWatch::forThisSession()
{
    std::vector<std::unique_ptr<DBusScreenWatch>> watches;
    // Both buses are reached off the main thread: a bus that accepts and never answers
    // costs a worker a second, never the start.
    const auto session = [] { return SystemBus::sessionIfAnswering(); };
    watches.push_back(std::make_unique<DBusScreenWatch>(session, Source::screenSaver));
    watches.push_back(std::make_unique<DBusScreenWatch>(session, Source::gnomeScreenSaver));
    const auto system = [] { return SystemBus::connectIfAnswering(); };
    watches.push_back(std::make_unique<DBusScreenWatch>(system, Source::sessionLock));
    watches.push_back(std::make_unique<DBusScreenWatch>(system, Source::prepareForSleep));
    return watches;
}

void DBusScreenWatch::start(std::function<void(bool paused)> paused)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_paused = std::move(paused);
    if (m_connect) {
        m_worker = std::make_unique<BlockingWorker>();
        // The first function is moved out of m_connect and does the waiting; the second receives
        // its result, and only then is there a bus to subscribe on.
        m_worker->run(std::exchange(m_connect, {}), [this](QDBusConnection bus) {
            m_bus = std::move(bus);
            subscribe();
        });
        return;
    }
    subscribe();
}

void DBusScreenWatch::subscribe()
{
    // An unreachable bus ends here quietly: m_subscribed stays false and the callback is never
    // run.
    if (!m_bus.isConnected())
        return;
    switch (m_source) {
    case Source::screenSaver:
        m_subscribed = m_bus.connect(QStringLiteral("org.freedesktop.ScreenSaver"),
                                     QStringLiteral("/org/freedesktop/ScreenSaver"),
                                     QStringLiteral("org.freedesktop.ScreenSaver"),
                                     QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool)));
        break;
    case Source::gnomeScreenSaver:
        m_subscribed = m_bus.connect(QStringLiteral("org.gnome.ScreenSaver"),
                                     QStringLiteral("/org/gnome/ScreenSaver"),
                                     QStringLiteral("org.gnome.ScreenSaver"),
                                     QStringLiteral("ActiveChanged"), this, SLOT(activeChanged(bool)));
        break;
    case Source::prepareForSleep:
        m_subscribed = m_bus.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"),
                                     this, SLOT(prepareForSleep(bool)));
        break;
    case Source::sessionLock:
        // This returns with m_subscribed still false; watchSession() sets it once login1 has named
        // the session.
        findSession();
        break;
    }
}

void DBusScreenWatch::findSession()
{
    // The lock state is a property of this process's session object; ask login1 which
    // one without blocking the main thread. A process outside any session (a service)
    // falls back to the session named by XDG_SESSION_ID.
    auto ask = [this](const QString& method, const QVariant& argument, auto next) {
        QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager, method);
        call << argument;
        // The watcher is a child of this object, so destroying the object also drops a question
        // still waiting for its answer.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, next](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *w;
            // A timeout counts as an error too, so a silent login1 leads to `next` just as a
            // refusal does.
            if (!reply.isError())
                watchSession(reply.value().path());
            else
                next();
        });
    };
    // The method takes an unsigned 32-bit process id, hence the cast. The fallback holds a copy of
    // `ask`, because the reply comes after this function's locals are gone. With both questions
    // timing out at 2000 ms each, the lookup gives up after about 4 s.
    ask(QStringLiteral("GetSessionByPID"), QVariant::fromValue(static_cast<uint>(::getpid())), [ask] {
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        if (!id.isEmpty())
            ask(QStringLiteral("GetSession"), QVariant(id), [] {});
    });
}

void DBusScreenWatch::watchSession(const QString& sessionPath)
{
    m_subscribed = m_bus.connect(kLogin1, sessionPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                                 SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void DBusScreenWatch::activeChanged(bool active)
{
    deliver(active);
}

void DBusScreenWatch::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                               const QStringList& /*invalidated*/)
{
    // The signal is shared by all interfaces of the object, and its first argument tells whose
    // properties changed.
    if (interface != kLogin1Session)
        return;
    // The map holds only what changed: without LockedHint nothing is delivered, and with
    // LockedHint true the callback gets true.
    const auto it = changed.find(QStringLiteral("LockedHint"));
    if (it != changed.end() && it->canConvert<bool>())
        deliver(it->toBool());
}

// login1 sends true before the system sleeps and false after it wakes.
void DBusScreenWatch::prepareForSleep(bool sleeping)
{
    deliver(sleeping);
}

void DBusScreenWatch::deliver(bool paused)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_paused)
        m_paused(paused);
}
