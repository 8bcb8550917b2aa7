#include "app/system/SystemSources.h"

#include "core/system/DeviceWidgets.h"
#include "core/system/DiskThreshold.h"
#include "core/support/Log.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

SystemSources::SystemSources(WidgetStore& store, TimeSource& time, SystemSources::Platform platform)
    : m_store(store)
    , m_time(time)
    , m_platform(std::move(platform))
    , m_power(*m_platform.power)
    , m_usb(*m_platform.usb)
{
    if (!m_platform.environment)
        m_platform.environment = [](const char* name) -> const char* { return std::getenv(name); };
}

SystemSources::~SystemSources() = default;

void SystemSources::start()
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    // 1-3. Battery: a line for every reading, then the rule. The first reading also fixes the
    // host symbol for the run, which nothing reads before the USB cards below.
    const auto firstReading = m_power.start([this](const PowerReading& reading) {
        writeLine("sorvane: power " + reading.description() + "\n");
        apply(m_powerPolicy.observe(reading, m_time.wallTime()));
    });
    m_hostSymbol = DeviceWidgets::hostSymbol(firstReading.has_value());

    // 4. Copies and downloads.
    m_copies = std::make_shared<CopySource>(m_store, *m_platform.files, *m_platform.volumes, *m_platform.mounts,
                                            m_time, m_platform.copies);
    m_copies->start();

    // 5-6. Disk space.
    const double threshold = DiskThreshold::parse(m_platform.environment("SORVANE_DISK_THRESHOLD"));
    m_disk = std::make_shared<DiskSource>(
        DiskPolicy(threshold, DiskPolicy::kDefaultHysteresis, DiskPolicy::kDefaultReopenStep), *m_platform.volumes,
        *m_platform.mounts, m_time, [this](const std::vector<Command>& commands) { apply(commands); },
        [this](std::string_view line) { writeLine(line); });
    m_disk->start();

    // 7. Closing a card reaches the disk rule; the connection goes before the disk source.
    m_dismissals = m_store.dismissed.connect([this](const std::string& id) { m_disk->closed(id); });

    // 8. USB devices.
    m_usb.start([this](std::uint64_t id, const std::optional<std::string>& name) { usbConnected(id, name); },
                [this](std::uint64_t id, const std::optional<std::string>& name) { usbDisconnected(id, name); });
}

void SystemSources::apply(const std::vector<Command>& commands)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    for (const auto& command : commands) {
        if (const auto answer = m_store.apply(command, m_time.wallTime()); !answer)
            Log::diagnose("a system card was refused: " + answer.error().message);
    }
}

void SystemSources::usbConnected(std::uint64_t id, const std::optional<std::string>& name)
{
    if (!DeviceWidgets::isWorthShowing(name))
        return;
    postConnected(id, *name);
    // The second post finds a volume mounted in the meantime.
    auto timer = m_time.makeTimer(Timer::Precision::Coarse, Timer::Mode::Common);
    Timer* raw = timer.get();
    // A fired timer stays until the next USB event drops it: a callback must not
    // destroy its own timer.
    raw->onFire = [this, id, name = *name] { postConnected(id, name); };
    raw->start(DeviceWidgets::kRepeatDelay, Timer::Repeat::Once);
    m_usbRepeats.push_back(std::move(timer));
    // Timers that have fired are dropped here, outside any callback.
    std::erase_if(m_usbRepeats, [](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
}

void SystemSources::postConnected(std::uint64_t id, const std::string& name)
{
    // The volumes come from the probe's thread, later; a mount that hangs must not hold
    // the card back: after kVolumeWait it goes without a volume, as for an unreadable list.
    auto posted = std::make_shared<bool>(false);
    auto post = [this, id, name, posted](const std::vector<VolumeUsage>& volumes) {
        if (!std::exchange(*posted, true))
            apply(DeviceWidgets::onConnected(id, name, m_hostSymbol, volumes));
    };
    std::erase_if(m_volumeWaits, [](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
    auto wait = m_time.makeTimer(Timer::Precision::Coarse, Timer::Mode::Common);
    wait->onFire = [post] { post({}); };
    wait->start(kVolumeWait, Timer::Repeat::Once);
    m_volumeWaits.push_back(std::move(wait));
    m_platform.volumes->read(post);
}

void SystemSources::usbDisconnected(std::uint64_t id, const std::optional<std::string>& name)
{
    std::erase_if(m_usbRepeats, [](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
    apply(DeviceWidgets::onDisconnected(id, name));
}

void SystemSources::writeLine(std::string_view line)
{
    if (m_platform.writeLine) {
        m_platform.writeLine(line);
        return;
    }
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}
