#include "app/platform/AccessibilityStatus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace AccessibilityStatus {

bool isEnabled(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    call.setAutoStartService(false);
    QDBusConnection connection(bus);
    const QDBusMessage reply = connection.call(call, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.metaType().id() != QMetaType::Bool)
        return false;
    return value.toBool();
}

} // namespace AccessibilityStatus
