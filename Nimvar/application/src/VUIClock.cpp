#include "application/VUIClock.h"

#include "VFoundation/VLibraryStatic.h"
#include "VFoundation/VStopWatch.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace VApplication {

namespace {

// Where a released clock stopped: its successor goes on from there, so that
// times kept across a library shut-down (last pass, last idle) stay behind.
int64_t s_releasedAt = 0;

class SystemClock final : public IUIClock
{
public:
    int64_t Now() override { return m_start + std::llround(m_watch.GetElapsedTime() * 1e6); }

    void SleepUntil(int64_t deadline, const std::atomic<bool>& interrupt) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (interrupt.load())
                return;
            const int64_t now = Now();
            if (now >= deadline)
                return;
            m_wake.wait_for(lock, std::chrono::microseconds(deadline - now));
        }
    }

    void Wake() override
    {
        // Taken so that a sleeper between its flag check and its wait cannot
        // miss the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_all();
    }

private:
    const int64_t m_start = s_releasedAt;
    VStopWatch m_watch{true};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// Left alive at exit (a library thread may still be sleeping on it); freed
// by the library's last shut-down, when no such thread is left.
VLibraryStatic<SystemClock> s_systemClock;

} // namespace

IUIClock& SystemUIClock()
{
    return s_systemClock.Get();
}

void ReleaseSystemUIClock()
{
    if (SystemClock* clock = s_systemClock.GetIfMade())
        s_releasedAt = clock->Now();
    s_systemClock.Release();
}

} // namespace VApplication
