#pragma once

#include "core/notifications/WatchedApp.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class Bubble;
class BubbleController;

// What the orb shows, taken from the watched apps and the orb controller at one moment:
// the apps in ring order with their unread counts, the selected, lifted and armed app, the
// hub's hold and drop, and the water's agitation. A plain value compared field by field.
struct OrbScene {
    std::vector<WatchedApp> apps;
    std::map<std::string, int> counts;
    std::optional<std::string> selected;
    std::optional<std::string> lifted;
    std::optional<std::string> armed;
    bool holding = false;
    bool dropping = false;
    double agitation = 0.16;

    friend bool operator==(const OrbScene&, const OrbScene&) = default;

    // The scene of the moment. Main thread (reads the two models).
    [[nodiscard]] static OrbScene from(const Bubble& bubble, const BubbleController& ui);
};
