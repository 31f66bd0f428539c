#pragma once
// A stop watch on the monotonic clock.

#include "VFoundation/VObject.h"

#include <atomic>
#include <cstdint>

class VStopWatch : public VObject
{
    V_DECLARE_CLASS(VStopWatch)
public:
    explicit VStopWatch(bool start = true);
    ~VStopWatch() override;
    static VStopWatch* New() { return new VStopWatch(true); }

    void StartTimer();
    // Clears the running flag only: the elapsed time still counts from the start.
    void StopTimer();
    bool IsRunning() const { return m_bRunning; }
    // Seconds since the last start; 0 when the clock cannot be read.
    double GetElapsedTime() const;

    // The current raw tick count, a seed for random generators.
    static uint64_t GetSeedTime();

private:
    // Platform part: the tick counter (false when it cannot be read) and its
    // ratio to nanoseconds.
    static bool PlatformTicks(uint64_t* ticks);
    static void PlatformTimeBase(uint32_t* numerator, uint32_t* denominator);

    uint64_t m_startTime = 0;
    bool m_bRunning = false;

    static std::atomic<bool> s_inited;
    static std::atomic<uint32_t> s_timeBaseNumerator;
    static std::atomic<uint32_t> s_timeBaseDenominator;
};
