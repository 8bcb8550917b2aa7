/*
 * Derives progress from byte counts when usable, else from the reported fraction: 250 of 200 bytes
 * is 1.25 raw, 1 clamped.
 */
#include "core/system/FileProgressSnapshot.h"

double FileProgressSnapshot::rawProgress() const
{
    if (completedBytes && totalBytes && *totalBytes > 0)
        return static_cast<double>(*completedBytes) / static_cast<double>(*totalBytes);
    return fraction;
}

double FileProgressSnapshot::progress() const
{
    const double p = rawProgress();
    if (!(p >= 0)) // negative or not a number
        return 0;
    return p > 1 ? 1 : p;
}
