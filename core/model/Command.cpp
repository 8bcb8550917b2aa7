/*
 * Serialises a command by visiting its payload with one overload per case. Most overloads start
 * from an object holding "op", add their fields and pass it to a shared dump step. Optional fields
 * that are absent leave their key out instead of writing null. A number that cannot be represented
 * makes the whole line absent, so the caller must check the result.
 */
#include "core/model/Command.h"

#include "core/model/JsonFields.h"

namespace {

using nlohmann::json;
using JsonFields::Slashes;

std::optional<std::string> line(const json& object)
{
    return JsonFields::dump(object, Slashes::escaped);
}

// Uses nlohmann::json, whose default object type sorts its keys, so the order in which fields are
// added does not affect the line.
json withOp(const char* op)
{
    json object = json::object();
    object["op"] = op;
    return object;
}

struct LineWriter {
    // The widget's own JSON is the whole line; no "op" is added here, unlike in the other cases.
    std::optional<std::string> operator()(const Command::Post& post) const
    {
        std::optional<json> object = post.widget.toJson();
        if (!object)
            return std::nullopt;
        return JsonFields::dump(*object, Slashes::bare);
    }

    std::optional<std::string> operator()(const Command::Remove& remove) const
    {
        json object = withOp("remove");
        object["id"] = remove.id;
        return line(object);
    }

    std::optional<std::string> operator()(const Command::Clear& clear) const
    {
        json object = withOp("clear");
        // Without an app the key is missing; an empty app name is still written as "".
        if (clear.app)
            object["app"] = *clear.app;
        return line(object);
    }

    // The layout differs from AppNotification::toJson: the app name goes under "name" and an empty
    // info is omitted. AppNotification::fromJson therefore cannot stand in as the reader of this
    // line.
    std::optional<std::string> operator()(const Command::Notify& notify) const
    {
        const AppNotification& n = notify.notification;
        std::optional<json> date = JsonFields::number(n.date);
        if (!date)
            return std::nullopt;
        json object = withOp("notify");
        object["app"] = n.app;
        object["date"] = std::move(*date);
        object["id"] = n.id;
        if (n.appName)
            object["name"] = *n.appName;
        if (n.title)
            object["title"] = *n.title;
        if (n.subtitle)
            object["subtitle"] = *n.subtitle;
        if (n.body)
            object["body"] = *n.body;
        if (!n.info.empty())
            object["info"] = n.info;
        // The link is never sent: the receiver filters links it is given.
        return line(object);
    }

    std::optional<std::string> operator()(const Command::Orb& orb) const
    {
        json object = withOp("orb");
        object["open"] = orb.open;
        if (orb.app)
            object["app"] = *orb.app;
        return line(object);
    }

    std::optional<std::string> operator()(const Command::Watch& watch) const
    {
        json object = withOp("watch");
        object["app"] = watch.app;
        if (watch.name)
            object["name"] = *watch.name;
        return line(object);
    }

    std::optional<std::string> operator()(const Command::Unwatch& unwatch) const
    {
        json object = withOp("unwatch");
        object["app"] = unwatch.app;
        return line(object);
    }

    std::optional<std::string> operator()(const Command::OrbScroll& scroll) const
    {
        json object = withOp("orbscroll");
        const std::pair<const char*, double> fields[] = {
            {"dx", scroll.dx}, {"dy", scroll.dy}, {"x", scroll.x}, {"y", scroll.y}};
        // A single value without a JSON number drops the whole command, so no line with only some
        // of the four fields is produced.
        for (const auto& [key, value] : fields) {
            std::optional<json> number = JsonFields::number(value);
            if (!number)
                return std::nullopt;
            object[key] = std::move(*number);
        }
        return line(object);
    }

    // These three carry no data, so their text is fixed and they always give a line.
    std::optional<std::string> operator()(const Command::Ping&) const { return std::string(R"({"op":"ping"})"); }
    std::optional<std::string> operator()(const Command::Quit&) const { return std::string(R"({"op":"quit"})"); }
    std::optional<std::string> operator()(const Command::Absorb&) const { return std::string(R"({"op":"absorb"})"); }
};

} // namespace

std::optional<std::string> Command::wireLine() const
{
    // std::visit needs an overload for every alternative, so a new payload type does not compile
    // until LineWriter handles it.
    return std::visit(LineWriter{}, payload);
}
