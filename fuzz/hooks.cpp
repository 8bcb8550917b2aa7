// Coding-assistant hook events come from outside: any bytes must give a command
// or nothing, never a crash, and every command made stays inside the assistant's
// own cards.
#include "core/system/ClaudeHook.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto command = ClaudeHook::command(input);
    if (!command)
        return 0;
    if (const auto* post = command->as<Command::Post>()) {
        const auto& w = post->widget;
        if (!w.id.starts_with("claude-") || w.id.size() == 7 || w.app != "claude" || w.ttl != ClaudeHook::kTTL)
            std::abort();
    } else if (const auto* remove = command->as<Command::Remove>()) {
        if (!remove->id.starts_with("claude-") || remove->id.size() == 7)
            std::abort();
    } else {
        std::abort();
    }
    return 0;
}
