// Request lines of any bytes: decoding never crashes, hangs or throws; every
// failure text is one non-empty line; every decoded command encodes to a line
// that decodes back to the same command (a notify minus its link, which is
// never sent); the decoder answers every line as it does through the JSON
// reader's whole tree, failure texts included, whichever way it took.

#include "core/model/Wire.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr double kNow = 1750000000.25;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    Decoded<Command> decoded = Wire::decode(line, kNow);
    const Decoded<Command> tree = Wire::decodeThroughTree(line, kNow);
    check(decoded.hasValue() == tree.hasValue());
    if (!decoded)
        check(decoded.error().message == tree.error().message);
    else if (!decoded.value().as<Command::Notify>()) // a notify without an id gets a fresh one each time
        check(decoded.value() == tree.value());
    if (!decoded) {
        const std::string& text = decoded.error().message;
        check(!text.empty());
        check(text.find('\n') == std::string::npos);
        return 0;
    }

    const Command& command = decoded.value();
    // Everything a line can carry is finite, so every decoded command encodes.
    std::optional<std::string> encoded = command.wireLine();
    check(encoded.has_value());
    check(encoded->find('\n') == std::string::npos);

    Decoded<Command> again = Wire::decode(*encoded, kNow + 1);
    check(again.hasValue());
    Command expected = command;
    if (auto* notify = std::get_if<Command::Notify>(&expected.payload))
        notify->notification.link.reset();
    check(again.value() == expected);
    // Encoding is a function of the command alone.
    check(again.value().wireLine() == encoded);
    return 0;
}
