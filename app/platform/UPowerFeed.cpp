#include "app/platform/UPowerFeed.h"

#include "core/system/PowerDescription.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
const QString kManager = QStringLiteral("org.freedesktop.UPower");
const QString kDevice = QStringLiteral("org.freedesktop.UPower.Device");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

UPowerFeed::UPowerFeed(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

UPowerFeed::~UPowerFeed() = default;

bool UPowerFeed::isAvailable(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("NameHasOwner"));
    call << kService;
    const QDBusReply<bool> reply = bus.call(call, QDBus::Block, kTimeoutMs);
    return reply.isValid() && reply.value();
}

QVariantMap UPowerFeed::properties(const QString& path, const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kProperties, QStringLiteral("GetAll"));
    call << interface;
    const QDBusReply<QVariantMap> reply = m_bus.call(call, QDBus::Block, kTimeoutMs);
    return reply.isValid() ? reply.value() : QVariantMap();
}

QString UPowerFeed::findBattery()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager,
                                                             QStringLiteral("EnumerateDevices"));
    const QDBusReply<QList<QDBusObjectPath>> reply = m_bus.call(call, QDBus::Block, kTimeoutMs);
    if (!reply.isValid())
        return {};
    for (const auto& device : reply.value()) {
        const QVariantMap p = properties(device.path(), kDevice);
        bool typeOk = false;
        const uint type = p.value(QStringLiteral("Type")).toUInt(&typeOk);
        if (typeOk && type == 2 && p.value(QStringLiteral("PowerSupply")).toBool())
            return device.path();
    }
    return {};
}

std::optional<PowerReading> UPowerFeed::read()
{
    if (!m_bus.isConnected())
        return std::nullopt;
    if (m_battery.isEmpty())
        m_battery = findBattery();
    if (m_battery.isEmpty())
        return std::nullopt;
    const QVariantMap device = properties(m_battery, kDevice);
    if (device.isEmpty()) {
        m_battery.clear(); // gone: look again next time
        return std::nullopt;
    }
    const QVariantMap manager = properties(kPath, kManager);
    auto integer = [&](const char* key) {
        bool ok = false;
        const qlonglong value = device.value(QLatin1String(key)).toLongLong(&ok);
        return ok ? static_cast<std::int64_t>(value) : std::int64_t {0};
    };
    bool percentOk = false;
    const double percentage = device.value(QStringLiteral("Percentage")).toDouble(&percentOk);
    bool stateOk = false;
    const uint state = device.value(QStringLiteral("State")).toUInt(&stateOk);
    const bool onBattery = manager.value(QStringLiteral("OnBattery")).toBool();
    return PowerDescription::fromUPower(percentOk ? percentage : 0, stateOk ? state : 0, integer("TimeToFull"),
                                        integer("TimeToEmpty"), onBattery)
        .reading();
}

void UPowerFeed::watch(std::function<void()> changed)
{
    m_changed = std::move(changed);
    if (!m_bus.isConnected())
        return;
    // Any device's and the manager's property changes: the battery's object path
    // may change when it is replaced, and OnBattery lives on the manager.
    m_bus.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    m_bus.connect(kService, kPath, kManager, QStringLiteral("DeviceAdded"), this, SLOT(devicesChanged()));
    m_bus.connect(kService, kPath, kManager, QStringLiteral("DeviceRemoved"), this, SLOT(devicesChanged()));
}

void UPowerFeed::propertiesChanged(const QString& interface, const QVariantMap&, const QStringList&,
                                   const QDBusMessage& message)
{
    // Peripherals' batteries (a mouse, a headset) change too; only the system
    // battery and the manager matter.
    const bool fromManager = interface == kManager && message.path() == kPath;
    const bool fromBattery = interface == kDevice && (m_battery.isEmpty() || message.path() == m_battery);
    if (!fromManager && !fromBattery)
        return;
    if (m_changed)
        m_changed();
}

void UPowerFeed::devicesChanged()
{
    m_battery.clear();
    if (m_changed)
        m_changed();
}
