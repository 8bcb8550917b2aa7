/*
 * Turns the bytes of a session file into a ClaudeSession, finds the session a notification title
 * refers to, and builds links from session ids. parse checks only the prefix of an id, so a parsed
 * session can still fail isValidID, and url then returns nothing. Both titles in a comparison go
 * through key, so they are normalised alike.
 */
#include "core/notifications/ClaudeSessions.h"

#include "core/support/Utf8.h"

#include <nlohmann/json.hpp>

namespace {

// Where the assistant's own views live; only the scheme, the `session` query
// item and the two roles are relied on.
constexpr std::string_view kContinueSession = "claude://claude.ai/code/session";
constexpr std::string_view kNeedsInput = "claude://claude.ai/code/waiting";

constexpr std::string_view kPrefix = "local_";

std::string key(std::string_view title)
{
    // Repair comes first, so that trimming and lowering work on well-formed text.
    return Utf8::lowered(Utf8::trimmedWhitespace(Utf8::repaired(title)));
}

} // namespace

namespace ClaudeSessions {

std::optional<ClaudeSession> parse(std::string_view bytes)
{
    // The last argument turns exceptions off: malformed input gives a discarded value, which the
    // next check catches.
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto id = json.find("sessionId");
    if (id == json.end() || !id->is_string() || !id->get_ref<const std::string&>().starts_with(kPrefix))
        return std::nullopt;
    const auto title = json.find("title");
    if (title == json.end() || !title->is_string())
        return std::nullopt;
    ClaudeSession session{id->get<std::string>(), title->get<std::string>()};
    // A missing or wrongly typed optional field keeps its default and does not reject the session.
    if (const auto last = json.find("lastActivityAt"); last != json.end() && last->is_number())
        session.lastActivity = last->get<double>();
    if (const auto archived = json.find("isArchived"); archived != json.end() && archived->is_boolean())
        session.archived = archived->get<bool>();
    return session;
}

std::optional<ClaudeSession> match(const std::optional<std::string>& title, const std::vector<ClaudeSession>& sessions)
{
    if (!title)
        return std::nullopt;
    const std::string wanted = key(*title);
    // A blank title would otherwise match any session whose title is blank too.
    if (wanted.empty())
        return std::nullopt;
    const ClaudeSession* best = nullptr;
    for (const auto& session : sessions) {
        if (session.archived || key(session.title) != wanted)
            continue;
        // The strict comparison keeps the earlier session on a tie: with activities 5, 9, 9 the
        // second one wins.
        if (!best || session.lastActivity > best->lastActivity)
            best = &session;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

bool isValidID(std::string_view id)
{
    if (!id.starts_with(kPrefix))
        return false;
    const std::string_view rest = id.substr(kPrefix.size());
    // The limit leaves out the prefix, so the longest valid id has 6 + 64 = 70 characters.
    if (rest.empty() || rest.size() > 64)
        return false;
    for (const char c : rest) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<std::string> url(const ClaudeSession& session)
{
    return urlForSessionID(session.id);
}

std::optional<std::string> urlForSessionID(std::string_view id)
{
    if (!isValidID(id))
        return std::nullopt;
    // Valid ids hold only unreserved characters: the query needs no escaping.
    return std::string(kContinueSession) + "?session=" + std::string(id);
}

const std::string& anyWaiting()
{
    // Built once, on the first call, so the returned reference stays valid after the function
    // returns.
    static const std::string link(kNeedsInput);
    return link;
}

} // namespace ClaudeSessions
