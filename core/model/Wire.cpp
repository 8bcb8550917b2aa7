#include "core/model/Wire.h"

#include "core/model/JsonFields.h"
#include "core/model/LinkFilter.h"
#include "core/model/WireShortcut.h"
#include "core/support/Utf8.h"

#include <uuid/uuid.h>

#include <array>
#include <chrono>
#include <utility>

namespace {

using nlohmann::json;
using JsonFields::read;

// No command nests beyond three levels; the bound only keeps a hostile line
// (a megabyte of "[") from building a tree a hundred times its size.
constexpr std::size_t kMaxDepth = 256;

constexpr const char* kOperations =
    "(post, remove, clear, ping, quit, notify, orb, watch, unwatch, absorb, orbscroll)";

// What the JSON reader must not be handed: a NUL byte, which it takes for
// the end of its input (ignoring whatever follows), and nesting deeper than
// kMaxDepth. One cheap pass counts both; only a line with many brackets gets
// the exact, string-aware count.
Result<void> unfitForReader(std::string_view line)
{
    // Written so that the compiler vectorises it: lines can be a megabyte.
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    std::size_t opens = 0;
    unsigned char noNul = 1;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = bytes[i];
        opens += static_cast<std::size_t>((c == '[') | (c == '{'));
        noNul &= static_cast<unsigned char>(c != 0);
    }
    const bool hasNul = !noNul;
    if (hasNul)
        return Error::invalidInput("malformed JSON at byte " + std::to_string(line.find('\0') + 1) + ": NUL byte");
    if (opens <= kMaxDepth)
        return {};

    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : line) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > kMaxDepth)
                return Error::invalidInput("malformed JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return {};
}

// The JSON reader's own message, cut to the problem and its place: without the
// exception's tag and without the echo of the bytes read, which may hold
// anything the client sent. Printable ASCII only, so the reply stays one line.
DecodeError malformed(const json::exception& failure)
{
    std::string message = failure.what();
    if (auto tagEnd = message.find("] "); message.starts_with("[json.exception.") && tagEnd != std::string::npos)
        message.erase(0, tagEnd + 2);
    std::string place;
    if (const auto* parseError = dynamic_cast<const json::parse_error*>(&failure)) {
        place = " at byte " + std::to_string(parseError->byte);
        if (auto colon = message.find(": "); message.starts_with("parse error") && colon != std::string::npos)
            message.erase(0, colon + 2);
    }
    if (auto echo = message.find("; last read: "); echo != std::string::npos) {
        auto expected = message.rfind("; expected ");
        message.erase(echo, expected != std::string::npos && expected > echo ? expected - echo : std::string::npos);
    }
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    return Error::invalidInput("malformed JSON" + place + ": " + message);
}

std::string freshNotificationId()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    return std::string("posted-") + text;
}

// The object of a notify line, fields in the order in which they are checked.
enum NotifyField { kId, kApp, kName, kTitle, kSubtitle, kBody, kDate, kInfo, kLink, kNotifyFieldCount };
constexpr std::array<std::string_view, kNotifyFieldCount> kNotifyFieldNames = {
    "id", "app", "name", "title", "subtitle", "body", "date", "info", "link"};

Decoded<Command> decodeNotify(json& object, double now)
{
    using JsonFields::readOptional;
    auto slots = JsonFields::findAll(object, kNotifyFieldNames);
    Command command = Command::notify({});
    AppNotification& notification = std::get<Command::Notify>(command.payload).notification;
    std::optional<std::string> id;
    std::optional<double> date;
    std::optional<std::string> link;
    JsonFields::FirstFailure first;
    if (first.failed(readOptional(slots[kId], "id", id)) ||
        first.failed(JsonFields::readRequired(slots[kApp], "app", notification.app)) ||
        first.failed(readOptional(slots[kName], "name", notification.appName)) ||
        first.failed(readOptional(slots[kTitle], "title", notification.title)) ||
        first.failed(readOptional(slots[kSubtitle], "subtitle", notification.subtitle)) ||
        first.failed(readOptional(slots[kBody], "body", notification.body)) ||
        first.failed(readOptional(slots[kDate], "date", date)))
        return first.error();
    if (json* info = slots[kInfo]; info && !info->is_null()) {
        if (!info->is_object())
            return JsonFields::wrongType("info", "an object", *info);
        for (auto it = info->begin(); it != info->end(); ++it) {
            json& value = it.value();
            if (!value.is_string())
                return Error::invalidInput("\"info\" values must be strings; \"" + JsonFields::oneLine(it.key()) + "\" is " +
                                   (value.is_null() ? "null" : value.type_name()));
            notification.info.emplace_hint(notification.info.end(), it.key(),
                                           std::move(value.get_ref<std::string&>()));
        }
    }
    if (first.failed(readOptional(slots[kLink], "link", link)))
        return first.error();

    notification.id = id ? std::move(*id) : freshNotificationId();
    notification.date = date.value_or(now);
    // A link the filter refuses is dropped; the notification still goes through.
    if (link)
        notification.link = LinkFilter::allowedLink(*link);
    return command;
}

