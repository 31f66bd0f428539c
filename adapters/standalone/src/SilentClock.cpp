#include "Standalone/SilentClock.h"

#include <algorithm>
#include <chrono>

namespace {

using SteadyClock = std::chrono::steady_clock;

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

// Sleeps are cut into slices so that Stop never waits for a long block.
constexpr int64_t kLongestSleep = 20'000'000;
// Behind by more than this (a stopped process, a debugger): the clock
// starts afresh instead of running the missed blocks in a burst.
constexpr int64_t kLongestLag = 250'000'000;

} // namespace

SilentClock::~SilentClock()
{
    Stop();
}

void SilentClock::Start(double sampleRate, int frames, BlockFunction block, void* context)
{
    Stop();
    if (block == nullptr || frames <= 0 || !(sampleRate > 0.0))
        return;
    m_frames = frames;
    m_periodNanoseconds = std::max<int64_t>(1, static_cast<int64_t>(frames * 1e9 / sampleRate));
    m_block = block;
    m_context = context;
    m_blocks.store(0, std::memory_order_release);
    // Never 0, which means stopped.
    m_startNanoseconds.store(std::max<int64_t>(1, Now()), std::memory_order_release);
    m_running.store(true, std::memory_order_release);
    m_thread = std::thread(&SilentClock::Run, this);
}

void SilentClock::Stop()
{
    m_running.store(false, std::memory_order_release);
    if (m_thread.joinable())
        m_thread.join();
    m_startNanoseconds.store(0, std::memory_order_release);
}

double SilentClock::Time() const
{
    const int64_t start = m_startNanoseconds.load(std::memory_order_acquire);
    if (start == 0)
        return 0.0;
    return static_cast<double>(Now() - start) * 1e-9;
}

void SilentClock::Run()
{
    const int64_t start = m_startNanoseconds.load(std::memory_order_acquire);
    int64_t next = start;
    while (m_running.load(std::memory_order_acquire)) {
        m_block(m_context, m_frames, static_cast<double>(next - start) * 1e-9);
        m_blocks.fetch_add(1, std::memory_order_acq_rel);
        next += m_periodNanoseconds;
        int64_t now = Now();
        if (now - next > kLongestLag)
            next = now;
        while (now < next && m_running.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(next - now, kLongestSleep)));
            now = Now();
        }
    }
}
