#include "VFoundation/VStopWatch.h"

#include <windows.h>

bool VStopWatch::PlatformTicks(uint64_t* ticks)
{
    LARGE_INTEGER now;
    if (!QueryPerformanceCounter(&now)) {
        *ticks = 0;
        return false;
    }
    *ticks = static_cast<uint64_t>(now.QuadPart);
    return true;
}

// 0 when the counter has no frequency: every elapsed time then reads 0.
double VStopWatch::PlatformSecondsPerTick()
{
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0.0;
    return 1.0 / static_cast<double>(frequency.QuadPart);
}
