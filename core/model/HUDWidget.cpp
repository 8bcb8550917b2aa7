/*
 * Decodes widgets from JSON, writes them back, merges a re-posted widget with its predecessor and
 * works out progress and time left. Decoding looks up the wire fields in one pass, then reads them
 * in order and stops at the first failure. The done test and the estimate both go through
 * asFraction, so percents and fractions compare alike. The estimate also needs updatedAt,
 * startedAt and startValue, which decoding leaves reset; a merge carries over the last two but not
 * updatedAt.
 */
#include "core/model/HUDWidget.h"

#include "core/model/JsonFields.h"

#include <algorithm>
#include <type_traits>

namespace {

// A progress value read as a fraction: above 1 it is a percent.
double asFraction(double value)
{
    // Exactly 1 stays 1 and means complete: 45 gives 0.45, 1.5 gives 0.015. Nothing is clamped
    // here, so 150 gives 1.5 and negative values pass through to the caller.
    return value > 1 ? value / 100 : value;
}

// x when x >= 0, else 0; not-a-number gives 0 too.
double flooredAtZero(double x)
{
    return x >= 0 ? x : 0;
}

bool showsProgress(WidgetKind kind)
{
    return kind == WidgetKind::progress || kind == WidgetKind::transfer;
}

template <class Json>
Result<void> readEndpoint(Json* value, std::string_view key, std::optional<Endpoint>& out)
{
    if (!value || value->is_null())
        return {};
    if (!value->is_object())
        return JsonFields::wrongType(key, "an object", *value);
    // Both branches must compile for either constness. With a const Json, std::move yields a const
    // rvalue, which binds to the copying overload.
    Decoded<Endpoint> endpoint = std::is_const_v<Json> ? Endpoint::fromJson(*value) : Endpoint::fromJson(std::move(*value));
    if (!endpoint)
        return endpoint.error();
    out = std::move(endpoint).value();
    return {};
}

template <class Json>
Result<void> readEnumeration(Json* value, std::string_view key, std::string_view cases, auto fromRaw,
                                           auto& out)
{
    // Absent and null succeed with `out` untouched, so a caller that needs the value has to test
    // for it first, as decodeWidget does for "kind".
    if (!value || value->is_null())
        return {};
    if (!value->is_string())
        return JsonFields::wrongType(key, "a string", *value);
    const auto& text = value->template get_ref<const std::string&>();
    // `cases` is only text for the refusal, such as: unknown tone "red" (info, success, warning,
    // error). It has to be kept in step with what fromRaw accepts.
    out = fromRaw(text);
    if (!out) {
        std::string description = "unknown ";
        description += key;
        description += " \"" + JsonFields::oneLine(text) + "\" (";
        description += cases;
        description += ')';
        return Error::invalidInput(std::move(description));
    }
    return {};
}

// The wire fields, in the order in which they are checked (declaration order):
// the first failure in this order is the one reported.
enum Field { kId, kKind, kApp, kTitle, kDetail, kSymbol, kTone, kValue, kEta, kEndsAt, kDuration, kFrom, kTo,
             kCompact, kTtl, kFieldCount };
// Indexed by Field, so a new field goes at the same position in both lists; otherwise a slot would
// hold the value of another key.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {"id", "kind", "app", "title", "detail", "symbol", "tone",
                                                       "value", "eta", "endsAt", "duration", "from", "to",
                                                       "compact", "ttl"};

template <class Json>
Decoded<HUDWidget> decodeWidget(Json& object)
{
    if (!object.is_object())
        return JsonFields::notAnObject("a widget", object);

    // The slots point into `object`, which must outlive them. With a mutable object each string is
    // moved out as it is read, so a later failure leaves the object partly emptied.
    auto slots = JsonFields::findAll(object, kFieldNames);

    using JsonFields::readOptional;
    HUDWidget widget;
    std::optional<WidgetKind> kind;
    JsonFields::FirstFailure first;
    if (first.failed(JsonFields::readRequired(slots[kId], "id", widget.id)))
        return first.error();
    // readEnumeration takes a missing or null value as a success, so both are refused here first.
    // Without these checks `*kind` below could read an empty optional.
    if (!slots[kKind])
        return JsonFields::missing("kind");
    if (slots[kKind]->is_null())
        return JsonFields::wrongType("kind", "a string", *slots[kKind]);
    if (first.failed(readEnumeration(slots[kKind], "kind", "progress, transfer, status, timer", widgetKindFromRaw, kind)))
        return first.error();
    widget.kind = *kind;
    // The short-circuit makes the order of these reads the order of reporting: with both "title"
    // and "ttl" wrong, only "title" is named.
    if (first.failed(readOptional(slots[kApp], "app", widget.app)) ||
        first.failed(readOptional(slots[kTitle], "title", widget.title)) ||
        first.failed(readOptional(slots[kDetail], "detail", widget.detail)) ||
        first.failed(readOptional(slots[kSymbol], "symbol", widget.symbol)) ||
        first.failed(readEnumeration(slots[kTone], "tone", "info, success, warning, error", toneFromRaw, widget.tone)) ||
        first.failed(readOptional(slots[kValue], "value", widget.value)) ||
        first.failed(readOptional(slots[kEta], "eta", widget.eta)) ||
        first.failed(readOptional(slots[kEndsAt], "endsAt", widget.endsAt)) ||
        first.failed(readOptional(slots[kDuration], "duration", widget.duration)) ||
        first.failed(readEndpoint(slots[kFrom], "from", widget.from)) ||
        first.failed(readEndpoint(slots[kTo], "to", widget.to)) ||
        first.failed(readOptional(slots[kCompact], "compact", widget.compact)) ||
        first.failed(readOptional(slots[kTtl], "ttl", widget.ttl)))
        return first.error();
    return widget;
}

