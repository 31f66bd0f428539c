/*
 * A lock made as a binary semaphore from a mutex, a counter and a condition variable, so that
 * taking it can time out. No owner is recorded: another thread may unlock it, and a holder that
 * tries to take it again waits like anyone else.
 */
#include "VFoundation/VLock.h"

#include <chrono>

V_DEFINE_CLASS(VLock, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VLock)

VLock::VLock() : VObject(TheClass()) {}

VLock::~VLock() = default;

bool VLock::TryLock(int ms)
{
    const bool taken = WaitOnSemaphore(ms);
    std::lock_guard<std::mutex> guard(m_semMutex);
    m_bLocked = taken;
    return taken;
}

void VLock::Unlock()
{
    {
        std::lock_guard<std::mutex> guard(m_semMutex);
        m_bLocked = false;
    }
    SignalSemaphore();
}

bool VLock::IsLocked() const
{
    std::lock_guard<std::mutex> guard(m_semMutex);
    return m_bLocked;
}

bool VLock::WaitOnSemaphore(int ms)
{
    std::unique_lock<std::mutex> guard(m_semMutex);
    const auto available = [this] { return m_semCount > 0; };
    // A negative time waits without limit, 0 only looks, and a positive one is the longest wait:
    // 20 gives up after 20 ms.
    if (ms < 0)
        m_semSignal.wait(guard, available);
    else if (ms == 0 ? !available()
                     : !m_semSignal.wait_for(guard, std::chrono::milliseconds(ms), available))
        return false;
    --m_semCount;
    return true;
}

void VLock::SignalSemaphore()
{
    {
        std::lock_guard<std::mutex> guard(m_semMutex);
        // The count never exceeds 1: a second Unlock leaves the lock available once.
        if (m_semCount >= 1)
            return;
        ++m_semCount;
    }
    m_semSignal.notify_one();
}
