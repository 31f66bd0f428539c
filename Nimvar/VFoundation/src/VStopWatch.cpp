/*
 * Measures seconds from a platform tick counter. InitializeClass must run first: until it stores
 * the seconds per tick, the factor is 0.0 and so is any elapsed time.
 */
#include "VFoundation/VStopWatch.h"

V_DEFINE_CLASS(VStopWatch, VObject)

std::atomic<bool> VStopWatch::s_inited{false};
std::atomic<double> VStopWatch::s_freq_inv{0.0};

void VStopWatch::InitializeClass()
{
    if (s_inited.load())
        return;
    // Stored before the flag, so a thread that sees s_inited set also finds the factor.
    s_freq_inv.store(PlatformSecondsPerTick());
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
    m_bStarted = true;
}

void VStopWatch::StopTimer()
{
    m_bRunning = false;
}

double VStopWatch::GetElapsedTime() const
{
    uint64_t now = 0;
    // Never started, or no tick reading: zero elapsed.
    if (!m_bStarted || !PlatformTicks(&now))
        return 0.0;
    // Unsigned, so a counter that wrapped since the start still counts on.
    const uint64_t ticks = now - m_startTime;
    return static_cast<double>(ticks) * s_freq_inv.load(std::memory_order_relaxed);
}

uint64_t VStopWatch::GetSeedTime()
{
    uint64_t now = 0;
    PlatformTicks(&now);
    return now;
}
