/*
 * Converts an Endpoint to and from a JSON object, with one template behind both decoders so that
 * the constness of the input decides whether its strings are copied or moved.
 */
#include "core/model/Endpoint.h"

#include "core/model/JsonFields.h"

namespace {

template <class Json>
Decoded<Endpoint> decodeEndpoint(Json& object)
{
    if (!object.is_object())
        return JsonFields::notAnObject("an endpoint", object);
    Endpoint endpoint;
    if (auto field = JsonFields::readRequired(JsonFields::find(object, "name"), "name", endpoint.name); !field)
        return std::move(field).error();
    if (auto field = JsonFields::readOptional(JsonFields::find(object, "symbol"), "symbol", endpoint.symbol); !field)
        return std::move(field).error();
    return endpoint;
}

} // namespace

Decoded<Endpoint> Endpoint::fromJson(const nlohmann::json& object)
{
    return decodeEndpoint(object);
}

Decoded<Endpoint> Endpoint::fromJson(nlohmann::json&& object)
{
    // A named rvalue reference is an lvalue, so Json deduces to a mutable nlohmann::json and the
    // readers that move strings are picked.
    return decodeEndpoint(object);
}

nlohmann::json Endpoint::toJson() const
{
    nlohmann::json object = nlohmann::json::object();
    object["name"] = name;
    if (symbol)
        object["symbol"] = *symbol;
    return object;
}
