#include "app/platform/AccessibilityStatus.h"

#include "app/platform/BlockingWorker.h"
#include "app/platform/SystemBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

AccessibilityStatus::AccessibilityStatus(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

AccessibilityStatus::AccessibilityStatus(std::function<QDBusConnection()> connect, QObject* parent)
    : QObject(parent)
    , m_bus(QString())
    , m_worker(std::make_unique<BlockingWorker>())
{
    m_worker->run(std::move(connect), [this](QDBusConnection bus) {
        m_bus = std::move(bus);
        ask();
    });
}

AccessibilityStatus::~AccessibilityStatus() = default;

AccessibilityStatus& AccessibilityStatus::session()
{
    // Never destroyed: Qt's D-Bus objects must not outlive the application's statics.
    static auto* status = new AccessibilityStatus([] { return SystemBus::sessionIfAnswering(); });
    return *status;
}

bool AccessibilityStatus::isEnabled()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    ask();
    return m_enabled;
}

void AccessibilityStatus::ask()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_asking || !m_bus.isConnected())
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        bool enabled = false;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
            enabled = value.typeId() == QMetaType::Bool && value.toBool();
        }
        m_enabled = enabled;
        // A listener that looks again on the answer (the setup window refreshes) reads it
        // without a new question: asking there would ping-pong with the bus for good.
        answered.emit(enabled);
        m_asking = false;
    });
}
