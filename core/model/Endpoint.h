#pragma once

#include "core/model/Decoded.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// One end of a transfer: a label ("This Mac", a device's name) and the name of
// an optional symbol image.
struct Endpoint {
    std::string name{};
    std::optional<std::string> symbol{};

    // {"name": string (required), "symbol": string (optional, null = absent)};
    // other keys are ignored. A missing or null name fails with `missing "name"`.
    [[nodiscard]] static Decoded<Endpoint> fromJson(const nlohmann::json& object);
    // The same, moving the strings out of `object`.
    [[nodiscard]] static Decoded<Endpoint> fromJson(nlohmann::json&& object);
    // {"name", "symbol"}, "symbol" only when present.
    [[nodiscard]] nlohmann::json toJson() const;

    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};
