#pragma once
// A non-recursive gate: one holder at a time, and any thread may open it again.

#include "VFoundation/VObject.h"

#include <condition_variable>
#include <mutex>

class VLock : public VObject
{
    V_DECLARE_CLASS(VLock)
public:
    VLock();
    ~VLock() override;
    static VLock* New() { return new VLock(); }

    // Takes the lock: ms -1 waits without limit, 0 does not wait, otherwise
    // waits at most ms milliseconds. True when taken.
    bool TryLock(int ms);
    // Opens the lock; any thread may call it. Opening an open lock leaves it
    // available once.
    void Unlock();
    // The outcome of the last TryLock, cleared by Unlock.
    bool IsLocked() const;

private:
    // A semaphore with a maximum count of 1.
    bool WaitOnSemaphore(int ms);
    void SignalSemaphore();

    bool m_bLocked = false;
    mutable std::mutex m_semMutex;
    std::condition_variable m_semSignal;
    int m_semCount = 1;
};
