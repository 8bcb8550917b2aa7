#pragma once

#include "core/support/Signal.h"
#include "core/support/ThreadChecker.h"

#include "app/system/CopySource.h"
#include "app/system/DiskSource.h"
#include "app/system/FileProgressFeed.h"
#include "app/system/MountEvents.h"
#include "app/system/PowerFeed.h"
#include "app/system/PowerSource.h"
#include "app/system/USBSource.h"
#include "app/system/UsbFeed.h"
#include "app/system/VolumeReader.h"
#include "app/time/TimeSource.h"
#include "core/system/PowerPolicy.h"
#include "core/widgets/WidgetStore.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


// Brings the built-in card sources to life: battery, USB devices, disk space, and
// copies and downloads. Applies every command a rule returns to the store at once
// (refusals logged when diagnosing) and routes the store's dismissals to the disk rule. Built and
// started once after the command server; never stopped; each source fails alone
// and silently (no battery, no udev, an unreadable mount table only mean fewer
// cards). Main thread only.
class SystemSources final {
public:
    // Everything the system sources read the machine through; the real Linux adapters
    // are put together in app/shell (SystemSourcesLinux), fakes in tests.
    struct Platform {
        std::unique_ptr<PowerFeed> power;
        std::unique_ptr<UsbFeed> usb;
        std::unique_ptr<VolumeReader> volumes;
        std::unique_ptr<MountEvents> mounts;
        std::unique_ptr<FileProgressFeed> files;
        CopySource::Settings copies;
        // The process environment (SORVANE_DISK_THRESHOLD); std::getenv when unset.
        std::function<const char*(const char*)> environment;
        // Standard error, written at once for the power and disk lines.
        std::function<void(std::string_view line)> writeLine;
    };

    // How long a USB card waits for the volumes before it goes without one.
    static constexpr double kVolumeWait = 1.0;

    SystemSources(WidgetStore& store, TimeSource& time, Platform platform);
    ~SystemSources();

    void start();

    // "laptopcomputer" when a battery was found at start, else "desktopcomputer".
    [[nodiscard]] const std::string& hostSymbol() const { return m_hostSymbol; }
    [[nodiscard]] const DiskSource* disk() const { return m_disk.get(); }
    [[nodiscard]] const CopySource* copies() const { return m_copies.get(); }
    // Delayed second posts of USB cards still to come.
    [[nodiscard]] std::size_t pendingUsbRepeats() const { return m_usbRepeats.size(); }

private:
    void apply(const std::vector<Command>& commands);
    void usbConnected(std::uint64_t id, const std::optional<std::string>& name);
    void postConnected(std::uint64_t id, const std::string& name);
    void usbDisconnected(std::uint64_t id, const std::optional<std::string>& name);
    void writeLine(std::string_view line);

    WidgetStore& m_store;
    TimeSource& m_time;
    Platform m_platform;
    PowerSource m_power;
    USBSource m_usb;
    PowerPolicy m_powerPolicy;
    std::string m_hostSymbol;
    std::shared_ptr<DiskSource> m_disk;
    std::shared_ptr<CopySource> m_copies;
    SORVANE_THREAD_CHECKER(m_threadChecker);
    std::vector<std::unique_ptr<Timer>> m_usbRepeats;
    std::vector<std::unique_ptr<Timer>> m_volumeWaits; // USB posts waiting for the volumes
    // Last, so it goes first: the store outlives the sources.
    Connection m_dismissals;
};
