/*
 * Compares each battery reading with the one before it and answers with commands that post or
 * remove cards. observe makes the decisions and holds the state, while charge, low and full build
 * a card only from what they are given. The adapter branch runs first and can switch off the
 * low-battery check after it. The new reading is stored last, so the comparisons still see the old
 * one.
 */
#include "core/system/PowerPolicy.h"

#include "core/widgets/Format.h"

#include <string>

namespace {

std::string percentText(const PowerReading& reading)
{
    return std::to_string(reading.percent) + "%";
}

// The charging card is refreshed only when something it shows changed.
bool chargeCardDiffers(const PowerReading& a, const PowerReading& b)
{
    return a.percent != b.percent || a.charging != b.charging || a.minutesToFull != b.minutesToFull;
}

} // namespace

std::vector<Command> PowerPolicy::observe(const PowerReading& reading, double now)
{
    SORVANE_CHECK_THREAD(m_threadChecker);
    std::vector<Command> commands;
    const auto& r = reading;
    bool checkLow = true;

    // The first reading has nothing to be compared with, so starting on the adapter posts no
    // charging card; the low check still runs.
    if (m_previous) {
        const auto& p = *m_previous;
        if (r.onAC) {
            if (p.onAC) {
                // A refresh passes on only the time left, so updates never prolong the card:
                // plugged in at 100, it ends at 108, and a change at 103 posts it with 5 seconds.
                if (m_chargeShownUntil && now < *m_chargeShownUntil && chargeCardDiffers(r, p))
                    commands.push_back(Command::post(charge(r, *m_chargeShownUntil - now)));
            } else {
                m_chargeShownUntil = now + kChargeLinger;
                commands.push_back(Command::post(charge(r, kChargeLinger)));
            }
            if (p.charging && !r.charging && r.percent >= 99) {
                // The refresh above may have posted the charging card in this same call, so the
                // removal has to come after it. Clearing the mark stops later readings from
                // bringing the card back.
                m_chargeShownUntil.reset();
                commands.push_back(Command::remove(std::string(kChargeID)));
                commands.push_back(Command::post(full()));
            }
            checkLow = false; // on the adapter the low card never holds
        } else if (p.onAC) {
            m_chargeShownUntil.reset();
            commands.push_back(Command::remove(std::string(kChargeID)));
        }
    }

    if (checkLow && !r.onAC && r.percent <= kLowAt) {
        commands.push_back(Command::post(low(r)));
        m_wasLow = true;
    } else {
        // The mark limits the removal to one command: 20 percent on battery posts the card, 21
        // removes it, and 22 sends nothing.
        if (m_wasLow)
            commands.push_back(Command::remove(std::string(kLowID)));
        m_wasLow = false;
    }

    m_previous = r;
    return commands;
}

HUDWidget PowerPolicy::charge(const PowerReading& reading, double ttl)
{
    HUDWidget w {
        .id = std::string(kChargeID),
        .kind = WidgetKind::progress,
        .app = "system",
        .title = reading.charging ? "Charging" : "Plugged in",
        .symbol = "battery.100percent.bolt",
        .value = static_cast<double>(reading.percent) / 100.0,
        .ttl = ttl,
    };
    if (reading.charging)
        w.detail = percentText(reading);
    else
        w.detail = reading.percent >= 99 ? "Battery full" : "Not charging";
    // The estimate is given only while charging, turned from minutes into seconds: 45 becomes
    // 2700.
    if (reading.charging && reading.minutesToFull && *reading.minutesToFull >= 0)
        w.eta = static_cast<double>(*reading.minutesToFull) * 60.0;
    return w;
}

HUDWidget PowerPolicy::low(const PowerReading& reading)
{
    const bool critical = reading.percent <= kCriticalAt;
    HUDWidget w {
        .id = std::string(kLowID),
        .kind = WidgetKind::status,
        .app = "system",
        .title = "Battery at " + percentText(reading),
        .symbol = critical ? "battery.0percent" : "battery.25percent",
        .tone = critical ? Tone::error : Tone::warning,
    };
    if (reading.minutesToEmpty && *reading.minutesToEmpty >= 0)
        w.detail = Format::left(static_cast<double>(*reading.minutesToEmpty) * 60.0);
    else
        w.detail = "Plug in soon";
    return w;
}

HUDWidget PowerPolicy::full()
{
    return HUDWidget {
        .id = std::string(kFullID),
        .kind = WidgetKind::status,
        .app = "system",
        .title = "Fully charged",
        .detail = "Battery at 100%",
        .symbol = "battery.100percent",
        .tone = Tone::success,
        .value = 1.0,
        .ttl = kFullLinger,
    };
}