bool putNumber(nlohmann::json& object, const char* key, const std::optional<double>& value)
{
    // An absent value is a success that writes nothing. False is kept for a number JSON cannot
    // hold, on which toJson gives up the whole object.
    if (!value)
        return true;
    std::optional<nlohmann::json> number = JsonFields::number(*value);
    if (!number)
        return false;
    object[key] = std::move(*number);
    return true;
}

void putString(nlohmann::json& object, const char* key, const std::optional<std::string>& value)
{
    if (value)
        object[key] = *value;
}

} // namespace

std::optional<double> HUDWidget::fraction() const
{
    if (!value)
        return std::nullopt;
    double v = asFraction(*value);
    // Written as a negation so that not-a-number ends here along with negative values; std::min
    // below would let it through.
    if (!(v >= 0))
        return 0.0;
    return std::min(v, 1.0);
}

bool HUDWidget::isDone() const
{
    // Uses the unclamped fraction, so 1, 100 and 150 all count as done. A status or timer card is
    // never done, whatever its value.
    return showsProgress(kind) && value && asFraction(*value) >= 1;
}

std::optional<double> HUDWidget::remaining(double now) const
{
    if (kind == WidgetKind::timer) {
        if (!endsAt)
            return std::nullopt;
        return flooredAtZero(*endsAt - now);
    }
    if (showsProgress(kind) && isDone())
        return std::nullopt;
    // The sender's own estimate goes before a computed one. It dates from updatedAt, so its age
    // comes off: an eta of 30 set at 100 leaves 18 at 112.
    if (eta)
        return flooredAtZero(*eta - (now - updatedAt));

    // Estimate from the rate of progress since the store first saw a value.
    if (!value || !startedAt || !startValue)
        return std::nullopt;
    const double elapsed = updatedAt - *startedAt;
    // A very short span or a tiny gain gives too unsteady a rate. The gain test below also keeps
    // the division away from a zero or negative rate, and both negated tests reject not-a-number.
    if (!(elapsed >= 1.5))
        return std::nullopt;
    const double f = *fraction();
    const double s = asFraction(*startValue);
    const double gained = f - s;
    if (!(gained >= 0.02))
        return std::nullopt;
    // From 0.2 to 0.6 in 10 seconds is 0.04 a second, so the missing 0.4 takes 10 more. Asked 3
    // seconds after the update, the answer is 7.
    const double left = (1 - f) / (gained / elapsed);
    return flooredAtZero(left - (now - updatedAt));
}

HUDWidget HUDWidget::merged(const HUDWidget& onto) const
{
    HUDWidget kept = *this;
    kept.mergeOnto(onto);
    return kept;
}

// `id`, `kind`, `updatedAt` and `expiresAt` are not touched and stay those of this widget.
void HUDWidget::mergeOnto(const HUDWidget& onto)
{
    const HUDWidget& old = onto;
    HUDWidget& kept = *this;
    // Fills gaps only. A null in the JSON decodes as absent, so a re-post cannot blank an old
    // field by sending null for it.
    auto keep = [](auto& field, const auto& oldField) {
        if (!field)
            field = oldField;
    };
    keep(kept.app, old.app);
    keep(kept.title, old.title);
    keep(kept.detail, old.detail);
    keep(kept.symbol, old.symbol);
    keep(kept.tone, old.tone);
    keep(kept.value, old.value);
    // A re-posted timer with only a duration takes the old end here and loses its duration below.
    // For the new duration to count, endsAt must be set from it before the merge.
    keep(kept.endsAt, old.endsAt);
    keep(kept.from, old.from);
    keep(kept.to, old.to);
    keep(kept.ttl, old.ttl);
    keep(kept.compact, old.compact);
    // An update without "eta" clears the old estimate: `eta` stays the new one's.
    kept.duration.reset();
    // Assigned even when absent in the old widget, so the rate is still measured from the first
    // value seen and not from this post.
    kept.startedAt = old.startedAt;
    kept.startValue = old.startValue;
}

Decoded<HUDWidget> HUDWidget::fromJson(const nlohmann::json& object)
{
    return decodeWidget(object);
}

Decoded<HUDWidget> HUDWidget::fromJson(nlohmann::json&& object)
{
    return decodeWidget(object);
}

std::optional<nlohmann::json> HUDWidget::toJson() const
{
    nlohmann::json object = nlohmann::json::object();
    object["id"] = id;
    object["kind"] = rawValue(kind);
    putString(object, "app", app);
    putString(object, "title", title);
    putString(object, "detail", detail);
    putString(object, "symbol", symbol);
    if (tone)
        object["tone"] = rawValue(*tone);
    if (!putNumber(object, "value", value) || !putNumber(object, "eta", eta) ||
        !putNumber(object, "endsAt", endsAt) || !putNumber(object, "duration", duration) ||
        !putNumber(object, "ttl", ttl))
        return std::nullopt;
    if (from)
        object["from"] = from->toJson();
    if (to)
        object["to"] = to->toJson();
    if (compact)
        object["compact"] = *compact;
    return object;
}
