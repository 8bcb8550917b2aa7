#pragma once

// Haptic feedback for the moments of a press on the orb. Each call performs the
// pattern at once. Main thread only.
class Haptics {
public:
    enum class Pattern { generic, alignment, levelChange };

    virtual ~Haptics() = default;
    virtual void perform(Pattern pattern) = 0;

    [[nodiscard]] static constexpr const char* name(Pattern pattern)
    {
        switch (pattern) {
        case Pattern::generic:
            return "generic";
        case Pattern::alignment:
            return "alignment";
        case Pattern::levelChange:
            return "level change";
        }
        return "generic";
    }
};
