#pragma once

// A water baker that never bakes: the orb shows its first level and never receives the
// others, so view tests draw without a worker thread.

#include "app/orb/WaterBaker.h"

class NoWaterBaker final : public WaterBaker {
public:
    void submit(double, QSizeF, double, QObject*, Done) override {}
};
