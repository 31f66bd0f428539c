#pragma once
// The process-wide user-interface lock. Every pass of the GUI timer runs under
// it, and so do the timer's registrations and the host calls that touch
// user-interface state (the editor's entry points, the instrument's
// destruction). It is recursive on one thread.
//
// The outermost release on a thread other than the timer's library thread
// also joins library threads that have been told to stop: a stopped thread
// may be waiting for this very lock, so it is never joined while it is held.

#include <atomic>

namespace VCtrl {

class CUILock
{
public:
    static void Enter();
    // Enter, except that waiting ends (false, not entered) once the flag is
    // set: a thread told to stop must not wait for a lock that the thread
    // waiting for its end may hold.
    static bool EnterUnless(const std::atomic<bool>& stop);
    static void Leave();
    static bool IsHeldByCurrentThread();
    // How many threads are waiting to enter right now (for tests that need
    // a thread to be blocked on the lock).
    static int WaitingThreadCount();
};

class CUILockScope
{
public:
    CUILockScope() { CUILock::Enter(); }
    ~CUILockScope() { CUILock::Leave(); }
    CUILockScope(const CUILockScope&) = delete;
    CUILockScope& operator=(const CUILockScope&) = delete;
};

} // namespace VCtrl
