#pragma once

// Private to the decoders and encoders of the wire records (widgets and
// notifications); not part of any public interface.

#include "core/model/Decoded.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace JsonFields {

// Readers of one value of an object, given as the value found under `key`
// (nullptr when the key is missing). Each returns a failure, or nothing after
// storing the value. A missing key fails with `missing "<key>"` when the key is
// required; a null counts as absent for an optional key and fails for a
// required one; a value of another JSON type fails naming the key and the type.
// The overloads taking a mutable value move its string out instead of copying.
[[nodiscard]] Result<void> readRequired(const nlohmann::json* value, std::string_view key,
                                                      std::string& out);
[[nodiscard]] Result<void> readRequired(nlohmann::json* value, std::string_view key, std::string& out);
[[nodiscard]] Result<void> readOptional(const nlohmann::json* value, std::string_view key,
                                                      std::optional<std::string>& out);
[[nodiscard]] Result<void> readOptional(nlohmann::json* value, std::string_view key,
                                                      std::optional<std::string>& out);
[[nodiscard]] Result<void> readOptional(const nlohmann::json* value, std::string_view key,
                                                      std::optional<double>& out);
[[nodiscard]] Result<void> readOptional(const nlohmann::json* value, std::string_view key,
                                                      std::optional<bool>& out);

// The value under `key`, or nullptr when it is missing.
[[nodiscard]] const nlohmann::json* find(const nlohmann::json& object, std::string_view key);
[[nodiscard]] nlohmann::json* find(nlohmann::json& object, std::string_view key);
// The same, but a null counts as missing.
[[nodiscard]] const nlohmann::json* present(const nlohmann::json& object, std::string_view key);

// Looks up several keys in one pass over an object's members (cheaper than a
// lookup per key): slot i holds the value under names[i], or nullptr.
template <class Json, std::size_t N>
[[nodiscard]] auto findAll(Json& object, const std::array<std::string_view, N>& names)
{
    using Slot = std::conditional_t<std::is_const_v<Json>, const nlohmann::json*, nlohmann::json*>;
    std::array<Slot, N> slots{};
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        for (std::size_t i = 0; i < N; ++i) {
            if (key == names[i]) {
                slots[i] = &it.value();
                break;
            }
        }
    }
    return slots;
}

// The first failure of a run of field reads, so a decoder can chain them with `||` and
// answer the first field that was wrong:
//     if (first.failed(read(...)) || first.failed(read(...))) return first.error();
class FirstFailure final {
public:
    [[nodiscard]] bool failed(Result<void> result)
    {
        if (result)
            return false;
        m_error = std::move(result).error();
        return true;
    }
    // Only after `failed` answered true.
    [[nodiscard]] Error error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

// Looks `key` up and reads it: required when read into a plain string,
// optional when read into a std::optional.
template <class Json, class Out>
[[nodiscard]] Result<void> read(Json& object, std::string_view key, Out& out)
{
    auto* value = find(object, key);
    if constexpr (std::is_same_v<Out, std::string>)
        return readRequired(value, key, out);
    else
        return readOptional(value, key, out);
}

[[nodiscard]] DecodeError missing(std::string_view key);
[[nodiscard]] DecodeError wrongType(std::string_view key, std::string_view expected, const nlohmann::json& found);
[[nodiscard]] DecodeError notAnObject(std::string_view what, const nlohmann::json& found);

// Text of outside origin made safe for a one-line reply: line breaks are
// written as \n and \r, everything else is kept.
[[nodiscard]] std::string oneLine(std::string_view text);

// A JSON number for a finite double (integral values up to 2^53 as integers,
// so 1700000000 is not written as 1700000000.0); nothing otherwise.
[[nodiscard]] std::optional<nlohmann::json> number(double value);

enum class Slashes { bare, escaped };
// Compact text (no whitespace), keys as the object holds them, UTF-8 kept as
// it is (ill-formed bytes become U+FFFD), slashes bare or written "\/".
[[nodiscard]] std::string dump(const nlohmann::json& value, Slashes slashes);

} // namespace JsonFields
