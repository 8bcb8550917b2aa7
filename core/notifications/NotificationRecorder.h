#pragma once

#include "core/notifications/Bubble.h"
#include "core/notifications/DesktopNotification.h"
#include "core/notifications/NotificationIdentity.h"
#include "core/notifications/NotificationStoreWriter.h"
#include "core/support/ThreadChecker.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Turns the notifications seen on the session bus into records of the notification
// store, for watched apps only: it names each notification's app by desktop-file ID
// (the app the bus reader named already, else by NotificationIdentity's rules), asks
// `Bubble` whether that app is watched, and queues the record on the writer; the
// owner flushes the writer once per batch. Nothing of an app that is not watched is
// kept.
//
// A notification replaced in place (Notify's replaces_id naming the id the server gave
// an earlier one, or the same GTK or portal id again) gets the earlier record's uuid,
// so the reader counts it once. Main thread only (checked in debug builds).
class NotificationRecorder final {
public:
    struct Catalogue : AppCatalogue {
        // A fresh random uuid (default: libuuid's).
        std::function<std::string()> makeUUID;
    };

    NotificationRecorder(const Bubble& bubble, NotificationStoreWriter& writer, Catalogue catalogue);

    // Queues the record of the notification at `now` (seconds since 1970) when its app
    // is watched. Answers whether a record was queued.
    [[nodiscard]] bool take(const DesktopNotification& notification, double now);
    // Ties the server's id to the record of the call it answers.
    void take(const DesktopNotificationReply& reply);

    // The desktop-file ID the notification belongs to.
    [[nodiscard]] std::string appOf(const DesktopNotification& notification);

    // Remembered calls and server ids, each list bounded by this.
    static constexpr std::size_t kMemory = 1024;

private:
    [[nodiscard]] std::string uuidFor(const DesktopNotification& notification, const std::string& app);

    const Bubble& m_bubble;
    NotificationStoreWriter& m_writer;
    Catalogue m_catalogue;
    // Recorded Notify calls awaiting the server's id: (sender, serial) -> uuid.
    std::map<std::pair<std::string, std::uint32_t>, std::string> m_calls;
    std::deque<std::pair<std::string, std::uint32_t>> m_callOrder;
    // Server ids of recorded notifications -> uuid.
    std::map<std::uint32_t, std::string> m_serverIDs;
    std::deque<std::uint32_t> m_serverIDOrder;
    NotificationIdentity m_identity;
    SORVANE_THREAD_CHECKER(m_threadChecker);
};
