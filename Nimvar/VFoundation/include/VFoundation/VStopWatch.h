#pragma once
// A stop watch on the platform's monotonic high-resolution counter.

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
    // Seconds since the last start; 0 before the first start and when the
    // clock cannot be read.
    double GetElapsedTime() const;

    // The current raw tick count, a seed for random generators.
    static uint64_t GetSeedTime();

private:
    // Platform part: the tick counter (false when it cannot be read) and the
    // length of one tick in seconds (0 when unknown).
    static bool PlatformTicks(uint64_t* ticks);
    static double PlatformSecondsPerTick();

    uint64_t m_startTime = 0;
    bool m_bRunning = false;
    bool m_bStarted = false;

    static std::atomic<bool> s_inited;
    // Seconds per tick, set once by the class set-up.
    static std::atomic<double> s_freq_inv;
};
