/*
 * Keeps the last battery reading in memory and renews it through chains of asynchronous D-Bus
 * calls. A signal or watch() leads to refresh(), which looks for the battery if its path is
 * unknown, then asks the battery and the manager for their properties, and finish() stores the
 * result and tells the watcher. m_reading lets one such chain run at a time, and m_again remembers
 * that something changed meanwhile. Each chain has to end in finish(), or m_reading stays set and
 * later refreshes start nothing.
 */
#include "app/platform/UPowerFeed.h"

#include "core/system/PowerDescription.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <memory>
#include <utility>
#include <vector>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
// Same text as kService, but used as an interface name, where kService is the bus name.
const QString kManager = QStringLiteral("org.freedesktop.UPower");
const QString kDevice = QStringLiteral("org.freedesktop.UPower.Device");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Callers take the first argument right after this check, so an empty argument list has to fail it
// as well as an error reply.
bool isAnswer(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

// The a{sv} of a GetAll answer; empty for an error or a time-out.
QVariantMap propertiesOf(const QDBusMessage& reply)
{
    if (!isAnswer(reply))
        return {};
    // A map arrives as a still marshalled QDBusArgument inside the variant, which qdbus_cast
    // unpacks.
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

} // namespace

UPowerFeed::UPowerFeed(QDBusConnection bus, std::optional<PowerReading> before)
    : m_bus(std::move(bus))
    , m_last(before)
{
}

UPowerFeed::~UPowerFeed() = default;

void UPowerFeed::askAvailable(const QDBusConnection& bus, QObject* context, std::function<void(bool)> answered)
{
    if (!bus.isConnected()) {
        // Queued, so that the answer comes after this function has returned, just as it does when
        // the bus is really asked.
        QMetaObject::invokeMethod(context, [answered = std::move(answered)] { answered(false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("NameHasOwner"));
    call << kService;
    // The bus daemon itself answers this one, not UPower.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answered = std::move(answered)] {
                         // Deferred because this runs inside the watcher's own signal; the reply
                         // below is still read from it.
                         watcher->deleteLater();
                         const QDBusPendingReply<bool> reply = *watcher;
                         // An error, a time-out or a reply of another type makes the reply
                         // invalid, which counts as no UPower.
                         answered(reply.isValid() && reply.value());
                     });
}

std::optional<PowerReading> UPowerFeed::read()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return m_last;
}

void UPowerFeed::watch(std::function<void()> changed)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_changed = std::move(changed);
    if (!m_bus.isConnected())
        return;
    // Any device's and the manager's property changes: the battery's object path
    // may change when it is replaced, and OnBattery lives on the manager.
    m_bus.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    m_bus.connect(kService, kPath, kManager, QStringLiteral("DeviceAdded"), this, SLOT(devicesChanged()));
    m_bus.connect(kService, kPath, kManager, QStringLiteral("DeviceRemoved"), this, SLOT(devicesChanged()));
    // Comes after the subscriptions: a change that arrives during this first reading then sets
    // m_again instead of being missed.
    refresh();
}

void UPowerFeed::refresh()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!m_bus.isConnected())
        return;
    // Changes during a reading are merged: three signals set the same flag three times, and
    // finish() starts one further reading, not three.
    if (m_reading) {
        m_again = true;
        return;
    }
    m_reading = true;
    if (m_battery.isEmpty())
        findBattery();
    else
        readBattery();
}

void UPowerFeed::ask(const QString& path, const QString& interface, const QString& method,
                     const QVariantList& arguments, std::function<void(const QDBusMessage& reply)> answered)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
    call.setArguments(arguments);
    // The watcher is a child of this feed, so a reply still pending when the feed is destroyed
    // never reaches the callbacks that hold `this`.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answered = std::move(answered)] {
        watcher->deleteLater();
        answered(watcher->reply());
    });
}

