#pragma once

#include "app/platform/PowerFeed.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The battery from UPower on the system bus: the first device of Type 2 (battery)
// with PowerSupply true (the system's own, not a mouse's), its Percentage, State,
// TimeToFull and TimeToEmpty, and the manager's OnBattery, turned into a reading by
// PowerDescription::fromUPower. Changes come from PropertiesChanged of the device
// and of the manager. Calls block for at most kTimeoutMs; an unanswered call, a
// missing service or a missing battery give no reading. Main thread only.
class UPowerFeed final : public QObject, public PowerFeed {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 1000;

    explicit UPowerFeed(QDBusConnection bus);
    ~UPowerFeed() override;

    // Whether UPower has an owner on the bus.
    [[nodiscard]] static bool isAvailable(const QDBusConnection& bus);

    [[nodiscard]] std::optional<PowerReading> read() override;
    void watch(std::function<void()> changed) override;

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated,
                           const QDBusMessage& message);
    void devicesChanged();

private:
    [[nodiscard]] QString findBattery();
    [[nodiscard]] QVariantMap properties(const QString& path, const QString& interface);

    QDBusConnection m_bus;
    QString m_battery; // object path once found
    std::function<void()> m_changed;
};
