#include "app/platform/DBusNotificationMonitor.h"

#include "core/notifications/NotificationMarkup.h"
#include "core/support/Log.h"
#include "core/support/UniqueFD.h"
#include "app/platform/BlockingWorker.h"
#include "app/platform/DBusNotificationMessage.h"
#include "app/platform/SystemBus.h"

#include <dbus/dbus.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>

namespace {

constexpr std::size_t kKnownProcesses = 256;
// Notify calls passed on whose reply (the server's id) may still come.
constexpr std::size_t kForwardedCalls = 1024;
// GetCapabilities asked at most this often in a run when the server does not answer.
constexpr int kCapabilityTries = 3;

const char* const kRules[] = {
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
    "type='method_call',interface='org.gtk.Notifications',member='AddNotification'",
    "type='method_call',interface='org.freedesktop.portal.Notification',member='AddNotification'",
    // The ids the server gives, so a notification replaced in place is known again.
    "type='method_return',sender='org.freedesktop.Notifications'",
};

struct CloseConnection {
    void operator()(DBusConnection* c) const
    {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using BusConnection = std::unique_ptr<DBusConnection, CloseConnection>;

struct UnrefMessage {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, UnrefMessage>;

// The reply to `call`, waiting at most kCallTimeoutMs; nothing on error or time-out,
// with the bus's text in `problem`.
Message callAndWait(DBusConnection* connection, DBusMessage* call, std::string* problem = nullptr)
{
    DBusError error;
    dbus_error_init(&error);
    Message reply(dbus_connection_send_with_reply_and_block(connection, call,
                                                            DBusNotificationMonitor::kCallTimeoutMs, &error));
    if (!reply && problem)
        *problem = error.message ? error.message : "no answer";
    dbus_error_free(&error);
    return reply;
}

// A connection to the bus at `address` that said hello, or why not. Each step waits a
// bounded time: the greeting is tried first with a time-out (libdbus would wait for it
// as long as the bus keeps the socket open), the hello call has one.
BusConnection connectTo(const std::string& address, std::string& problem)
{
    if (!SystemBus::answers(address, DBusNotificationMonitor::kGreetingTimeoutMs)) {
        problem = "the session bus does not answer";
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    BusConnection connection(dbus_connection_open_private(address.c_str(), &error));
    if (!connection) {
        problem = error.message ? error.message : "cannot connect";
        dbus_error_free(&error);
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    const Message hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    if (!callAndWait(connection.get(), hello.get(), &problem))
        return nullptr;
    return connection;
}

} // namespace

// What the connecting job hands back: both connections, or why there are none.
struct DBusNotificationMonitor::Connected {
    BusConnection monitor;
    BusConnection queries;
    std::string problem;
};

// The reading thread's state. Shared with the monitor object, so a thread left to end
// on its own (waiting on a call when the object went) still has it.
struct DBusNotificationMonitor::Reader {
    std::string address;
    Filter filter;
    BusConnection monitor;
    BusConnection queries;
    UniqueFD wake {::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<bool> stopping = false;
    std::atomic<bool> inCall = false;

    std::mutex mutex;
    DBusNotificationMonitor* owner = nullptr;              // guarded by mutex; cleared when it goes
    std::deque<std::pair<Event, std::size_t>> pending;     // guarded by mutex
    std::size_t pendingBytes = 0;                          // guarded by mutex
    bool drainPosted = false;                              // guarded by mutex

    // The reading thread's own.
    std::optional<NotificationIdentity> identity;
    std::vector<std::pair<std::string, DBusNotificationMessage::Process>> processes;
    std::set<std::pair<std::string, std::uint32_t>> forwarded;
    std::deque<std::pair<std::string, std::uint32_t>> forwardedOrder;
    std::optional<bool> bodyMarkup;
    int capabilityTries = 0;

    void run();
    void handle(DBusMessage* message);
    void handle(DesktopNotification n);
    void senderProcess(DesktopNotification& n);
    [[nodiscard]] bool serverReadsBodyMarkup();
    [[nodiscard]] Message ask(DBusMessage* call);
    void post(Event event, std::size_t bytes);
};

void DBusNotificationMonitor::Reader::run()
{
    if (filter.isWanted)
        identity.emplace(filter.catalogue);
    int fd = -1;
    if (!dbus_connection_get_unix_fd(monitor.get(), &fd))
        return;
    while (!stopping) {
        while (DBusMessage* message = dbus_connection_pop_message(monitor.get())) {
            handle(message);
            dbus_message_unref(message);
            if (stopping)
                return;
        }
        if (!dbus_connection_get_is_connected(monitor.get())) {
            Log::write("the session bus closed; notifications from the desktop are no longer recorded");
            return;
        }
        std::array<pollfd, 2> fds {pollfd {fd, POLLIN, 0}, pollfd {wake.get(), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        dbus_connection_read_write(monitor.get(), 0);
    }
}

void DBusNotificationMonitor::Reader::handle(DBusMessage* message)
{
    auto event = DBusNotificationMessage::parsed(message, kMaxText);
    if (!event)
        return;
    if (auto* reply = std::get_if<DesktopNotificationReply>(&*event)) {
        // Only the replies to calls passed on matter: the others' would only cost the
        // main thread a look-up each.
        if (filter.isWanted && !forwarded.erase({reply->destination, reply->replySerial}))
            return;
        post(std::move(*event), 0);
        return;
    }
    handle(std::get<DesktopNotification>(std::move(*event)));
}

void DBusNotificationMonitor::Reader::handle(DesktopNotification n)
{
    if (n.declaredApp.empty())
        senderProcess(n);
    if (identity) {
        n.app = identity->appOf(n);
        if (n.app.empty() || !filter.isWanted(n.app))
            return;
    }
    if (n.source == DesktopNotification::Source::freedesktop) {
        if (filter.isWanted && forwarded.emplace(n.sender, n.serial).second) {
            forwardedOrder.emplace_back(n.sender, n.serial);
            while (forwardedOrder.size() > kForwardedCalls) {
                forwarded.erase(forwardedOrder.front());
                forwardedOrder.pop_front();
            }
        }
        // The standard's markup is in Notify's body only, and only where the server
        // reads it; a server that does not shows the tags as they are.
        if (n.body.find_first_of("<&") != std::string::npos && serverReadsBodyMarkup())
            n.body = NotificationMarkup::plainText(n.body);
    }
    const std::size_t bytes = n.title.size() + n.body.size() + n.cgroup.size();
    post(std::move(n), bytes);
}

Message DBusNotificationMonitor::Reader::ask(DBusMessage* call)
{
    if (!queries) {
        std::string problem;
        inCall = true;
        if (!stopping)
            queries = connectTo(address, problem);
        inCall = false;
        if (!queries)
            return nullptr;
    }
    // Marked first, then checked: the monitor object going either sees the mark (and
    // leaves this thread to end on its own) or is seen here before the call.
    inCall = true;
    Message reply = stopping ? nullptr : callAndWait(queries.get(), call);
    inCall = false;
    if (!dbus_connection_get_is_connected(queries.get()))
        queries.reset();
    return reply;
}

void DBusNotificationMonitor::Reader::senderProcess(DesktopNotification& n)
{
    for (const auto& [name, known] : processes) {
        if (name == n.sender) {
            n.sandboxApp = known.sandboxApp;
            n.cgroup = known.cgroup;
            return;
        }
    }
    const Message call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                    "GetConnectionUnixProcessID"));
    const char* name = n.sender.c_str();
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    const Message reply = ask(call.get());
    dbus_uint32_t pid = 0;
    const bool found = reply && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
    // A sender gone before it could be asked is not remembered: it never sends again.
    if (!found || pid == 0)
        return;
    auto process = DBusNotificationMessage::process(pid);
    n.sandboxApp = process.sandboxApp;
    n.cgroup = process.cgroup;
    if (processes.size() >= kKnownProcesses)
        processes.clear();
    processes.emplace_back(n.sender, std::move(process));
}

bool DBusNotificationMonitor::Reader::serverReadsBodyMarkup()
{
    if (bodyMarkup)
        return *bodyMarkup;
    if (capabilityTries >= kCapabilityTries)
        return false;
    ++capabilityTries;
    const Message call(dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                    "org.freedesktop.Notifications", "GetCapabilities"));
    const Message reply = ask(call.get());
    if (!reply || dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN
        || !dbus_message_has_signature(reply.get(), "as"))
        return false;
    bool markup = false;
    DBusMessageIter it;
    DBusMessageIter capabilities;
    dbus_message_iter_init(reply.get(), &it);
    dbus_message_iter_recurse(&it, &capabilities);
    while (dbus_message_iter_get_arg_type(&capabilities) == DBUS_TYPE_STRING) {
        const char* capability = nullptr;
        dbus_message_iter_get_basic(&capabilities, &capability);
        markup = markup || std::string_view(capability) == "body-markup";
        dbus_message_iter_next(&capabilities);
    }
    bodyMarkup = markup;
    return markup;
}

void DBusNotificationMonitor::Reader::post(Event event, std::size_t bytes)
{
    const std::lock_guard lock(mutex);
    // An event with empty texts still costs its own size, so a flood of them is bounded too.
    bytes += sizeof(Event);
    if (!owner || pendingBytes + bytes > kMaxPendingBytes)
        return;
    pending.emplace_back(std::move(event), bytes);
    pendingBytes += bytes;
    // One hop at a time, posted under the mutex so the owner cannot go in between.
    if (!drainPosted) {
        drainPosted = true;
        QMetaObject::invokeMethod(owner, &DBusNotificationMonitor::drain, Qt::QueuedConnection);
    }
}

DBusNotificationMonitor::DBusNotificationMonitor(std::string address, QObject* parent)
    : QObject(parent)
    , m_address(std::move(address))
{
}

DBusNotificationMonitor::~DBusNotificationMonitor()
{
    m_worker.reset(); // a connection still being made is dropped with it
    if (!m_reader)
        return;
    {
        const std::lock_guard lock(m_reader->mutex);
        m_reader->owner = nullptr;
    }
    m_reader->stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_reader->wake.get(), &one, sizeof one);
    if (!m_thread.joinable())
        return;
    if (m_reader->inCall)
        m_thread.detach();
    else
        m_thread.join();
}

std::string DBusNotificationMonitor::sessionAddress()
{
    return SystemBus::sessionAddress();
}

void DBusNotificationMonitor::setFilter(Filter filter)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_filter = std::move(filter);
}

void DBusNotificationMonitor::start(std::function<void(const std::vector<Event>&)> onBatch,
                                    std::function<void(const std::optional<std::string>&)> onStarted)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (m_worker || m_reader)
        return;
    m_onBatch = std::move(onBatch);
    m_onStarted = std::move(onStarted);
    if (m_address.empty())
        m_address = sessionAddress();
    m_worker = std::make_unique<BlockingWorker>();
    m_worker->run(
        [address = m_address] {
            auto result = std::make_shared<Connected>();
            if (address.empty()) {
                result->problem = "no session bus";
                return result;
            }
            result->monitor = connectTo(address, result->problem);
            if (!result->monitor)
                return result;
            const Message call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                            "org.freedesktop.DBus.Monitoring", "BecomeMonitor"));
            DBusMessageIter args;
            dbus_message_iter_init_append(call.get(), &args);
            DBusMessageIter rules;
            dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &rules);
            for (const char* rule : kRules)
                dbus_message_iter_append_basic(&rules, DBUS_TYPE_STRING, &rule);
            dbus_message_iter_close_container(&args, &rules);
            const dbus_uint32_t flags = 0;
            dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &flags);
            if (!callAndWait(result->monitor.get(), call.get(), &result->problem)) {
                result->monitor.reset();
                return result;
            }
            // The questions' connection; without it notifications still come, named
            // by what they carry.
            std::string ignored;
            result->queries = connectTo(address, ignored);
            return result;
        },
        [this](const std::shared_ptr<Connected>& result) { connected(result); });
}

