#include "VFoundation/VStopWatch.h"

#include <time.h>

// The monotonic clock counts nanoseconds: one tick is one nanosecond.
bool VStopWatch::PlatformTicks(uint64_t* ticks)
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        *ticks = 0;
        return false;
    }
    *ticks = static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
    return true;
}

double VStopWatch::PlatformSecondsPerTick()
{
    return 1e-9;
}
