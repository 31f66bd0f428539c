#include "VFoundation/VStopWatch.h"

V_DEFINE_CLASS(VStopWatch, VObject)

std::atomic<bool> VStopWatch::s_inited{false};
std::atomic<uint32_t> VStopWatch::s_timeBaseNumerator{1};
std::atomic<uint32_t> VStopWatch::s_timeBaseDenominator{1};

void VStopWatch::InitializeClass()
{
    if (s_inited.load())
        return;
    uint32_t numerator = 1;
    uint32_t denominator = 1;
    PlatformTimeBase(&numerator, &denominator);
    if (numerator == 0 || denominator == 0)
        numerator = denominator = 1;
    s_timeBaseNumerator.store(numerator);
    s_timeBaseDenominator.store(denominator);
    s_inited.store(true);
}

void VStopWatch::UninitializeClass() {}

VStopWatch::VStopWatch(bool start) : VObject(TheClass())
{
    if (start)
        StartTimer();
}

VStopWatch::~VStopWatch() = default;

void VStopWatch::StartTimer()
{
    PlatformTicks(&m_startTime);
    m_bRunning = true;
}

void VStopWatch::StopTimer()
{
    m_bRunning = false;
}

double VStopWatch::GetElapsedTime() const
{
    uint64_t now = 0;
    if (!PlatformTicks(&now))
        return 0.0;
    const uint64_t ticks = now - m_startTime;
    const uint64_t nanoseconds =
        ticks * s_timeBaseNumerator.load(std::memory_order_relaxed) / s_timeBaseDenominator.load(std::memory_order_relaxed);
    return static_cast<double>(nanoseconds) * 1e-9;
}

uint64_t VStopWatch::GetSeedTime()
{
    uint64_t now = 0;
    PlatformTicks(&now);
    return now;
}
