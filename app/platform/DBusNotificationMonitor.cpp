#include "app/platform/DBusNotificationMonitor.h"

#include "core/support/Log.h"

#include <dbus/dbus.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

constexpr int kCallTimeoutMs = 2000;
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kKnownProcesses = 256;

const char* const kRules[] = {
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
    "type='method_call',interface='org.gtk.Notifications',member='AddNotification'",
    "type='method_call',interface='org.freedesktop.portal.Notification',member='AddNotification'",
    // The ids the server gives, so a notification replaced in place is known again.
    "type='method_return',sender='org.freedesktop.Notifications'",
};

// `text` cut to at most `limit` bytes, at the start of a UTF-8 sequence.
std::string cut(const char* text, std::size_t limit)
{
    std::string s = text ? text : "";
    if (s.size() <= limit)
        return s;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    s.resize(end);
    return s;
}

std::string stripDesktop(std::string id)
{
    constexpr std::string_view suffix = ".desktop";
    if (id.size() > suffix.size() && id.ends_with(suffix))
        id.erase(id.size() - suffix.size());
    return id;
}

// The next argument when it is a string; nothing advances otherwise.
std::optional<std::string> nextString(DBusMessageIter& it, std::size_t limit)
{
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
        return std::nullopt;
    const char* value = nullptr;
    dbus_message_iter_get_basic(&it, &value);
    dbus_message_iter_next(&it);
    return cut(value, limit);
}

// Calls `each(key, variantIter)` for the entries of an a{sv} at `it`.
template <typename Each>
void forEachEntry(DBusMessageIter& it, Each each)
{
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY)
        return;
    DBusMessageIter entries;
    dbus_message_iter_recurse(&it, &entries);
    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = nullptr;
        if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
                DBusMessageIter variant;
                dbus_message_iter_recurse(&entry, &variant);
                each(std::string_view(key), variant);
            }
        }
        dbus_message_iter_next(&entries);
    }
}

// A variant's string, or nothing when it holds another type.
std::optional<std::string> variantString(DBusMessageIter& variant, std::size_t limit)
{
    return nextString(variant, limit);
}

// The title and body of a GTK or portal notification's a{sv}.
void readTexts(DBusMessageIter& it, DesktopNotification& n)
{
    forEachEntry(it, [&](std::string_view key, DBusMessageIter& value) {
        if (key == "title")
            n.title = variantString(value, DBusNotificationMonitor::kMaxText).value_or(n.title);
        else if (key == "body")
            n.body = variantString(value, DBusNotificationMonitor::kMaxText).value_or(n.body);
    });
}

std::string readFile(const std::string& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The "name" of the [Application] group of a .flatpak-info text.
std::string flatpakApp(const std::string& info)
{
    std::istringstream lines(info);
    std::string line;
    bool inApplication = false;
    while (std::getline(lines, line)) {
        if (line.starts_with("["))
            inApplication = line == "[Application]";
        else if (inApplication && line.starts_with("name="))
            return cut(line.c_str() + 5, kMaxName);
    }
    return {};
}

DBusConnection* connectTo(const std::string& address, std::string& problem)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (connection && !dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
    if (!connection) {
        problem = error.message ? error.message : "cannot connect";
        dbus_error_free(&error);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return connection;
}

void release(DBusConnection*& connection)
{
    if (!connection)
        return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    connection = nullptr;
}

} // namespace

DBusNotificationMonitor::DBusNotificationMonitor(std::string address, QObject* parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

DBusNotificationMonitor::~DBusNotificationMonitor()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake.get(), &one, sizeof one);
        m_thread.join();
    }
    release(m_monitor);
    release(m_queries);
}

std::string DBusNotificationMonitor::sessionAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    // The usual place of a session bus started by systemd or dbus-broker.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return "unix:path=" + socket;
    }
    return {};
}

std::optional<std::string> DBusNotificationMonitor::start(std::function<void(const Event&)> onEvent)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_thread.joinable())
        return std::nullopt;
    if (m_address.empty())
        m_address = sessionAddress();
    if (m_address.empty())
        return "no session bus";
    std::string problem;
    m_monitor = connectTo(m_address, problem);
    if (!m_monitor)
        return problem;

    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
    DBusMessageIter args;
    dbus_message_iter_init_append(call, &args);
    DBusMessageIter rules;
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &rules);
    for (const char* rule : kRules)
        dbus_message_iter_append_basic(&rules, DBUS_TYPE_STRING, &rule);
    dbus_message_iter_close_container(&args, &rules);
    const dbus_uint32_t flags = 0;
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &flags);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_monitor, call, kCallTimeoutMs, &error);
    dbus_message_unref(call);
    if (!reply) {
        problem = error.message ? error.message : "the bus refused to make a monitor";
        dbus_error_free(&error);
        release(m_monitor);
        return problem;
    }
    dbus_message_unref(reply);

    m_onEvent = std::move(onEvent);
    m_thread = std::thread([this] { read(); });
    pthread_setname_np(m_thread.native_handle(), "sorvane-dbus");
    return std::nullopt;
}

