#pragma once

#include "core/support/ThreadChecker.h"

#include "app/system/PowerFeed.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The battery from UPower on the system bus: the first device of Type 2 (battery)
// with PowerSupply true (the system's own, not a mouse's), its Percentage, State,
// TimeToFull and TimeToEmpty, and the manager's OnBattery, turned into a reading by
// PowerDescription::fromUPower. Every call is asynchronous with a time-out of
// kTimeoutMs, so a slow or stuck UPower never holds the main thread: read() answers
// the last reading at once, and a new one is announced through watch()'s callback
// when its answers are in. Changes come from PropertiesChanged of the devices and
// the manager; a change during a reading makes one more reading after it. A call
// that fails or times out changes nothing: no battery keeps none, and the manager's
// OnBattery unread keeps the last one known (none yet: no reading), never "on AC".
// Main thread only.
class UPowerFeed final : public QObject, public PowerFeed {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 1000;

    // `before`: the reading to answer until UPower's first one (read from the
    // kernel's files, which never wait).
    explicit UPowerFeed(QDBusConnection bus, std::optional<PowerReading> before = std::nullopt);
    ~UPowerFeed() override;

    // Asks whether UPower has an owner on the bus; `answered` runs later on this
    // thread, unless `context` is gone, with false for no, an error or a time-out.
    static void askAvailable(const QDBusConnection& bus, QObject* context, std::function<void(bool)> answered);

    [[nodiscard]] std::optional<PowerReading> read() override;
    void watch(std::function<void()> changed) override;

    // Asks UPower again; the answer comes through watch()'s callback.
    void refresh();

    [[nodiscard]] bool isReading() const { return m_reading; }

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated,
                           const QDBusMessage& message);
    void devicesChanged();

private:
    void ask(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments,
             std::function<void(const QDBusMessage& reply)> answered);
    void findBattery();
    void readBattery();
    void finish(std::optional<PowerReading> reading);

    QDBusConnection m_bus;
    QString m_battery; // object path once found
    std::optional<PowerReading> m_last;
    std::optional<bool> m_onBattery; // the manager's, last answered
    bool m_reading = false;
    bool m_again = false;
    std::function<void()> m_changed;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