void DBusNotificationMonitor::connected(const std::shared_ptr<Connected>& result)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    if (!result->monitor) {
        if (m_onStarted)
            m_onStarted(result->problem);
        return;
    }
    m_reader = std::make_shared<Reader>();
    m_reader->address = m_address;
    m_reader->filter = m_filter;
    m_reader->monitor = std::move(result->monitor);
    m_reader->queries = std::move(result->queries);
    m_reader->owner = this;
    m_thread = std::thread([reader = m_reader] { reader->run(); });
    pthread_setname_np(m_thread.native_handle(), "sorvane-dbus");
    if (m_onStarted)
        m_onStarted(std::nullopt);
}

void DBusNotificationMonitor::drain()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::vector<Event> batch;
    {
        const std::lock_guard lock(m_reader->mutex);
        const std::size_t count = std::min(m_reader->pending.size(), kMaxPerTurn);
        batch.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            auto& [event, bytes] = m_reader->pending.front();
            batch.push_back(std::move(event));
            m_reader->pendingBytes -= bytes;
            m_reader->pending.pop_front();
        }
        // What is left waits for the next turn, after whatever else the loop has.
        m_reader->drainPosted = !m_reader->pending.empty();
        if (m_reader->drainPosted)
            QMetaObject::invokeMethod(this, &DBusNotificationMonitor::drain, Qt::QueuedConnection);
    }
    if (!batch.empty() && m_onBatch)
        m_onBatch(batch);
}
