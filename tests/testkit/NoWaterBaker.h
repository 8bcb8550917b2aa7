#pragma once

// A water baker without a worker: the rest level is baked at once, inside `submit`, and
// the others never come, so the orb shows its first level from its first frame and view
// tests draw without a worker thread.

#include "app/orb/WaterBaker.h"
#include "app/orb/WaterPictures.h"
#include "core/orb/WaterLevels.h"

class NoWaterBaker final : public WaterBaker {
public:
    void submit(double level, QSizeF size, double scale, QObject*, Done done) override
    {
        if (level == WaterLevels::kLevels[0])
            done(WaterPictures::bake(level, size, scale));
    }
};
