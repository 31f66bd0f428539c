#include "VCtrl/CUILock.h"

#include "VCtrl/CTimerPassRunner.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace VCtrl {

namespace {

// A plain static with a constant initialiser and nothing to destroy: it
// needs no start-up, leaves nothing on the heap when the module is unloaded,
// and stays usable while the process exits with a library thread waiting.
std::recursive_mutex s_section;

std::atomic<int> s_waiting{0};
thread_local int tl_depth = 0;

} // namespace

void CUILock::Enter()
{
    if (!s_section.try_lock()) {
        s_waiting.fetch_add(1);
        s_section.lock();
        s_waiting.fetch_sub(1);
    }
    ++tl_depth;
}

bool CUILock::EnterUnless(const std::atomic<bool>& stop)
{
    if (!s_section.try_lock()) {
        s_waiting.fetch_add(1);
        // Seldom contended (the host's passes and the library thread's take
        // turns): a short poll here is cheaper than a signal on every release.
        bool entered = false;
        while (!stop.load() && !(entered = s_section.try_lock()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s_waiting.fetch_sub(1);
        if (!entered)
            return false;
    }
    ++tl_depth;
    return true;
}

void CUILock::Leave()
{
    if (tl_depth <= 0)
        return;
    if (tl_depth > 1 || CTimerPassRunner::IsLibraryThread()) {
        --tl_depth;
        s_section.unlock();
        return;
    }
    // The outermost hold: stopped library threads are joined once it is
    // released, since they may need the lock to see that they must stop.
    CTimerPassRunner::LibraryThread* stopped = CTimerPassRunner::TakeStoppedThreads();
    tl_depth = 0;
    s_section.unlock();
    CTimerPassRunner::Join(stopped);
}

bool CUILock::IsHeldByCurrentThread()
{
    return tl_depth > 0;
}

int CUILock::WaitingThreadCount()
{
    return s_waiting.load();
}

} // namespace VCtrl
