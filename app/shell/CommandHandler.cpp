/*
 * The clock is read once per line, the line is decoded against that time, and the command's kind
 * picks the store or the orb controller. Commands whose target returns an Answer get their text
 * from reply(); orb, orbScroll, absorb and quit are answered "ok" without asking for a result.
 */
#include "app/shell/CommandHandler.h"

#include "app/orb/BubbleController.h"
#include "core/model/Wire.h"
#include "core/widgets/WidgetStore.h"

#include <string_view>

namespace {

constexpr std::string_view kError = "error: ";

std::string refused(std::string_view reason)
{
    // One reservation covers both parts: "error: " is 7 characters, so a reason of 10 needs 17.
    std::string line;
    line.reserve(kError.size() + reason.size());
    line.append(kError).append(reason);
    return line;
}

} // namespace

CommandHandler::CommandHandler(WidgetStore& store, BubbleController& orb, Clock clock, QuitRequest requestQuit)
    : m_store(store)
    , m_orb(orb)
    , m_clock(std::move(clock))
    , m_requestQuit(std::move(requestQuit))
{
}

std::string CommandHandler::describe(const Error& error)
{
    return error.message;
}

std::string CommandHandler::reply(const Answer& answer)
{
    if (!answer)
        return refused(answer.error().message);
    // Without a default case, the compiler can warn when a Reply is added and not handled here.
    // Plain ok leaves the switch for the shared return below.
    switch (*answer) {
    case Reply::ok:
        break;
    case Reply::pong:
        return "pong";
    case Reply::okClosedByUser:
        return "ok (closed by user)";
    case Reply::okNotWatched:
        return "ok (not watched)";
    }
    return "ok";
}

std::string CommandHandler::handle(const std::string& line)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // The decoder and the store get the same reading, so one line is never judged against two
    // different times.
    const double now = m_clock();
    auto decoded = Wire::decode(line, now);
    if (!decoded)
        return refused(describe(decoded.error()));

    // A reference into the decoded result, so that apply can move the command out; nothing reads
    // it after that.
    Command& command = decoded.value();
    switch (command.kind()) {
    case Command::Case::post:
    case Command::Case::remove:
    case Command::Case::clear:
    case Command::Case::ping:
        // The posted widget moves into the store: no copy of its strings per line.
        return reply(m_store.apply(std::move(command), now));
    case Command::Case::notify:
        return reply(m_orb.notify(command.as<Command::Notify>()->notification));
    case Command::Case::orb: {
        const auto* orb = command.as<Command::Orb>();
        m_orb.setOpen(orb->open, orb->app);
        return "ok";
    }
    case Command::Case::watch: {
        const auto* watch = command.as<Command::Watch>();
        return reply(m_orb.watch(watch->app, watch->name));
    }
    case Command::Case::unwatch:
        return reply(m_orb.unwatch(command.as<Command::Unwatch>()->app));
    case Command::Case::orbScroll: {
        const auto* scroll = command.as<Command::OrbScroll>();
        // The raw values, in orb units: none of the wheel's scaling or sign rules.
        // OrbSim::scroll wakes the simulation, also from rest.
        m_orb.sim().scroll({scroll->dx, scroll->dy}, {scroll->x, scroll->y});
        return "ok";
    }
    case Command::Case::absorb:
        m_orb.previewAbsorb();
        return "ok";
    case Command::Case::quit:
        // Calling an empty std::function throws, so a handler built without a quit request just
        // answers "ok".
        if (m_requestQuit)
            m_requestQuit();
        return "ok";
    }
    return "ok";
}
