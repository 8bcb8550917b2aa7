/*
 * Converts a window's place on a screen to two fractions and back, and keeps the fractions in a
 * small JSON file. `at` divides the window's centre by the screen and limits the result to 0 ...
 * 1, the range that `load` accepts. `origin` multiplies back and then limits the window's corner
 * alone, so a spot where the window does not fit leaves the stored fractions as they were.
 */
#include "core/orb/OrbPosition.h"

#include "core/support/AtomicFile.h"
#include "core/support/JsonFile.h"
#include "core/support/PrivateFolder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// 0 ... 1; not above 0 (NaN included) gives 0.
double unit(double value)
{
    return value > 0 ? std::min(value, 1.0) : 0.0;
}

// The shortest text that reads back as the same double ("0.5", "1", "0.30000000000000004").
std::string number(double value)
{
    // The shortest form of a double takes at most 24 characters ("-2.2250738585072014e-308"), so
    // 32 leave no error to check. `to_chars` writes no terminating zero, hence the end pointer
    // below, and ignores the locale, so the decimal sign is the point JSON needs.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return { buffer, result.ptr };
}

// Integers count as numbers too, which matters because `number` writes 1.0 as "1".
std::optional<double> member(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

} // namespace

std::filesystem::path OrbPosition::defaultPath(std::string_view orbEnvironment,
                                               const std::filesystem::path& supportFolder)
{
    if (!orbEnvironment.empty())
        return std::filesystem::path(std::string(orbEnvironment));
    return supportFolder / "orb.json";
}

std::optional<OrbPosition> OrbPosition::load(const std::filesystem::path& path)
{
    // A file that is not JSON at all is set aside, so the next drag does not overwrite it.
    const auto loaded = JsonFile::load(path.string());
    if (!loaded)
        return std::nullopt;
    const auto& json = *loaded;
    if (!json.is_object())
        return std::nullopt;
    const auto x = member(json, "x");
    const auto y = member(json, "y");
    if (!x || !y)
        return std::nullopt;
    const auto inUnit = [](double v) { return v >= 0 && v <= 1; };
    // One value out of range refuses the whole position; 1.2 is not pulled back to 1.
    if (!inUnit(*x) || !inUnit(*y))
        return std::nullopt;
    return OrbPosition { *x, *y };
}

void OrbPosition::save(const std::filesystem::path& path) const
{
    // JSON has no form for NaN or infinity: the text would hold "nan" or "inf" and not parse at
    // the next load.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    if (path.has_parent_path())
        (void)PrivateFolder::create(path.parent_path()); // a failure shows in the save
    const std::string text = "{\"x\":" + number(x) + ",\"y\":" + number(y) + "}";
    // Logged there, once per kind of failure; the orb keeps its place in memory either way.
    (void)AtomicFile::save(path, text, "the orb's place");
}

void OrbPosition::forget(const std::filesystem::path& path)
{
    std::error_code error;
    // The overload with an error code does not throw, and a file that is already gone is no error.
    std::filesystem::remove(path, error);
}

OrbPoint OrbPosition::origin(double size, ScreenRect screen, double margin) const
{
    // On a 1000 x 800 screen with margin 28, a size of 100 leaves room 350 and keeps the margin, a
    // size of 780 leaves room 10 and shrinks it to 10, and a size of 900 gives a negative room and
    // so no margin.
    const double room = (std::min(screen.width, screen.height) - size) / 2;
    const double e = std::min(margin, std::max(0.0, room));
    const double ox = screen.x + x * screen.width - size / 2;
    const double oy = screen.y + y * screen.height - size / 2;
    // The upper limit is applied last, so it wins when the window is larger than the screen: the
    // right and top edges then stay aligned and the rest hangs over. With x = 1, width 1000 and
    // size 100, ox is 950 and becomes 872 under a margin of 28.
    return {
        std::min(screen.x + screen.width - size - e, std::max(ox, screen.x + e)),
        std::min(screen.y + screen.height - size - e, std::max(oy, screen.y + e)),
    };
}

OrbPosition OrbPosition::at(OrbPoint origin, double size, ScreenRect screen)
{
    return at(origin, size, size, screen);
}

OrbPoint OrbPosition::origin(double width, double height, ScreenRect screen) const
{
    return {
        std::min(screen.x + screen.width - width, std::max(screen.x + x * screen.width - width / 2, screen.x)),
        std::min(screen.y + screen.height - height, std::max(screen.y + y * screen.height - height / 2, screen.y)),
    };
}

OrbPosition OrbPosition::at(OrbPoint origin, double width, double height, ScreenRect screen)
{
    // Undoes `origin` wherever its limits did not act: a window 200 wide at 300 on a screen 1000
    // wide from 0 gives 0.4, and 0.4 leads back to 300. On a screen without width, 0/0 is NaN,
    // which `unit` turns into 0.
    return {
        unit((origin.x + width / 2 - screen.x) / screen.width),
        unit((origin.y + height / 2 - screen.y) / screen.height),
    };
}
