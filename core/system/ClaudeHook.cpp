/*
 * Parses one hook event, checks its fields from the outside in and answers with a post, a removal
 * or nothing. Each check returns early, so the later steps can rely on an object with an event
 * name and a non-empty session id. The working directory is read only for the two events that post
 * a card; it supplies the title and, for a finished session, the worktree named in the detail.
 */
#include "core/system/ClaudeHook.h"

#include "core/model/CardIDs.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace ClaudeHook {

namespace {

constexpr std::string_view kDefaultProject = "Claude";

// The value of `key` when it is a string; anything else counts as missing.
std::optional<std::string> stringAt(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The non-empty pieces between slashes: "/a//b/" gives "a" and "b", while "" and "/" give none.
// After a trailing slash `start` equals the size, where `find` simply reports no match.
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

HUDWidget card(const std::string& id, std::string title, std::string detail, const char* symbol, Tone tone)
{
    return HUDWidget {
        .id = id,
        .kind = WidgetKind::status,
        .app = std::string(CardIDs::kClaudeApp),
        .title = std::move(title),
        .detail = std::move(detail),
        .symbol = symbol,
        .tone = tone,
        .ttl = kTTL,
    };
}

} // namespace

Names names(const std::optional<std::string>& cwd)
{
    if (!cwd || cwd->empty())
        return {std::string(kDefaultProject), std::nullopt};
    const auto parts = components(*cwd);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] != "worktrees")
            continue;
        // Only the first "worktrees" counts.
        if (i >= 2 && parts[i - 1] == ".claude") {
            // `i >= 2` guarantees that the project two places back exists; a path that ends in
            // "worktrees" gives that project without a place.
            std::optional<std::string> place;
            if (i + 1 < parts.size())
                place = parts[i + 1];
            return {parts[i - 2], place};
        }
        // "/.claude/worktrees/x" stops here, having nothing before ".claude", and is named "x"
        // after its last component.
        break;
    }
    if (parts.empty())
        return {std::string(kDefaultProject), std::nullopt};
    return {parts.back(), std::nullopt};
}

std::optional<Command> command(std::string_view hookJSON)
{
    // A raw NUL is never valid JSON, but the parser would take it for the end of
    // the input and accept whatever came before it.
    if (hookJSON.find('\0') != std::string_view::npos)
        return std::nullopt;
    // No exceptions: a parse error gives a discarded value.
    const auto event = nlohmann::json::parse(hookJSON.begin(), hookJSON.end(), nullptr, false);
    // A discarded value is not an object either, so parse errors leave here along with arrays and
    // plain values.
    if (!event.is_object())
        return std::nullopt;
    const auto name = stringAt(event, "hook_event_name");
    if (!name)
        return std::nullopt;
    const auto session = stringAt(event, "session_id");
    if (!session || session->empty())
        return std::nullopt;

    // Posts and removals build the id the same way, which is what lets a later event reach the
    // card of its own session.
    const std::string id = std::string(CardIDs::kClaudePrefix) + *session;
    if (*name == "UserPromptSubmit" || *name == "PostToolUse" || *name == "SessionEnd")
        return Command::remove(id);

    const bool waiting = *name == "Notification";
    if (!waiting && *name != "Stop")
        return std::nullopt;

    auto [project, place] = names(stringAt(event, "cwd"));
    if (waiting) {
        auto message = stringAt(event, "message");
        std::string detail = message && !message->empty() ? std::move(*message) : "Waiting for you";
        return Command::post(card(id, std::move(project), std::move(detail), "exclamationmark.bubble", Tone::warning));
    }
    std::string detail = place ? "Finished \u00B7 " + *place : "Finished";
    return Command::post(card(id, std::move(project), std::move(detail), "checkmark.bubble", Tone::success));
}

} // namespace ClaudeHook
