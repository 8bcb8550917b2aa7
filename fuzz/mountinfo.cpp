// The mount table, sysfs power-supply values and udev device values come from
// outside: any bytes must parse into entries, readings and volume usages without a
// crash, and what reaches a card must be clean text of a bounded size.
#include "core/system/DeviceName.h"
#include "core/system/MountInfo.h"
#include "core/system/PowerDescription.h"
#include "core/system/VolumeResources.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool hasControl(std::string_view text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The mount table and the volumes chosen from it.
    const auto entries = MountInfo::parse(input);
    if (entries.size() > MountInfo::kMaxEntries)
        std::abort();
    for (const auto& mount : MountInfo::volumes(entries)) {
        if (mount.mountPoint.empty() || mount.mountPoint.front() != '/' || MountInfo::isHidden(mount))
            std::abort();
        // Device values taken from the same bytes, as a hostile udev database could give.
        VolumeResources::Device device;
        device.label = mount.source;
        device.uuid = mount.root;
        device.sysPath = mount.superOptions;
        const VolumeResources::Space space {mount.major * 1000003ull + mount.minor, mount.minor,
                                            static_cast<std::uint64_t>(mount.mountID), mount.parentID % 2 == 0};
        const auto usage = VolumeResources::from(mount, space, device).usage();
        if (usage) {
            if (usage->total <= 0 || usage->name.empty() || usage->id.empty())
                std::abort();
            if (usage->name.size() > DeviceName::kMaxBytes + 3 || hasControl(usage->name))
                std::abort();
            (void)usage->usedFraction();
            (void)usage->usedPercent();
            (void)VolumeUsage::listText({*usage});
        }
    }

    // The same bytes as sysfs attribute values of one battery and one mains supply.
    const auto half = input.substr(0, input.size() / 2);
    const auto rest = input.substr(input.size() / 2);
    const PowerDescription::SysfsSupply battery {{"type", "Battery"}, {"capacity", std::string(half)},
                                                 {"energy_now", std::string(half)}, {"energy_full", std::string(rest)},
                                                 {"status", std::string(rest)}, {"time_to_empty_now", std::string(rest)}};
    const PowerDescription::SysfsSupply mains {{"type", "Mains"}, {"online", std::string(half)}};
    const auto description = PowerDescription::fromSysfs({mains, battery});
    if (!description)
        std::abort();
    const auto reading = description->reading();
    if ((reading.minutesToEmpty && *reading.minutesToEmpty < 0) || (reading.minutesToFull && *reading.minutesToFull < 0))
        std::abort();
    (void)reading.description();

    // The bytes as a device name.
    if (const auto name = DeviceName::cleaned(input)) {
        if (name->empty() || name->size() > DeviceName::kMaxBytes + 3 || hasControl(*name) || name->front() == ' '
            || name->back() == ' ')
            std::abort();
    }
    return 0;
}
