#pragma once

#include "core/notifications/DesktopNotification.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

struct DBusMessage;

// Reading the messages a notification monitor sees: the calls apps make
// (org.freedesktop.Notifications.Notify, org.gtk.Notifications.AddNotification,
// org.freedesktop.portal.Notification.AddNotification) and the server's replies to
// Notify (the ids it gives). Pure functions of the message; any thread.
namespace DBusNotificationMessage {

using Event = std::variant<DesktopNotification, DesktopNotificationReply>;

// The notification or reply `message` carries; nothing for a message of another
// kind or with other argument types. Texts are cut to `maxText` bytes, names to 255,
// at the start of a UTF-8 sequence.
[[nodiscard]] std::optional<Event> parsed(DBusMessage* message, std::size_t maxText);

// What a process's files say of it: its Flatpak app id and its cgroup text.
struct Process {
    std::string sandboxApp;
    std::string cgroup;
};
[[nodiscard]] Process process(std::uint32_t pid);

} // namespace DBusNotificationMessage
