#pragma once

#include <cstdint>
#include <string>

// One notification as an app sent it over the session bus, before its app is known:
// a call of org.freedesktop.Notifications.Notify, org.gtk.Notifications.AddNotification
// or org.freedesktop.portal.Notification.AddNotification, with what the sender's
// process says about it. A plain value; texts are valid UTF-8 (the bus checks them).
struct DesktopNotification {
    enum class Source { freedesktop, gtk, portal };
    Source source = Source::freedesktop;
    std::string sender;         // the caller's unique bus name
    std::uint32_t serial = 0;   // of the call; the server's reply names it
    std::string appName;        // Notify's app_name
    std::uint32_t replacesID = 0; // Notify's replaces_id (0: a new one)
    // The app as the call names it: the GTK app id, or the "desktop-entry" hint.
    std::string declaredApp;
    std::string notificationID; // the GTK or portal notification id
    std::string title;
    std::string body;
    // From the sender's process, when it could be asked: the Flatpak app id and the
    // text of /proc/<pid>/cgroup.
    std::string sandboxApp;
    std::string cgroup;
    // The desktop-file ID of its app when the bus reader named it already; empty else.
    std::string app;

    friend bool operator==(const DesktopNotification&, const DesktopNotification&) = default;
};

// The notification server's reply to a Notify call: the id it gave the notification.
struct DesktopNotificationReply {
    std::string destination; // the caller's unique bus name
    std::uint32_t replySerial = 0;
    std::uint32_t id = 0;
    friend bool operator==(const DesktopNotificationReply&, const DesktopNotificationReply&) = default;
};
