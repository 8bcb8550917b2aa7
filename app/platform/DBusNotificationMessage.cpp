#include "app/platform/DBusNotificationMessage.h"

#include "core/support/Utf8.h"

#include <dbus/dbus.h>

#include <fstream>
#include <sstream>
#include <string_view>

namespace DBusNotificationMessage {

namespace {

constexpr std::size_t kMaxName = 255;

// `text` cut to at most `limit` bytes, at the start of a UTF-8 sequence.
std::string cut(const char* text, std::size_t limit)
{
    return Utf8::cut(text ? text : "", limit);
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

// The title and body of a GTK or portal notification's a{sv}.
void readTexts(DBusMessageIter& it, DesktopNotification& n, std::size_t maxText)
{
    forEachEntry(it, [&](std::string_view key, DBusMessageIter& value) {
        if (key == "title")
            n.title = nextString(value, maxText).value_or(n.title);
        else if (key == "body")
            n.body = nextString(value, maxText).value_or(n.body);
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

} // namespace

std::optional<Event> parsed(DBusMessage* message, std::size_t maxText)
{
    const int type = dbus_message_get_type(message);
    const char* sender = dbus_message_get_sender(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
        const char* destination = dbus_message_get_destination(message);
        if (!destination || !dbus_message_has_signature(message, "u"))
            return std::nullopt;
        dbus_uint32_t id = 0;
        DBusMessageIter it;
        dbus_message_iter_init(message, &it);
        dbus_message_iter_get_basic(&it, &id);
        return DesktopNotificationReply {destination, dbus_message_get_reply_serial(message), id};
    }
    if (type != DBUS_MESSAGE_TYPE_METHOD_CALL || !sender)
        return std::nullopt;

    DesktopNotification n;
    n.sender = sender;
    n.serial = dbus_message_get_serial(message);
    DBusMessageIter it;
    if (dbus_message_is_method_call(message, "org.freedesktop.Notifications", "Notify")) {
        if (!dbus_message_has_signature(message, "susssasa{sv}i"))
            return std::nullopt;
        dbus_message_iter_init(message, &it);
        n.source = DesktopNotification::Source::freedesktop;
        n.appName = nextString(it, kMaxName).value_or("");
        dbus_message_iter_get_basic(&it, &n.replacesID);
        dbus_message_iter_next(&it);
        (void)nextString(it, 0); // app_icon
        n.title = nextString(it, maxText).value_or("");
        n.body = nextString(it, maxText).value_or("");
        dbus_message_iter_next(&it); // actions
        forEachEntry(it, [&](std::string_view key, DBusMessageIter& value) {
            if (key == "desktop-entry")
                n.declaredApp = stripDesktop(nextString(value, kMaxName).value_or(""));
        });
    } else if (dbus_message_is_method_call(message, "org.gtk.Notifications", "AddNotification")) {
        if (!dbus_message_has_signature(message, "ssa{sv}"))
            return std::nullopt;
        dbus_message_iter_init(message, &it);
        n.source = DesktopNotification::Source::gtk;
        n.declaredApp = nextString(it, kMaxName).value_or("");
        n.notificationID = nextString(it, kMaxName).value_or("");
        readTexts(it, n, maxText);
    } else if (dbus_message_is_method_call(message, "org.freedesktop.portal.Notification", "AddNotification")) {
        if (!dbus_message_has_signature(message, "sa{sv}"))
            return std::nullopt;
        dbus_message_iter_init(message, &it);
        n.source = DesktopNotification::Source::portal;
        n.notificationID = nextString(it, kMaxName).value_or("");
        readTexts(it, n, maxText);
    } else {
        return std::nullopt;
    }
    return n;
}

Process process(std::uint32_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    return {flatpakApp(readFile(proc + "/root/.flatpak-info", 64 * 1024)), readFile(proc + "/cgroup", 64 * 1024)};
}

} // namespace DBusNotificationMessage