void UPowerFeed::findBattery()
{
    ask(kPath, kManager, QStringLiteral("EnumerateDevices"), {}, [this](const QDBusMessage& reply) {
        if (!isAnswer(reply)) {
            finish(std::nullopt);
            return;
        }
        const auto devices = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
        if (devices.isEmpty()) {
            finish(std::nullopt);
            return;
        }
        // All devices asked at once; the first battery in UPower's order wins.
        struct Search {
            std::vector<QString> paths;
            std::vector<bool> isBattery;
            std::size_t left = 0;
        };
        // Shared by the reply callbacks, which outlive this function; the last one to go frees it.
        auto search = std::make_shared<Search>();
        for (const auto& device : devices)
            search->paths.push_back(device.path());
        search->isBattery.assign(search->paths.size(), false);
        // Counts replies still due, failed ones included, so a device that times out delays the
        // search but cannot stall it. With three devices answering in the order third, first,
        // second, left goes 2, 1, 0 and only the last reply goes on to the choice.
        search->left = search->paths.size();
        for (std::size_t i = 0; i < search->paths.size(); ++i) {
            ask(search->paths[i], kProperties, QStringLiteral("GetAll"), {kDevice}, [this, search, i](const QDBusMessage& reply) {
                const QVariantMap p = propertiesOf(reply);
                bool typeOk = false;
                const uint type = p.value(QStringLiteral("Type")).toUInt(&typeOk);
                // Written by index, because replies may arrive in any order; a failed reply gives
                // an empty map and so false.
                search->isBattery[i] = typeOk && type == 2 && p.value(QStringLiteral("PowerSupply")).toBool();
                if (--search->left > 0)
                    return;
                for (std::size_t j = 0; j < search->paths.size(); ++j) {
                    if (search->isBattery[j]) {
                        m_battery = search->paths[j];
                        // Continues the same reading, so it bypasses refresh(), which would see
                        // m_reading set and only note another round.
                        readBattery();
                        return;
                    }
                }
                // m_battery is still empty here, so the next refresh searches again.
                finish(std::nullopt);
            });
        }
    });
}

void UPowerFeed::readBattery()
{
    struct Answers {
        std::optional<QDBusMessage> device;
        std::optional<QDBusMessage> manager;
    };
    auto answers = std::make_shared<Answers>();
    // Runs after each of the two replies and returns on the first, so their order does not matter.
    // A failed call also fills its slot, with an error message.
    const auto both = [this, answers] {
        if (!answers->device || !answers->manager)
            return;
        const QVariantMap device = propertiesOf(*answers->device);
        if (device.isEmpty()) {
            m_battery.clear(); // gone, or UPower did not answer: look again next time
            finish(std::nullopt);
            return;
        }
        const QVariantMap manager = propertiesOf(*answers->manager);
        // A failed manager call gives an empty map and leaves the earlier m_onBattery in place.
        if (manager.contains(QStringLiteral("OnBattery")))
            m_onBattery = manager.value(QStringLiteral("OnBattery")).toBool();
        if (!m_onBattery) {
            finish(std::nullopt); // never guess "on AC"
            return;
        }
        // A property that is missing or not a number becomes 0.
        auto integer = [&](const char* key) {
            bool ok = false;
            const qlonglong value = device.value(QLatin1String(key)).toLongLong(&ok);
            return ok ? static_cast<std::int64_t>(value) : std::int64_t {0};
        };
        bool percentOk = false;
        const double percentage = device.value(QStringLiteral("Percentage")).toDouble(&percentOk);
        bool stateOk = false;
        const uint state = device.value(QStringLiteral("State")).toUInt(&stateOk);
        finish(PowerDescription::fromUPower(percentOk ? percentage : 0, stateOk ? state : 0, integer("TimeToFull"),
                                            integer("TimeToEmpty"), *m_onBattery)
                   .reading());
    };
    ask(m_battery, kProperties, QStringLiteral("GetAll"), {kDevice}, [answers, both](const QDBusMessage& reply) {
        answers->device = reply;
        both();
    });
    ask(kPath, kProperties, QStringLiteral("GetAll"), {kManager}, [answers, both](const QDBusMessage& reply) {
        answers->manager = reply;
        both();
    });
}

void UPowerFeed::finish(std::optional<PowerReading> reading)
{
    // Cleared before the callback and the refresh below; while it is set, refresh() would only set
    // m_again and no new reading would start.
    m_reading = false;
    // An empty result keeps m_last and stays silent, so a failed round never wipes a reading
    // already shown.
    if (reading) {
        m_last = reading;
        if (m_changed)
            m_changed();
    }
    // The flag is reset before refresh() runs, so a change during the new reading can set it
    // again.
    if (std::exchange(m_again, false))
        refresh();
}

void UPowerFeed::propertiesChanged(const QString& interface, const QVariantMap&, const QStringList&,
                                   const QDBusMessage& message)
{
    // Peripherals' batteries (a mouse, a headset) change too; only the system
    // battery and the manager matter.
    const bool fromManager = interface == kManager && message.path() == kPath;
    // While no battery path is known, a change on any device counts, since that device may turn
    // out to be the battery.
    const bool fromBattery = interface == kDevice && (m_battery.isEmpty() || message.path() == m_battery);
    if (fromManager || fromBattery)
        refresh();
}

void UPowerFeed::devicesChanged()
{
    // An empty path makes a reading started now list the devices afresh instead of asking an
    // object that may be gone.
    m_battery.clear();
    refresh();
}
