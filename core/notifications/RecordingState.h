#pragma once

#include <cstddef>
#include <string>

// Whether the desktop's notifications are being recorded into the store the reader
// polls, and when not, why: there is no session bus, or the bus would not let this
// process monitor it (with the bus's own words). `starting` is the state until the
// bus has answered. A plain value; no thread.
struct RecordingState {
    enum class Phase { starting, recording, noSessionBus, busRefused };

    Phase phase = Phase::starting;
    // busRefused: what the bus said, one line of valid UTF-8 cut after kMaxMessage bytes;
    // else empty.
    std::string message;

    static constexpr std::size_t kMaxMessage = 240;

    [[nodiscard]] static RecordingState recording() { return {Phase::recording, {}}; }
    [[nodiscard]] static RecordingState noSessionBus() { return {Phase::noSessionBus, {}}; }
    [[nodiscard]] static RecordingState busRefused(const std::string& message);

    [[nodiscard]] bool isRecording() const { return phase == Phase::recording; }
    // The bus has answered, and not with a monitor.
    [[nodiscard]] bool hasFailed() const { return phase == Phase::noSessionBus || phase == Phase::busRefused; }

    // The cause and what to do about it, in one line for the log; empty unless failed.
    [[nodiscard]] std::string explanation() const;

    friend bool operator==(const RecordingState&, const RecordingState&) = default;
};
