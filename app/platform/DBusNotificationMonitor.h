#pragma once

#include "core/notifications/DesktopNotification.h"
#include "core/notifications/NotificationIdentity.h"
#include "core/support/ThreadChecker.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

class BlockingWorker;

// Watches the session bus for the notifications apps send: a connection of its own
// turned into a monitor (org.freedesktop.DBus.Monitoring.BecomeMonitor) with match
// rules for org.freedesktop.Notifications.Notify, org.gtk.Notifications.AddNotification,
// org.freedesktop.portal.Notification.AddNotification and the notification server's
// replies (the ids it gives). A monitor sends nothing; a second, ordinary connection
// asks the bus for a sender's process (GetConnectionUnixProcessID), whose Flatpak app
// id and cgroup come along with the notification, and asks the notification server
// once whether it reads body markup (GetCapabilities), so a Notify body reaches the
// main thread as the server shows it (NotificationMarkup).
//
// Nothing here waits on the bus on the calling thread: start() connects on a
// BlockingWorker, where a bus that accepts and never answers costs that worker a
// bounded wait (its greeting is awaited kGreetingTimeoutMs, each call kCallTimeoutMs).
// The messages are then read on a thread of its own, which names each notification's
// app (Filter) and drops those of apps that are not wanted, and the rest are handed to
// `onBatch` on the thread that called start() (the main thread), in the order the bus
// delivered them, at most kMaxPerTurn at a time, one batch per turn of its event loop.
// Texts longer than kMaxText bytes are cut; while more than kMaxPendingBytes (texts and
// each event's own size) wait for the main thread, further notifications are dropped.
// A bus that goes away ends the reading with one log line. The destructor stops the
// thread, and leaves it to end on its own while it waits on a call (joining it then
// could hang the quit). Main-thread object (checked in debug builds).
class DBusNotificationMonitor final : public QObject {
    Q_OBJECT
public:
    using Event = std::variant<DesktopNotification, DesktopNotificationReply>;

    static constexpr std::size_t kMaxText = 64 * 1024;
    static constexpr std::size_t kMaxPendingBytes = 64 * 1024 * 1024;
    static constexpr std::size_t kMaxPerTurn = 64;
    static constexpr int kGreetingTimeoutMs = 1000;
    static constexpr int kCallTimeoutMs = 2000;

    // What the reading thread asks of each notification before the main thread sees
    // it; both are called on that thread. Without `isWanted` every notification goes
    // on, its `app` left empty.
    struct Filter {
        AppCatalogue catalogue;                               // names the app (NotificationIdentity)
        std::function<bool(const std::string& app)> isWanted; // false drops it
    };

    // `address`: the bus's address; empty for the session bus of the environment
    // (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus).
    explicit DBusNotificationMonitor(std::string address = {}, QObject* parent = nullptr);
    ~DBusNotificationMonitor() override;

    // Before start().
    void setFilter(Filter filter);

    // Connects, becomes a monitor and starts reading, off this thread. Then calls
    // `onStarted` here with nothing when it reads, else why not (no session bus, a
    // bus that does not answer, the bus refused the monitor; nothing is then
    // delivered). Later calls while one start is under way or done do nothing.
    void start(std::function<void(const std::vector<Event>&)> onBatch,
               std::function<void(const std::optional<std::string>& problem)> onStarted);
    [[nodiscard]] bool isReading() const { return m_thread.joinable(); }

    // The session bus's address from the environment; empty when there is none.
    [[nodiscard]] static std::string sessionAddress();

private:
    struct Reader;
    struct Connected;
    void connected(const std::shared_ptr<Connected>& result);
    void drain();

    std::string m_address;
    Filter m_filter;
    std::function<void(const std::vector<Event>&)> m_onBatch;
    std::function<void(const std::optional<std::string>&)> m_onStarted;
    std::shared_ptr<Reader> m_reader;
    std::unique_ptr<BlockingWorker> m_worker;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::thread m_thread; // last: stopped first
};
