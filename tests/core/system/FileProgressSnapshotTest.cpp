/*
 * Checks how a snapshot turns byte counts and a fraction into one progress value: a positive total
 * decides first, the fraction stands in when there is none, and the result is held between 0 and
 * 1.
 */
#include "core/system/FileProgressSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FileProgressSnapshotTest, ProgressPrefersBytesAndClamps)
{
    struct Case {
        const char* name;
        FileProgressSnapshot snapshot;
        double progress;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"bytes", {.completedBytes = 1, .totalBytes = 4, .fraction = 0.9}, 0.25},
        {"no total", {.completedBytes = 1, .fraction = 0.9}, 0.9},
        {"total of zero", {.completedBytes = 1, .totalBytes = 0, .fraction = 0.9}, 0.9},
        {"negative total", {.completedBytes = 1, .totalBytes = -5, .fraction = 0.9}, 0.9},
        {"more done than total", {.completedBytes = 5, .totalBytes = 4}, 1.0},
        {"negative fraction", {.fraction = -0.1}, 0.0},
        {"not a number", {.fraction = std::nan("")}, 0.0},
        {"infinite", {.fraction = inf}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact, which 1 / 4 allows because 0.25 has an exact double.
        EXPECT_EQ(c.snapshot.progress(), c.progress);
    }
}
