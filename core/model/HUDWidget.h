#pragma once

#include "core/model/Decoded.h"
#include "core/model/Endpoint.h"
#include "core/model/Tone.h"
#include "core/model/WidgetKind.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// One card beside the orb, as posted by a local program or built by the
// system's own sources. A plain value: build it with designated initialisers,
//     HUDWidget{.id = "disk-root", .kind = WidgetKind::status, .title = "..."}
// Dates are double seconds since 1970-01-01T00:00:00Z; durations are seconds.
//
// The first fifteen fields cross the wire; the last four belong to the widget
// store, start reset here and are never read from or written to JSON.
struct HUDWidget {
    std::string id{};
    WidgetKind kind = WidgetKind::status;
    std::optional<std::string> app{};
    std::optional<std::string> title{};
    std::optional<std::string> detail{};
    std::optional<std::string> symbol{};
    std::optional<Tone> tone{};
    std::optional<double> value{};         // fraction 0...1, a percent when above 1
    std::optional<double> eta{};           // seconds left as of updatedAt
    std::optional<double> endsAt{};        // seconds since 1970
    std::optional<double> duration{};      // seconds; a timer without endsAt ends this long after the post
    std::optional<Endpoint> from{};
    std::optional<Endpoint> to{};
    std::optional<bool> compact{};
    std::optional<double> ttl{};           // seconds the widget lives after each post

    // Run-time fields, set by the widget store only.
    double updatedAt = 0;                  // seconds since 1970; 0 until the store sets it
    std::optional<double> startedAt{};     // seconds since 1970
    std::optional<double> startValue{};    // fraction clamped to 0...1
    std::optional<double> expiresAt{};     // seconds since 1970; absent = never by itself

    // The progress as a fraction clamped to 0...1 (values above 1 read as a
    // percent); absent without a value. NaN gives 0.
    [[nodiscard]] std::optional<double> fraction() const;
    // A progress or transfer widget whose value reached 1 (or 100 %).
    [[nodiscard]] bool isDone() const;
    // Seconds left at `now` (seconds since 1970), never negative; absent when unknown.
    [[nodiscard]] std::optional<double> remaining(double now) const;
    // Called on a re-posted widget with the one of the same id already shown;
    // returns the widget to keep (presence-wise merge, eta and duration not kept).
    [[nodiscard]] HUDWidget merged(const HUDWidget& onto) const;
    // The same merge done on this widget itself, sparing the copy.
    void mergeOnto(const HUDWidget& onto);

    // Decodes a widget object. Keys other than the fifteen wire fields are
    // ignored; run-time fields come out reset. Failures: `missing "id"`,
    // `missing "kind"`, `missing "name"` (endpoint), or a one-line description
    // of a wrong type or unknown enumeration string.
    [[nodiscard]] static Decoded<HUDWidget> fromJson(const nlohmann::json& object);
    // The same, moving the strings out of `object` (the wire decoder's way).
    [[nodiscard]] static Decoded<HUDWidget> fromJson(nlohmann::json&& object);
    // The wire fields that are present ("id" and "kind" always), keys sorted.
    // Absent when a number is not finite (JSON cannot carry it).
    [[nodiscard]] std::optional<nlohmann::json> toJson() const;

    friend bool operator==(const HUDWidget&, const HUDWidget&) = default;
};
