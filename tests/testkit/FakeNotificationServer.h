/*
 * Gives tests both ends of a notification call over a real bus. The server claims its names in its
 * constructor and then hands its connection to a thread, which pops each message, answers it and
 * sleeps in poll until more data or a wake-up arrives. The client builds messages argument by
 * argument and passes them to one private method that sends them and, if asked, blocks for the
 * reply. Each side opens its own private connection through the same helper. A test makes the
 * server first and checks that it is running, so that the names have an owner before a client
 * calls them.
 */
#pragma once

// A stand-in notification server on a test bus: owns org.freedesktop.Notifications,
// org.gtk.Notifications and org.freedesktop.portal.Desktop, answers Notify with an id
// (the replaced one, or the next number) and AddNotification with an empty reply, on a
// thread of its own; nothing is shown. Also a small client that sends the calls apps
// send. Both use libdbus, like the monitor under test.

#include <dbus/dbus.h>


#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Returns null when the address cannot be opened or the bus refuses the registration. The
// connection is private, so its owner has to close it as well as drop the reference;
// closeTestConnection does both.
inline DBusConnection* openTestConnection(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
    // A connection opened by address has no unique name until it registers, and the bus accepts no
    // other calls before that.
    if (c && !dbus_bus_register(c, &error)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        c = nullptr;
    }
    dbus_error_free(&error);
    // Keeps libdbus from ending the whole test process when the bus goes away first.
    if (c)
        dbus_connection_set_exit_on_disconnect(c, FALSE);
    return c;
}

inline void closeTestConnection(DBusConnection* c)
{
    if (!c)
        return;
    dbus_connection_close(c);
    dbus_connection_unref(c);
}

