#pragma once

#include "core/notifications/DesktopNotification.h"
#include "core/support/ThreadChecker.h"
#include "core/support/UniqueFD.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct DBusConnection;

// Watches the session bus for the notifications apps send: a connection of its own
// turned into a monitor (org.freedesktop.DBus.Monitoring.BecomeMonitor) with match
// rules for org.freedesktop.Notifications.Notify, org.gtk.Notifications.AddNotification,
// org.freedesktop.portal.Notification.AddNotification and the notification server's
// replies (the ids it gives). A monitor sends nothing; a second, ordinary connection
// asks the bus for a sender's process (GetConnectionUnixProcessID), whose Flatpak app
// id and cgroup come along with the notification.
//
// start() connects and becomes a monitor on the calling thread; the messages are then
// read on a thread of its own and handed to `onEvent` on the thread that called start()
// (the main thread), in the order the bus delivered them. Calls with other argument
// types are skipped; texts longer than kMaxText bytes are cut; while more than
// kMaxPendingBytes of texts wait for the main thread, further notifications are dropped.
// A bus that goes away ends the reading with one log line. The destructor stops and
// joins the thread. Main-thread object (checked in debug builds).
class DBusNotificationMonitor final : public QObject {
    Q_OBJECT
public:
    using Event = std::variant<DesktopNotification, DesktopNotificationReply>;

    static constexpr std::size_t kMaxText = 64 * 1024;
    static constexpr std::size_t kMaxPendingBytes = 64 * 1024 * 1024;

    // `address`: the bus's address; empty for the session bus of the environment
    // (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus).
    explicit DBusNotificationMonitor(std::string address = {}, QObject* parent = nullptr);
    ~DBusNotificationMonitor() override;

    // Becomes a monitor and starts reading. Answers nothing on success, else why not
    // (no session bus, the bus refused the monitor); nothing is then delivered.
    [[nodiscard]] std::optional<std::string> start(std::function<void(const Event&)> onEvent);

    // The session bus's address from the environment; empty when there is none.
    [[nodiscard]] static std::string sessionAddress();

private:
    void read();
    void handle(struct DBusMessage* message);
    void senderProcess(const std::string& sender, DesktopNotification& n);
    void post(Event event, std::size_t bytes);
    void drain();

    std::string m_address;
    std::function<void(const Event&)> m_onEvent;
    DBusConnection* m_monitor = nullptr;
    DBusConnection* m_queries = nullptr; // reader thread only
    UniqueFD m_wake;
    std::mutex m_mutex;
    std::vector<std::pair<Event, std::size_t>> m_pending; // guarded by m_mutex
    std::size_t m_pendingBytes = 0;                       // guarded by m_mutex
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> m_processes; // reader thread only
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::thread m_thread; // last: joined first
};