// The "app" of a watch or unwatch: an app id that is empty or only white space
// would be kept in the watch file and drawn as an empty place in the orb.
Result<void> readApp(json& object, std::string& app)
{
    if (auto field = read(object, "app", app); !field)
        return std::move(field).error();
    if (Utf8::trimmedWhitespace(app).empty())
        return Error::invalidInput(R"("app" must not be empty or blank)");
    return {};
}

Decoded<Command> decodeObject(json& object, std::string_view op, double now)
{
    if (op == "post") {
        Decoded<HUDWidget> widget = HUDWidget::fromJson(std::move(object));
        if (!widget)
            return widget.error();
        return Command::post(std::move(widget).value());
    }
    if (op == "remove") {
        std::string id;
        if (auto field = read(object, "id", id); !field)
            return std::move(field).error();
        return Command::remove(std::move(id));
    }
    if (op == "clear") {
        std::optional<std::string> app;
        if (auto field = read(object, "app", app); !field)
            return std::move(field).error();
        return Command::clear(std::move(app));
    }
    if (op == "notify")
        return decodeNotify(object, now);
    if (op == "orb") {
        std::optional<bool> open;
        std::optional<std::string> app;
        if (auto field = read(object, "open", open); !field)
            return std::move(field).error();
        if (auto field = read(object, "app", app); !field)
            return std::move(field).error();
        return Command::orb(open.value_or(true), std::move(app));
    }
    if (op == "watch") {
        std::string app;
        std::optional<std::string> name;
        if (auto field = readApp(object, app); !field)
            return std::move(field).error();
        if (auto field = read(object, "name", name); !field)
            return std::move(field).error();
        return Command::watch(std::move(app), std::move(name));
    }
    if (op == "unwatch") {
        std::string app;
        if (auto field = readApp(object, app); !field)
            return std::move(field).error();
        return Command::unwatch(std::move(app));
    }
    if (op == "orbscroll") {
        std::optional<double> dx, dy, x, y;
        for (auto [key, field] : {std::pair{"dx", &dx}, std::pair{"dy", &dy}, std::pair{"x", &x}, std::pair{"y", &y}})
            if (auto got = read(object, key, *field); !got)
                return std::move(got).error();
        return Command::orbScroll(dx.value_or(0), dy.value_or(0), x.value_or(0), y.value_or(0));
    }
    if (op == "ping")
        return Command::ping();
    if (op == "quit")
        return Command::quit();
    if (op == "absorb")
        return Command::absorb();
    // The op goes back exactly as sent, except that a line break in it would
    // split the one-line reply.
    return Error::invalidInput("unknown op \"" + JsonFields::oneLine(op) + "\" " + kOperations);
}

} // namespace

namespace Wire {

Decoded<Command> decode(std::string_view line, double now)
{
    if (std::optional<Command> quick = WireShortcut::decoded(line))
        return std::move(*quick);
    return decodeThroughTree(line, now);
}

Decoded<Command> decodeThroughTree(std::string_view line, double now)
{
    if (auto fit = unfitForReader(line); !fit)
        return std::move(fit).error();
    json object;
    try {
        object = json::parse(line.data(), line.data() + line.size());
    } catch (const json::exception& failure) {
        return malformed(failure);
    }
    if (!object.is_object())
        return JsonFields::notAnObject("a request", object);

    std::string_view op = "post";
    if (const json* value = JsonFields::present(object, "op")) {
        if (!value->is_string())
            return JsonFields::wrongType("op", "a string", *value);
        op = value->get_ref<const std::string&>();
    }
    return decodeObject(object, op, now);
}

Decoded<Command> decode(std::string_view line)
{
    using namespace std::chrono;
    const double now = duration<double>(system_clock::now().time_since_epoch()).count();
    return decode(line, now);
}

} // namespace Wire