// The connection belongs to the serving thread from the end of the constructor until the
// destructor has joined that thread. Only the question counter is read from outside while it runs.
class FakeNotificationServer final {
public:
    // `capabilities`: what GetCapabilities answers.
    explicit FakeNotificationServer(const std::string& address, std::vector<std::string> capabilities = {"body"})
        : m_connection(openTestConnection(address))
        , m_capabilities(std::move(capabilities))
        , m_wake(::eventfd(0, EFD_CLOEXEC))
    {
        // Without a connection no thread starts, and the destructor then has nothing to join.
        if (!m_connection)
            return;
        // Each request blocks until the bus has answered, so the names are settled before the
        // constructor returns. DO_NOT_QUEUE makes a request for a taken name fail at once instead
        // of waiting in line for it.
        for (const char* name : {"org.freedesktop.Notifications", "org.gtk.Notifications", "org.freedesktop.portal.Desktop"})
            dbus_bus_request_name(m_connection, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr);
        // Started last, when every member that serve() and answer() use is already set.
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeNotificationServer()
    {
        // An eventfd takes writes of eight bytes, hence the 64-bit value. The write makes m_wake
        // readable, which ends the endless poll in serve().
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto w = ::write(m_wake, &one, sizeof one);
        // The thread has to be gone before the connection and the eventfd are closed, since it
        // uses both.
        if (m_thread.joinable())
            m_thread.join();
        closeTestConnection(m_connection);
        ::close(m_wake);
    }
    // Tells whether the connection was opened and registered; it stays true if the bus goes away
    // later.
    [[nodiscard]] bool isRunning() const { return m_connection != nullptr; }
    // How many GetCapabilities calls it answered.
    [[nodiscard]] int capabilityQuestions() const { return m_capabilityQuestions; }

private:
    void serve()
    {
        int fd = -1;
        dbus_connection_get_unix_fd(m_connection, &fd);
        while (true) {
            // The queue is emptied before polling because libdbus may already have read messages
            // from the socket, for example while the names were requested. Poll would not report
            // those, and their callers would wait.
            while (DBusMessage* m = dbus_connection_pop_message(m_connection)) {
                answer(m);
                dbus_message_unref(m);
            }
            // Sending only queues a reply, so it is pushed out before the thread goes to sleep.
            dbus_connection_flush(m_connection);
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
            ::poll(fds, 2, -1);
            // The eventfd is never read, so a wake-up stays visible even if it was written before
            // poll began.
            if (fds[1].revents || !dbus_connection_get_is_connected(m_connection))
                return;
            // Takes in what has arrived without blocking; the next round pops it.
            dbus_connection_read_write(m_connection, 0);
        }
    }
    void answer(DBusMessage* m)
    {
        // Signals, such as the bus's own NameAcquired, and calls that want no reply are dropped
        // here. A Notify with the no-reply flag therefore uses up no id.
        if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL || dbus_message_get_no_reply(m))
            return;
        DBusMessage* reply = nullptr;
        // A Notify with any other signature falls through to the unknown-method error at the end.
        // The check also lets the code below read the second argument as a uint32 without looking
        // at its type.
        if (dbus_message_is_method_call(m, "org.freedesktop.Notifications", "Notify")
            && dbus_message_has_signature(m, "susssasa{sv}i")) {
            DBusMessageIter it;
            dbus_message_iter_init(m, &it);
            dbus_message_iter_next(&it);
            dbus_uint32_t replaces = 0;
            dbus_message_iter_get_basic(&it, &replaces);
            // From a fresh server, two calls with 0 get 1 and 2. A call replacing 7 gets 7 and
            // leaves the counter at 2, so the next new one gets 3.
            const dbus_uint32_t id = replaces ? replaces : ++m_lastID;
            reply = dbus_message_new_method_return(m);
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
        } else if (dbus_message_is_method_call(m, "org.freedesktop.Notifications", "GetCapabilities")) {
            reply = dbus_message_new_method_return(m);
            DBusMessageIter it, caps;
            dbus_message_iter_init_append(reply, &it);
            // The array is opened even for an empty list, so the reply still has the type "as".
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &caps);
            for (const auto& capability : m_capabilities) {
                const char* c = capability.c_str();
                dbus_message_iter_append_basic(&caps, DBUS_TYPE_STRING, &c);
            }
            dbus_message_iter_close_container(&it, &caps);
            // Counted before the reply is sent, so a client that has its answer also finds itself
            // counted.
            ++m_capabilityQuestions;
        } else if (dbus_message_is_method_call(m, "org.freedesktop.Notifications", "GetServerInformation")) {
            reply = dbus_message_new_method_return(m);
            const char* values[] = {"fake", "sorvane-tests", "1", "1.2"};
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &values[0], DBUS_TYPE_STRING, &values[1],
                                     DBUS_TYPE_STRING, &values[2], DBUS_TYPE_STRING, &values[3], DBUS_TYPE_INVALID);
        } else if (dbus_message_has_member(m, "AddNotification")) {
            reply = dbus_message_new_method_return(m);
        } else {
            reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not here");
        }
        // The connection keeps its own reference until the message is written, so ours can go
        // right away.
        dbus_connection_send(m_connection, reply, nullptr);
        dbus_message_unref(reply);
    }

    DBusConnection* m_connection;
    std::vector<std::string> m_capabilities;
    // Atomic because the serving thread raises it while the test's thread reads it.
    std::atomic<int> m_capabilityQuestions = 0;
    int m_wake;
    dbus_uint32_t m_lastID = 0;
    std::thread m_thread;
};

// What apps send. Each call waits for the server's reply unless `wait` is false.
class NotificationClient final {
public:
    explicit NotificationClient(const std::string& address) : m_connection(openTestConnection(address)) {}
    ~NotificationClient() { closeTestConnection(m_connection); }
    // A copy would close the same connection a second time.
    NotificationClient(const NotificationClient&) = delete;
    NotificationClient& operator=(const NotificationClient&) = delete;

    // Still owned by the client, so a caller must not close it; null when opening failed.
    [[nodiscard]] DBusConnection* connection() const { return m_connection; }

    // A hint is (key, value) with a string value, or with an int32 value when `intHint`.
    struct Notify {
        std::string appName {};
        std::uint32_t replaces = 0;
        std::string summary {};
        std::string body {};
        std::vector<std::pair<std::string, std::string>> hints {};
        // Applies to all hints of the call: the value texts are then ignored and each key carries
        // the int32 7.
        bool intHint = false;
    };

