/*
 * Keeps one uuid per notification across three bus events: a recorded freedesktop call is
 * remembered by sender and serial, the server's reply ties its id to that call's uuid, and a later
 * call replacing that id gets the same uuid. A call must therefore be taken before its reply.
 * Other sources need no reply, as their uuid is built from the app and their own id.
 */
#include "core/notifications/NotificationRecorder.h"

#include <uuid/uuid.h>

namespace {

// A known key gets the new value but keeps its place in `order`, so eviction goes by first
// insertion. With a limit of 1024, the 1025th new key drops the first.
template <typename Key, typename Value>
void remember(std::map<Key, Value>& map, std::deque<Key>& order, const Key& key, Value value, std::size_t limit)
{
    if (map.insert_or_assign(key, std::move(value)).second)
        order.push_back(key);
    while (order.size() > limit) {
        map.erase(order.front());
        order.pop_front();
    }
}

} // namespace

// The copy precedes the move because m_catalogue is declared before m_identity.
NotificationRecorder::NotificationRecorder(const Bubble& bubble, NotificationStoreWriter& writer, Catalogue catalogue)
    : m_bubble(bubble)
    , m_writer(writer)
    , m_catalogue(catalogue)
    , m_identity(std::move(catalogue))
{
}

std::string NotificationRecorder::appOf(const DesktopNotification& n)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    return n.app.empty() ? m_identity.appOf(n) : n.app;
}

bool NotificationRecorder::take(const DesktopNotification& n, double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const std::string app = appOf(n);
    if (app.empty() || !m_bubble.isWatching(app))
        return false;
    // The reader skips a record without any text; so does the recorder.
    if (n.title.empty() && n.body.empty())
        return false;
    NotificationStoreWriter::Entry entry;
    entry.app = app;
    entry.title = n.title;
    entry.body = n.body;
    entry.date = now;
    entry.uuid = uuidFor(n, app);
    // Done before queue(), which takes the uuid along with the entry.
    if (n.source == DesktopNotification::Source::freedesktop)
        remember(m_calls, m_callOrder, std::pair {n.sender, n.serial}, entry.uuid, kMemory);
    m_writer.queue(std::move(entry));
    return true;
}

void NotificationRecorder::take(const DesktopNotificationReply& reply)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    const auto call = m_calls.find({reply.destination, reply.replySerial});
    // The call was not recorded or has been evicted.
    if (call == m_calls.end())
        return;
    remember(m_serverIDs, m_serverIDOrder, reply.id, std::string(call->second), kMemory);
}

std::string NotificationRecorder::uuidFor(const DesktopNotification& n, const std::string& app)
{
    if (n.source != DesktopNotification::Source::freedesktop)
        // The same id of the same app again replaces the notification; a portal
        // notification that its backend passes on to GTK's server keeps its name.
        return app + "/" + n.notificationID;
    // An id that is not remembered falls through to a fresh uuid, so the notification counts as
    // new.
    if (n.replacesID != 0) {
        if (const auto earlier = m_serverIDs.find(n.replacesID); earlier != m_serverIDs.end())
            return earlier->second;
    }
    if (m_catalogue.makeUUID)
        return m_catalogue.makeUUID();
    uuid_t bytes;
    uuid_generate_random(bytes);
    // 36 characters and the closing zero.
    char text[37] = {};
    uuid_unparse_upper(bytes, text);
    return text;
}
