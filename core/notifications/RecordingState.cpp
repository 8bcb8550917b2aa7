/*
 * Turns a refusal by the bus into a bounded single line and a failed phase into advice for the
 * log. busRefused() cleans the text when the state is made, so explanation() can put the message
 * into its sentence as it stands.
 */
#include "core/notifications/RecordingState.h"

#include "core/support/Utf8.h"

RecordingState RecordingState::busRefused(const std::string& message)
{
    // The bus's words reach a label and the log: one line of valid text, not too long.
    std::string line;
    const std::string valid = Utf8::repaired(message);
    for (std::size_t pos = 0; pos < valid.size();) {
        const Utf8::Step step = Utf8::decodeAt(valid, pos);
        // The test comes before the append, so a character is kept whole or left out. With 239
        // bytes held, a 2-byte character would make 241, so the line ends there; the 3-byte
        // ellipsis comes on top of kMaxMessage, giving 242.
        if (line.size() + step.length > kMaxMessage) {
            line += "\u2026";
            break;
        }
        // Line breaks, tabs and other control characters become spaces, which keeps the message on
        // one line.
        if (step.codepoint >= 0 && (step.codepoint < 0x20 || step.codepoint == 0x7F))
            line += ' ';
        else
            line.append(valid, pos, step.length);
        pos += step.length;
    }
    return {Phase::busRefused, line.empty() ? std::string("no reason given") : line};
}

std::string RecordingState::explanation() const
{
    switch (phase) {
    case Phase::noSessionBus:
        return "no session bus (neither DBUS_SESSION_BUS_ADDRESS nor $XDG_RUNTIME_DIR/bus leads to one); "
               "start sorvane from a desktop session, or under dbus-run-session, then choose Try Again in "
               "Setup\u2026 of the orb menu";
    case Phase::busRefused:
        return "the session bus refused a monitor (" + message
            + "); start sorvane on the desktop session's own bus, which lets a program of its user monitor it, "
              "then choose Try Again in Setup\u2026 of the orb menu";
    case Phase::starting:
    case Phase::recording:
        break;
    }
    return {};
}
