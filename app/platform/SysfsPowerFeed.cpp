/*
 * Reads the power supplies from one folder per supply under the root and hands their raw attribute
 * texts to PowerDescription, which makes the reading. read() keeps nothing between calls. watch()
 * stores one callback, shared by a timer and, in udev mode, by a power supply monitor; it carries
 * no data, so the receiver calls read() for the new state.
 */
#include "app/platform/SysfsPowerFeed.h"

#include "app/platform/UdevMonitor.h"
#include "core/system/PowerDescription.h"

#include <libudev.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

namespace {

constexpr std::array<const char*, 11> kAttributes = {
    "type", "scope", "capacity", "status", "online", "energy_now", "energy_full",
    "charge_now", "charge_full", "time_to_full_now", "time_to_empty_now",
};

// A sysfs attribute's text, or nothing. Attributes are short; a longer answer is
// not one of them and is cut.
std::optional<std::string> readAttribute(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(256, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The string shrinks to what arrived: "87" and a newline leave 3 of the 256 bytes.
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    return text;
}

} // namespace

SysfsPowerFeed::SysfsPowerFeed(std::string root, TimeSource& time, Hotplug hotplug)
    : m_root(std::move(root))
    , m_time(time)
    , m_hotplug(hotplug)
{
}

SysfsPowerFeed::~SysfsPowerFeed()
{
    // The monitor was built on the udev context, so it must go first.
    m_monitor.reset();
    if (m_udev)
        udev_unref(m_udev);
}

std::optional<PowerReading> SysfsPowerFeed::read()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::vector<PowerDescription::SysfsSupply> supplies;
    std::error_code error;
    std::vector<std::filesystem::path> folders;
    // The error code form does not throw: a missing root ends the loop at once and leaves the list
    // of supplies empty.
    for (std::filesystem::directory_iterator it(m_root, error), end; !error && it != end; it.increment(error)) {
        folders.push_back(it->path());
        if (folders.size() >= 64)
            break; // a machine has a handful; more is not a power-supply folder
    }
    std::sort(folders.begin(), folders.end()); // BAT0 before BAT1, whatever the directory order
    for (const auto& folder : folders) {
        PowerDescription::SysfsSupply supply;
        for (const char* name : kAttributes)
            if (auto text = readAttribute(folder / name))
                supply.emplace(name, std::move(*text));
        supplies.push_back(std::move(supply));
    }
    const auto description = PowerDescription::fromSysfs(supplies);
    if (!description)
        return std::nullopt;
    return description->reading();
}

void SysfsPowerFeed::watch(std::function<void()> changed)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    m_changed = std::move(changed);
    m_poll = m_time.makeTimer(Timer::Precision::VeryCoarse, Timer::Mode::Common);
    m_poll->onFire = [this] {
        if (m_changed)
            m_changed();
    };
    m_poll->start(kPollInterval);
    // The timer above runs in either mode; udev events add earlier calls and do not replace it.
    if (m_hotplug == Hotplug::udev) {
        m_udev = udev_new();
        m_monitor = std::make_unique<UdevMonitor>(m_udev, "power_supply", nullptr, [this](udev_device*) {
            if (m_changed)
                m_changed();
        });
    }
}
