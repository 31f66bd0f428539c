#include "VCtrl/CUILock.h"

#include "VCtrl/CTimerPassRunner.h"

#include "VFoundation/VCriticalSection.h"

#include <atomic>

namespace VCtrl {

namespace {

// Made on first use and never destroyed: a library thread may still be
// waiting for it while the process exits.
VCriticalSection& Section()
{
    static VCriticalSection* const section = new VCriticalSection();
    return *section;
}

std::atomic<int> s_waiting{0};
thread_local int tl_depth = 0;

} // namespace

void CUILock::Enter()
{
    VCriticalSection& section = Section();
    if (!section.TryCriticalSection(0)) {
        s_waiting.fetch_add(1);
        section.EnterCriticalSection();
        s_waiting.fetch_sub(1);
    }
    ++tl_depth;
}

void CUILock::Leave()
{
    if (tl_depth <= 0)
        return;
    if (tl_depth > 1 || CTimerPassRunner::IsLibraryThread()) {
        --tl_depth;
        Section().LeaveCriticalSection();
        return;
    }
    // The outermost hold: stopped library threads are joined once it is
    // released, since they may need the lock to see that they must stop.
    CTimerPassRunner::LibraryThread* stopped = CTimerPassRunner::TakeStoppedThreads();
    tl_depth = 0;
    Section().LeaveCriticalSection();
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
