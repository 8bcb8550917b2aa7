/*
 * Decides which disk cards to post or remove by comparing each volume's used fraction with an
 * upper and a lower mark. The state is three maps keyed by volume id, carried from one observe()
 * to the next. closed() works from the fraction that an earlier observe() recorded, and its effect
 * shows in the commands of later calls, as it returns none itself.
 */
#include "core/system/DiskPolicy.h"

#include "core/system/ByteCount.h"

#include <cmath>
#include <set>

namespace {

// Keeps a just-reached reopen mark from missing by a rounding error.
constexpr double kReopenTolerance = 0.000000001;
constexpr double kErrorAt = 0.95;

std::string percentText(double fraction)
{
    // std::round rounds halves away from zero. Clamped so that any double stays
    // within the integer range.
    const double p = std::round(100 * fraction);
    // fmin and fmax return the other operand when one is not a number, so even that case reaches
    // the cast as a finite value.
    const double clamped = std::fmax(-1e15, std::fmin(1e15, p));
    return std::to_string(static_cast<long long>(clamped));
}

} // namespace

DiskPolicy::DiskPolicy(double threshold, double hysteresis, double reopenStep)
    : m_threshold(threshold)
    , m_hysteresis(hysteresis)
    , m_reopenStep(reopenStep)
{
}

std::string DiskPolicy::widgetID(std::string_view volumeID)
{
    return std::string(kIDPrefix) + std::string(volumeID);
}

HUDWidget DiskPolicy::widget(const VolumeUsage& volume)
{
    const double f = volume.usedFraction();
    // The tone uses the exact fraction and the title the rounded one: 0.946 reads "95% full" but
    // still has the warning tone.
    return HUDWidget {
        .id = widgetID(volume.id),
        .kind = WidgetKind::status,
        .app = "system",
        .title = volume.name + " is " + percentText(f) + "% full",
        .detail = ByteCount::format(volume.available) + " free",
        .symbol = volume.isInternal ? "internaldrive" : "externaldrive",
        .tone = f >= kErrorAt ? Tone::error : Tone::warning,
    };
}

std::vector<Command> DiskPolicy::observe(const std::vector<VolumeUsage>& volumes)
{
    std::vector<Command> commands;
    // With threshold 0.8 and hysteresis 0.02 the lower mark is 0.78. Between the two an open card
    // stays and no new one opens, so a volume hovering around 0.8 does not make its card flicker.
    const double low = m_threshold - m_hysteresis;

    std::set<std::string> present;
    for (const auto& v : volumes)
        present.insert(v.id);

    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (present.count(it->first) == 0) {
            commands.push_back(Command::remove(widgetID(it->first)));
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    // A volume that vanishes loses its closure, so on its return it is judged like a new one.
    std::erase_if(m_closedAt, [&](const auto& entry) { return present.count(entry.first) == 0; });

    for (const auto& v : volumes) {
        const double f = v.usedFraction();
        // Recorded before the closure check, whose continue would otherwise skip it.
        m_lastFraction[v.id] = f;

        if (const auto closed = m_closedAt.find(v.id); closed != m_closedAt.end()) {
            // Closed at 0.85 with a step of 0.05, the card stays away until 0.90. A drop below the
            // lower mark also ends the closure, and the next rise above the threshold then opens a
            // card.
            if (!(f < low) && f < closed->second + m_reopenStep - kReopenTolerance)
                continue; // the user's closure still holds
            m_closedAt.erase(closed);
        }

        if (const auto shown = m_shown.find(v.id); shown != m_shown.end()) {
            if (f < low) {
                commands.push_back(Command::remove(widgetID(v.id)));
                m_shown.erase(shown);
            } else {
                HUDWidget card = widget(v);
                // The title carries the rounded percentage: going from 0.812 to 0.814 posts
                // nothing, 0.816 turns 81% into 82% and posts.
                if (card.title != shown->second) {
                    shown->second = *card.title;
                    commands.push_back(Command::post(std::move(card)));
                }
            }
        } else if (f > m_threshold) {
            HUDWidget card = widget(v);
            m_shown[v.id] = *card.title;
            commands.push_back(Command::post(std::move(card)));
        }
    }
    return commands;
}

void DiskPolicy::closed(std::string_view widgetID)
{
    if (!widgetID.starts_with(kIDPrefix))
        return;
    const std::string volumeID(widgetID.substr(kIDPrefix.size()));
    const auto last = m_lastFraction.find(volumeID);
    if (last == m_lastFraction.end())
        return;
    m_closedAt[volumeID] = last->second;
    // Once the closure ends, observe() must take the branch for volumes without a card; a title
    // kept here could equal the new one and suppress the post.
    m_shown.erase(volumeID);
}
