#pragma once

#include "core/model/AppNotification.h"
#include "core/model/HUDWidget.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

// One instruction to the system, decoded from a request line (Wire::decode)
// or built in code by the system sources. A tagged union: the payload holds
// exactly one of the eleven case structs.
//
//     Command c = Command::post(widget);
//     if (auto* p = c.as<Command::Post>()) use(p->widget);
//     switch (c.kind()) { case Command::Case::ping: ... }
struct Command {
    struct Post { HUDWidget widget{}; friend bool operator==(const Post&, const Post&) = default; };
    struct Remove { std::string id{}; friend bool operator==(const Remove&, const Remove&) = default; };
    struct Clear { std::optional<std::string> app{}; friend bool operator==(const Clear&, const Clear&) = default; };
    struct Notify { AppNotification notification{}; friend bool operator==(const Notify&, const Notify&) = default; };
    struct Orb {
        bool open = true;
        std::optional<std::string> app{};
        friend bool operator==(const Orb&, const Orb&) = default;
    };
    struct Watch {
        std::string app{};
        std::optional<std::string> name{};
        friend bool operator==(const Watch&, const Watch&) = default;
    };
    struct Unwatch { std::string app{}; friend bool operator==(const Unwatch&, const Unwatch&) = default; };
    // In the orb's physics units.
    struct OrbScroll {
        double dx = 0;
        double dy = 0;
        double x = 0;
        double y = 0;
        friend bool operator==(const OrbScroll&, const OrbScroll&) = default;
    };
    struct Ping { friend bool operator==(const Ping&, const Ping&) = default; };
    struct Quit { friend bool operator==(const Quit&, const Quit&) = default; };
    struct Absorb { friend bool operator==(const Absorb&, const Absorb&) = default; };

    // Same order as the alternatives of Payload.
    enum class Case { post, remove, clear, notify, orb, watch, unwatch, orbScroll, ping, quit, absorb };

    using Payload = std::variant<Post, Remove, Clear, Notify, Orb, Watch, Unwatch, OrbScroll, Ping, Quit, Absorb>;
    Payload payload;

    [[nodiscard]] static Command post(HUDWidget widget) { return {Post{std::move(widget)}}; }
    [[nodiscard]] static Command remove(std::string id) { return {Remove{std::move(id)}}; }
    [[nodiscard]] static Command clear(std::optional<std::string> app = std::nullopt) { return {Clear{std::move(app)}}; }
    [[nodiscard]] static Command notify(AppNotification notification) { return {Notify{std::move(notification)}}; }
    [[nodiscard]] static Command orb(bool open = true, std::optional<std::string> app = std::nullopt)
    {
        return {Orb{open, std::move(app)}};
    }
    [[nodiscard]] static Command watch(std::string app, std::optional<std::string> name = std::nullopt)
    {
        return {Watch{std::move(app), std::move(name)}};
    }
    [[nodiscard]] static Command unwatch(std::string app) { return {Unwatch{std::move(app)}}; }
    [[nodiscard]] static Command orbScroll(double dx, double dy, double x, double y) { return {OrbScroll{dx, dy, x, y}}; }
    [[nodiscard]] static Command ping() { return {Ping{}}; }
    [[nodiscard]] static Command quit() { return {Quit{}}; }
    [[nodiscard]] static Command absorb() { return {Absorb{}}; }

    [[nodiscard]] Case kind() const { return static_cast<Case>(payload.index()); }
    template <class T>
    [[nodiscard]] const T* as() const { return std::get_if<T>(&payload); }

    // The command as one JSON line without the newline, keys in byte order and
    // no whitespace; absent when a number is not finite. Posts leave "/" bare,
    // every other object writes it as "\/". A notify line never carries the link.
    [[nodiscard]] std::optional<std::string> wireLine() const;

    friend bool operator==(const Command&, const Command&) = default;
};
