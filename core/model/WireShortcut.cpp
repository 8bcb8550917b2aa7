#include "core/model/WireShortcut.h"

#include <simdjson.h>

#include <array>
#include <string>
#include <utility>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// The keys the shortcut reads; any other key is skipped, whatever its value.
enum Field { kOp, kId, kKind, kApp, kTitle, kDetail, kSymbol, kTone, kValue, kEta, kEndsAt, kDuration, kFrom, kTo,
             kCompact, kTtl, kFieldCount };
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "op", "id", "kind", "app", "title", "detail", "symbol", "tone", "value", "eta", "endsAt", "duration", "from", "to",
    "compact", "ttl"};

// The top level's values under the keys above; a key given twice keeps its last value.
class Slots final {
public:
    explicit Slots(simdjson::dom::object object)
    {
        for (const simdjson::dom::key_value_pair member : object) {
            for (std::size_t i = 0; i < kFieldCount; ++i) {
                if (member.key == kFieldNames[i]) {
                    m_values[i] = member.value;
                    m_present[i] = true;
                    break;
                }
            }
        }
    }

    // Absent or null: the full decoder reads both as absent for an optional key.
    [[nodiscard]] bool isAbsent(Field field) const
    {
        return !m_present[field] || m_values[field].type() == element_type::NULL_VALUE;
    }
    [[nodiscard]] bool isPresent(Field field) const { return m_present[field]; }
    [[nodiscard]] const element& operator[](Field field) const { return m_values[field]; }

private:
    std::array<element, kFieldCount> m_values {};
    std::array<bool, kFieldCount> m_present {};
};

// Each reader answers false where the full decoder would have to answer (a failure).

bool readString(const Slots& slots, Field field, std::optional<std::string>& out)
{
    if (slots.isAbsent(field))
        return true;
    std::string_view text;
    if (slots[field].get_string().get(text) != simdjson::SUCCESS)
        return false;
    out.emplace(text);
    return true;
}

bool readNumber(const Slots& slots, Field field, std::optional<double>& out)
{
    if (slots.isAbsent(field))
        return true;
    // Integers of either sign and doubles, as the full decoder's numbers; its
    // integers read as a double round the same way.
    double number = 0;
    if (slots[field].get_double().get(number) != simdjson::SUCCESS)
        return false;
    out = number;
    return true;
}

bool readBoolean(const Slots& slots, Field field, std::optional<bool>& out)
{
    if (slots.isAbsent(field))
        return true;
    bool value = false;
    if (slots[field].get_bool().get(value) != simdjson::SUCCESS)
        return false;
    out = value;
    return true;
}

template <class Enumeration>
bool readEnumeration(const Slots& slots, Field field, std::optional<Enumeration> (*fromRaw)(std::string_view),
                     std::optional<Enumeration>& out)
{
    if (slots.isAbsent(field))
        return true;
    std::string_view text;
    if (slots[field].get_string().get(text) != simdjson::SUCCESS)
        return false;
    out = fromRaw(text);
    return out.has_value();
}

std::optional<Command> post(const Slots& slots)
{
    HUDWidget widget;
    std::string_view id;
    if (!slots.isPresent(kId) || slots[kId].get_string().get(id) != simdjson::SUCCESS)
        return std::nullopt;
    widget.id = id;
    std::optional<WidgetKind> kind;
    if (!slots.isPresent(kKind) || slots.isAbsent(kKind) || !readEnumeration(slots, kKind, widgetKindFromRaw, kind))
        return std::nullopt;
    widget.kind = *kind;
    // An endpoint is an object of its own: the full decoder reads it.
    if (!slots.isAbsent(kFrom) || !slots.isAbsent(kTo))
        return std::nullopt;
    const bool fit = readString(slots, kApp, widget.app) && readString(slots, kTitle, widget.title)
        && readString(slots, kDetail, widget.detail) && readString(slots, kSymbol, widget.symbol)
        && readEnumeration(slots, kTone, toneFromRaw, widget.tone) && readNumber(slots, kValue, widget.value)
        && readNumber(slots, kEta, widget.eta) && readNumber(slots, kEndsAt, widget.endsAt)
        && readNumber(slots, kDuration, widget.duration) && readBoolean(slots, kCompact, widget.compact)
        && readNumber(slots, kTtl, widget.ttl);
    if (!fit)
        return std::nullopt;
    return Command::post(std::move(widget));
}

// No command nests beyond three levels; a line nested deeper than this is refused
// here and left to the full decoder, whose own bound (256) decides it.
constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kFirstCapacity = 4096;

// This thread's reader; nothing when it could not be made.
simdjson::dom::parser* reader()
{
    // Grows to the longest line it has read, at most kMaxLineBytes.
    thread_local simdjson::dom::parser parser(WireShortcut::kMaxLineBytes);
    thread_local const bool allocated = parser.allocate(kFirstCapacity, kMaxDepth) == simdjson::SUCCESS;
    return allocated ? &parser : nullptr;
}

} // namespace

namespace WireShortcut {

std::optional<Command> decoded(std::string_view line)
{
    // simdjson refuses a NUL byte as well, but the full decoder names its place.
    if (line.size() > kMaxLineBytes || line.find('\0') != std::string_view::npos)
        return std::nullopt;
    simdjson::dom::parser* parser = reader();
    element root;
    if (!parser || parser->parse(line.data(), line.size()).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    const Slots slots(object);

    std::string_view op = "post";
    if (!slots.isAbsent(kOp) && slots[kOp].get_string().get(op) != simdjson::SUCCESS)
        return std::nullopt;
    if (op == "post")
        return post(slots);
    if (op == "ping")
        return Command::ping();
    if (op == "quit")
        return Command::quit();
    if (op == "absorb")
        return Command::absorb();
    if (op == "remove") {
        std::string_view id;
        if (!slots.isPresent(kId) || slots[kId].get_string().get(id) != simdjson::SUCCESS)
            return std::nullopt;
        return Command::remove(std::string(id));
    }
    return std::nullopt;
}

} // namespace WireShortcut
