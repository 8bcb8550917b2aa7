#pragma once

#include "core/system/VolumeUsage.h"
#include "core/model/CardIDs.h"
#include "core/model/Command.h"
#include "core/model/HUDWidget.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Warns about volumes that are almost full. Handed the whole volume list at
// every check, it posts a card for a volume above the threshold, re-posts it
// when its rounded percentage changes, removes it once the volume falls below
// threshold - hysteresis or disappears, and keeps away a card the user closed
// until the volume has filled by reopenStep more (or has emptied below the
// lower mark). Pure.
class DiskPolicy final {
public:
    static constexpr double kDefaultHysteresis = 0.02;
    static constexpr double kDefaultReopenStep = 0.05;
    static constexpr std::string_view kIDPrefix = CardIDs::kDiskPrefix;

    DiskPolicy(double threshold, double hysteresis, double reopenStep);

    // The removals and posts that the list calls for, in the order: removals of
    // vanished volumes (by id), then per volume in list order.
    [[nodiscard]] std::vector<Command> observe(const std::vector<VolumeUsage>& volumes);

    // The user closed the card `widgetID`. Ids without the "disk-" prefix, and
    // volumes never observed, are ignored.
    void closed(std::string_view widgetID);

    [[nodiscard]] static std::string widgetID(std::string_view volumeID);
    [[nodiscard]] static HUDWidget widget(const VolumeUsage& volume);

    [[nodiscard]] double threshold() const { return m_threshold; }
    [[nodiscard]] double hysteresis() const { return m_hysteresis; }
    [[nodiscard]] double reopenStep() const { return m_reopenStep; }

private:
    double m_threshold;
    double m_hysteresis;
    double m_reopenStep;
    std::map<std::string, std::string> m_shown;  // volume id -> title last posted
    std::map<std::string, double> m_closedAt;    // volume id -> used fraction when closed
    std::map<std::string, double> m_lastFraction; // volume id -> used fraction last seen
};
