#pragma once

#include "core/support/OrbPoint.h"
#include "core/support/ScreenRect.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Where the user left the orb: its centre as fractions of the screen's width and height
// (x from the left edge, y from the bottom edge, the screen space having y up), so that
// the place survives a change of screen size. Persisted as "orb.json"; placement keeps
// the orb's window on the screen. Screens are plain rectangles here; only the file system
// is touched. Nothing fails outward: a file that cannot be read or is not JSON is set
// aside and logged (JsonFile::load) and reads as none; a failed save is logged once per
// kind of failure and otherwise ignored, as are forgetting's errors.
struct OrbPosition {
    static constexpr double edgeMargin = 28;

    double x = 0;
    double y = 0;

    friend bool operator==(const OrbPosition&, const OrbPosition&) = default;

    // The value of SORVANE_ORB verbatim when it is not empty, else "orb.json" in the
    // support folder. The caller reads the environment and passes the value in.
    [[nodiscard]] static std::filesystem::path defaultPath(std::string_view orbEnvironment,
                                                           const std::filesystem::path& supportFolder);

    // None when the file is missing, unreadable, not an object with numeric "x" and "y",
    // or either value lies outside 0 ... 1.
    [[nodiscard]] static std::optional<OrbPosition> load(const std::filesystem::path& path);
    // Creates the folder as needed and writes {"x":...,"y":...} atomically. A position
    // with a non-finite field is not written.
    void save(const std::filesystem::path& path) const;
    static void forget(const std::filesystem::path& path);

    // Bottom-left origin of a square window of side `size` centred at this position,
    // kept inside the screen less a margin that never exceeds the room around the window.
    [[nodiscard]] OrbPoint origin(double size, ScreenRect screen, double margin) const;
    [[nodiscard]] static OrbPosition at(OrbPoint origin, double size, ScreenRect screen);

    // The same for a window of any shape, kept inside the screen without a margin.
    [[nodiscard]] OrbPoint origin(double width, double height, ScreenRect screen) const;
    [[nodiscard]] static OrbPosition at(OrbPoint origin, double width, double height, ScreenRect screen);
};