void DBusNotificationMonitor::read()
{
    int fd = -1;
    if (!dbus_connection_get_unix_fd(m_monitor, &fd))
        return;
    while (true) {
        while (DBusMessage* message = dbus_connection_pop_message(m_monitor)) {
            handle(message);
            dbus_message_unref(message);
        }
        if (!dbus_connection_get_is_connected(m_monitor)) {
            Log::write("the session bus closed; notifications from the desktop are no longer recorded");
            return;
        }
        std::array<pollfd, 2> fds {pollfd {fd, POLLIN, 0}, pollfd {m_wake.get(), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        dbus_connection_read_write(m_monitor, 0);
    }
}

void DBusNotificationMonitor::handle(DBusMessage* message)
{
    const int type = dbus_message_get_type(message);
    const char* sender = dbus_message_get_sender(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
        const char* destination = dbus_message_get_destination(message);
        dbus_uint32_t id = 0;
        if (!destination || !dbus_message_has_signature(message, "u"))
            return;
        DBusMessageIter it;
        dbus_message_iter_init(message, &it);
        dbus_message_iter_get_basic(&it, &id);
        post(DesktopNotificationReply {destination, dbus_message_get_reply_serial(message), id}, 0);
        return;
    }
    if (type != DBUS_MESSAGE_TYPE_METHOD_CALL || !sender)
        return;

    DesktopNotification n;
    n.sender = sender;
    n.serial = dbus_message_get_serial(message);
    DBusMessageIter it;
    if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify")) {
        if (!dbus_message_has_signature(message, "susssasa{sv}i"))
            return;
        dbus_message_iter_init(message, &it);
        n.source = DesktopNotification::Source::freedesktop;
        n.appName = nextString(it, kMaxName).value_or("");
        dbus_message_iter_get_basic(&it, &n.replacesID);
        dbus_message_iter_next(&it);
        (void)nextString(it, 0); // app_icon
        n.title = nextString(it, kMaxText).value_or("");
        n.body = nextString(it, kMaxText).value_or("");
        dbus_message_iter_next(&it); // actions
        forEachEntry(it, [&](std::string_view key, DBusMessageIter& value) {
            if (key == "desktop-entry")
                n.declaredApp = stripDesktop(variantString(value, kMaxName).value_or(""));
        });
    } else if (dbus_message_is_method_call(message, "org.gtk.Notifications", "AddNotification")) {
        if (!dbus_message_has_signature(message, "ssa{sv}"))
            return;
        dbus_message_iter_init(message, &it);
        n.source = DesktopNotification::Source::gtk;
        n.declaredApp = nextString(it, kMaxName).value_or("");
        n.notificationID = nextString(it, kMaxName).value_or("");
        readTexts(it, n);
    } else if (dbus_message_is_method_call(message, "org.freedesktop.portal.Notification", "AddNotification")) {
        if (!dbus_message_has_signature(message, "sa{sv}"))
            return;
        dbus_message_iter_init(message, &it);
        n.source = DesktopNotification::Source::portal;
        n.notificationID = nextString(it, kMaxName).value_or("");
        readTexts(it, n);
    } else {
        return;
    }
    if (n.declaredApp.empty())
        senderProcess(n.sender, n);
    const std::size_t bytes = n.title.size() + n.body.size() + n.cgroup.size();
    post(std::move(n), bytes);
}

void DBusNotificationMonitor::senderProcess(const std::string& sender, DesktopNotification& n)
{
    for (const auto& [name, known] : m_processes) {
        if (name == sender) {
            n.sandboxApp = known.first;
            n.cgroup = known.second;
            return;
        }
    }
    if (!m_queries) {
        std::string problem;
        m_queries = connectTo(m_address, problem);
        if (!m_queries)
            return;
    }
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    const char* name = sender.c_str();
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_queries, call, kCallTimeoutMs, &error);
    dbus_message_unref(call);
    dbus_uint32_t pid = 0;
    const bool found = reply && dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
    if (reply)
        dbus_message_unref(reply);
    dbus_error_free(&error);
    if (!dbus_connection_get_is_connected(m_queries))
        release(m_queries);
    // A sender gone before it could be asked is not remembered: it never sends again.
    if (!found || pid == 0)
        return;
    const std::string proc = "/proc/" + std::to_string(pid);
    n.sandboxApp = flatpakApp(readFile(proc + "/root/.flatpak-info", 64 * 1024));
    n.cgroup = readFile(proc + "/cgroup", 64 * 1024);
    if (m_processes.size() >= kKnownProcesses)
        m_processes.clear();
    m_processes.push_back({sender, {n.sandboxApp, n.cgroup}});
}

void DBusNotificationMonitor::post(Event event, std::size_t bytes)
{
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_pendingBytes + bytes > kMaxPendingBytes)
            return;
        first = m_pending.empty();
        m_pending.emplace_back(std::move(event), bytes);
        m_pendingBytes += bytes;
    }
    // One hop per batch: the main thread takes everything that came meanwhile.
    if (first)
        QMetaObject::invokeMethod(this, &DBusNotificationMonitor::drain, Qt::QueuedConnection);
}

void DBusNotificationMonitor::drain()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::vector<std::pair<Event, std::size_t>> batch;
    {
        const std::lock_guard lock(m_mutex);
        batch.swap(m_pending);
        m_pendingBytes = 0;
    }
    for (const auto& [event, bytes] : batch) {
        if (m_onEvent)
            m_onEvent(event);
    }
}