    // The id the server gave, 0 when there was no reply.
    std::uint32_t notify(const Notify& n, bool wait = true)
    {
        DBusMessage* m = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                      "org.freedesktop.Notifications", "Notify");
        // The appends below have to spell "susssasa{sv}i" in this order, or the server answers
        // with an error and the id comes out as 0.
        DBusMessageIter it, actions, hints;
        dbus_message_iter_init_append(m, &it);
        const char* app = n.appName.c_str();
        const char* icon = "";
        const char* summary = n.summary.c_str();
        const char* body = n.body.c_str();
        const dbus_int32_t expire = -1;
        dbus_uint32_t replaces = n.replaces;
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &app);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &icon);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &summary);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &body);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &actions);
        dbus_message_iter_close_container(&it, &actions);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &hints);
        for (const auto& [key, value] : n.hints) {
            DBusMessageIter entry, variant;
            dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            const char* k = key.c_str();
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &k);
            if (n.intHint) {
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "i", &variant);
                const dbus_int32_t number = 7;
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &number);
            } else {
                dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
                const char* v = value.c_str();
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &v);
            }
            // Containers close from the inside out: the variant, then its entry, then the array.
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&hints, &entry);
        }
        dbus_message_iter_close_container(&it, &hints);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &expire);
        return call(m, wait);
    }

    // org.gtk.Notifications.AddNotification(app, id, {title, body}).
    void addGtk(const std::string& app, const std::string& id, const std::string& title, const std::string& body)
    {
        DBusMessage* m = dbus_message_new_method_call("org.gtk.Notifications", "/org/gtk/Notifications",
                                                      "org.gtk.Notifications", "AddNotification");
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        const char* a = app.c_str();
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &a);
        appendIdAndTexts(it, id, title, body);
        (void)call(m, true);
    }

    // org.freedesktop.portal.Notification.AddNotification(id, {title, body}).
    void addPortal(const std::string& id, const std::string& title, const std::string& body)
    {
        DBusMessage* m = dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                      "org.freedesktop.portal.Notification", "AddNotification");
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        appendIdAndTexts(it, id, title, body);
        (void)call(m, true);
    }

    // Notify with other argument types: (s) only.
    void notifyWithWrongArguments()
    {
        DBusMessage* m = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                      "org.freedesktop.Notifications", "Notify");
        const char* app = "Mail";
        dbus_message_append_args(m, DBUS_TYPE_STRING, &app, DBUS_TYPE_INVALID);
        (void)call(m, true);
    }

private:
    static void appendIdAndTexts(DBusMessageIter& it, const std::string& id, const std::string& title,
                                 const std::string& body)
    {
        const char* i = id.c_str();
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &i);
        DBusMessageIter dict;
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
        // The keys deduce as const char*, so their address can go straight to libdbus. Both
        // entries are sent even when a text is empty.
        for (const auto& [key, value] : {std::pair {"title", title}, std::pair {"body", body}}) {
            DBusMessageIter entry, variant;
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
            const char* v = value.c_str();
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &v);
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&dict, &entry);
        }
        dbus_message_iter_close_container(&it, &dict);
    }

    // Takes over the caller's reference to `m` and drops it on both paths.
    std::uint32_t call(DBusMessage* m, bool wait)
    {
        std::uint32_t id = 0;
        // The message does not carry the no-reply flag, so the server still answers and gives a
        // Notify its number; only the caller does not learn it.
        if (!wait) {
            dbus_connection_send(m_connection, m, nullptr);
            dbus_message_unref(m);
            return 0;
        }
        DBusError error;
        dbus_error_init(&error);
        // Waits at most ten seconds. An error reply or a timeout gives null, and the id stays 0.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_connection, m, 10000, &error);
        dbus_message_unref(m);
        if (reply) {
            dbus_uint32_t value = 0;
            // Fails on the empty reply to AddNotification, which also leaves 0.
            if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID))
                id = value;
            dbus_message_unref(reply);
        }
        dbus_error_free(&error);
        return id;
    }

    DBusConnection* m_connection;
};
