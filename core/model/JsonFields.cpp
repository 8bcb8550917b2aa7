/*
 * Reads typed fields out of nlohmann::json objects, words the refusals and turns values back into
 * JSON text. A decoder gets a pointer to a value, null when the key is missing, and hands it to a
 * reader that checks the type before storing. A reader that stores nothing leaves its output as it
 * was, so defaults survive. The const and mutable string readers share one template, in which the
 * overload of `taken` decides between copying and moving.
 */
#include "core/model/JsonFields.h"

#include <cmath>

namespace JsonFields {

namespace {

std::string quotedKey(std::string_view key)
{
    std::string text;
    text.reserve(key.size() + 2);
    text += '"';
    text += key;
    text += '"';
    return text;
}

} // namespace

const nlohmann::json* find(const nlohmann::json& object, std::string_view key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

nlohmann::json* find(nlohmann::json& object, std::string_view key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const nlohmann::json* present(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = find(object, key);
    return value && !value->is_null() ? value : nullptr;
}

DecodeError missing(std::string_view key)
{
    return Error::invalidInput("missing " + quotedKey(key));
}

DecodeError wrongType(std::string_view key, std::string_view expected, const nlohmann::json& found)
{
    std::string text = quotedKey(key);
    text += " must be ";
    text += expected;
    text += ", not ";
    text += found.is_null() ? "null" : found.type_name();
    return Error::invalidInput(std::move(text));
}

DecodeError notAnObject(std::string_view what, const nlohmann::json& found)
{
    std::string text(what);
    text += " must be a JSON object, not ";
    text += found.type_name();
    return Error::invalidInput(std::move(text));
}

namespace {

// Strings are copied out of a value the caller keeps and moved out of one it
// hands over.
std::string taken(const nlohmann::json& value)
{
    return value.get_ref<const std::string&>();
}

std::string taken(nlohmann::json& value)
{
    // The emptied string stays in the tree with unspecified content, so a field is to be read
    // once. get_ref throws on another type, which is why callers test is_string first.
    return std::move(value.get_ref<std::string&>());
}

template <class Json>
Result<void> readRequiredString(Json* value, std::string_view key, std::string& out)
{
    if (!value)
        return missing(key);
    // A null lands here too and is reported as a wrong type, for instance: "id" must be a string,
    // not null. Only a missing key is called missing.
    if (!value->is_string())
        return wrongType(key, "a string", *value);
    out = taken(*value);
    return {};
}

template <class Json>
Result<void> readOptionalString(Json* value, std::string_view key, std::optional<std::string>& out)
{
    if (!value || value->is_null())
        return {};
    if (!value->is_string())
        return wrongType(key, "a string", *value);
    out = taken(*value);
    return {};
}

} // namespace

Result<void> readRequired(const nlohmann::json* value, std::string_view key, std::string& out)
{
    return readRequiredString(value, key, out);
}

Result<void> readRequired(nlohmann::json* value, std::string_view key, std::string& out)
{
    return readRequiredString(value, key, out);
}

Result<void> readOptional(const nlohmann::json* value, std::string_view key,
                                        std::optional<std::string>& out)
{
    return readOptionalString(value, key, out);
}

Result<void> readOptional(nlohmann::json* value, std::string_view key, std::optional<std::string>& out)
{
    return readOptionalString(value, key, out);
}

Result<void> readOptional(const nlohmann::json* value, std::string_view key, std::optional<double>& out)
{
    if (!value || value->is_null())
        return {};
    // Integers pass as well as floating-point numbers, so 5 and 5.0 read alike; an integer beyond
    // 2^53 may be rounded. A mutable pointer converts to this const one, as there is no string to
    // move.
    if (!value->is_number())
        return wrongType(key, "a number", *value);
    out = value->get<double>();
    return {};
}

Result<void> readOptional(const nlohmann::json* value, std::string_view key, std::optional<bool>& out)
{
    if (!value || value->is_null())
        return {};
    if (!value->is_boolean())
        return wrongType(key, "a Boolean", *value);
    out = value->get<bool>();
    return {};
}

std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Going byte by byte cannot split a UTF-8 character, since the bytes of a multi-byte one are
    // all 0x80 or above. Backslashes are not doubled, so the result is for reading and not for
    // decoding back.
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::optional<nlohmann::json> number(double value)
{
    // Must come first: the cast to an integer below is undefined for infinity and not-a-number.
    if (!std::isfinite(value))
        return std::nullopt;
    constexpr double kExactIntegers = 9007199254740992.0; // 2^53
    // Within 2^53 every integer has an exact double and fits std::int64_t. So 5.0 becomes 5, while
    // 0.5 and 1e300 stay floating-point; negative zero becomes plain 0.
    if (std::trunc(value) == value && std::fabs(value) <= kExactIntegers)
        return nlohmann::json(static_cast<std::int64_t>(value));
    return nlohmann::json(value);
}

std::string dump(const nlohmann::json& value, Slashes slashes)
{
    // The -1 asks for compact output and `false` keeps non-ASCII characters unescaped. Without the
    // `replace` handler, ill-formed UTF-8 in a string would make dump throw.
    std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (slashes == Slashes::bare || text.find('/') == std::string::npos)
        return text;
    // Outside strings a JSON text has no slash, and inside one no escape
    // sequence contains it, so every slash is a character of a string.
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '/')
            escaped += '\\';
        // The slash itself is still written after its backslash, so a/b becomes a\/b.
        escaped += c;
    }
    return escaped;
}

} // namespace JsonFields
