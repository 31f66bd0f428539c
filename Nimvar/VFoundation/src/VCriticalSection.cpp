/*
 * A recursive lock built from a mutex, a condition variable, an owner id and a depth count, plus a
 * scope holder that keeps its section retained while it refers to it. The mutex is held just long
 * enough to read or change the bookkeeping; the section counts as taken while depth is above zero.
 * A final leave clears the owner and wakes a waiter.
 */
#include "VFoundation/VCriticalSection.h"

#include <chrono>
#include <climits>

V_DEFINE_CLASS(VCriticalSection, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VCriticalSection)

std::atomic<void*> VCriticalSection::ms_forbiddenObjectCreationThreadID{nullptr};

VCriticalSection::VCriticalSection() : VObject(TheClass()) {}

VCriticalSection::~VCriticalSection() = default;

// ms < 0 waits without limit, 0 not at all.
bool VCriticalSection::Enter(int ms) const
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_critsectData.guard);
    // The owner's own re-entry just counts up, so three enters need three leaves before another
    // thread gets in.
    if (m_critsectData.depth > 0 && m_critsectData.owner == self) {
        ++m_critsectData.depth;
        return true;
    }
    const auto isFree = [this] { return m_critsectData.depth == 0; };
    // A time-out of 0 tests the predicate once without waiting. wait_for returns the predicate's
    // last value, so a section freed right at the time-out is still taken.
    if (ms < 0)
        m_critsectData.freed.wait(lock, isFree);
    else if (ms == 0 ? !isFree() : !m_critsectData.freed.wait_for(lock, std::chrono::milliseconds(ms), isFree))
        return false;
    m_critsectData.owner = self;
    m_critsectData.depth = 1;
    return true;
}

void VCriticalSection::EnterCriticalSection() const
{
    Enter(-1);
}

#if !defined(_WIN32)
// The Windows form polls instead: win32/VCriticalSectionWin32.cpp.
bool VCriticalSection::TryCriticalSection(int ms) const
{
    // The longest time-out stands for no limit.
    if (ms == INT_MAX)
        return Enter(-1);
    // A negative time-out means no waiting here, so it is raised to 0 before Enter would read it
    // as unlimited.
    return Enter(ms < 0 ? 0 : ms);
}
#endif

void VCriticalSection::LeaveCriticalSection() const
{
    {
        std::lock_guard<std::mutex> lock(m_critsectData.guard);
        // A leave by a thread that is not the owner, or one leave too many, changes nothing.
        if (m_critsectData.depth == 0 || m_critsectData.owner != std::this_thread::get_id())
            return;
        if (--m_critsectData.depth > 0)
            return;
        m_critsectData.owner = std::thread::id();
    }
    // The guard is already unlocked, so the woken thread need not block on it; one waiter is
    // enough because one thread can own the section.
    m_critsectData.freed.notify_one();
}

void VCriticalSection::SetForbiddenObjectCreationThreadID(void* threadID)
{
    ms_forbiddenObjectCreationThreadID.store(threadID);
}

void* VCriticalSection::GetForbiddenObjectCreationThreadID()
{
    return ms_forbiddenObjectCreationThreadID.load();
}

void VCriticalSectionScope::Clear()
{
    if (m_pSection != nullptr) {
        // Leaving must come before Release, which may drop the last reference.
        if (m_bEntered)
            m_pSection->LeaveCriticalSection();
        m_pSection->Release();
    }
    m_pSection = nullptr;
    m_bEntered = false;
}

void VCriticalSectionScope::SetAndEnter(VCriticalSection* section)
{
    Clear();
    m_pSection = section;
    if (section != nullptr) {
        section->Retain();
        section->EnterCriticalSection();
    }
    m_bEntered = true;
}

bool VCriticalSectionScope::SetAndTryToEnter(VCriticalSection* section, int ms)
{
    Clear();
    m_pSection = section;
    if (section == nullptr) {
        m_bEntered = true;
        return true;
    }
    section->Retain();
    // On a time-out the section stays retained with m_bEntered false, so Clear later releases it
    // without leaving it.
    m_bEntered = section->TryCriticalSection(ms);
    return m_bEntered;
}
