#pragma once
// Thread start-up and control.

#include "VFoundation/VObject.h"

#include <atomic>
#include <cstdint>

template <class T>
class VObjectArrayTmpl;

class VThread : public VObject
{
    V_DECLARE_CLASS(VThread)
public:
    enum ePriority { eLow = 0, eNormal = 1, eHigh = 2 };

    typedef void* (*ThreadFunction)(void*);

    ~VThread() override;
    // Threads are made only by StartThread.
    static VThread* New() { return nullptr; }

    // Runs fn(arg) on a new thread. Returns a new VThread (count 1, the
    // caller's), or null (logged) when the thread cannot be started. The name
    // is not used and the thread is not entered in ms_threads.
    static VThread* StartThread(ThreadFunction fn, void* arg, const char* name);

    // Records the priority; no scheduling change is made.
    bool SetPriority(ePriority priority);
    ePriority GetPriority() const { return m_priority; }

    // Removes this thread from ms_threads (when it exists).
    void UnregisterThread();

    // Waits for the thread's end. False when already joined or when called
    // on the thread itself.
    bool Join();

    static void Sleep(int ms);
    // The calling thread's identity (the value the forbidden-thread marks use).
    static void* GetCurrentThreadID();
    // Ends the calling thread; does not return.
    [[noreturn]] static void EndThread();

    // The process-wide thread registry, made at class set-up.
    static VObjectArrayTmpl<VThread>* ms_threads;

private:
    VThread();

    // Platform part. The handle is the platform thread's identity.
    static bool PlatformCreate(ThreadFunction fn, void* arg, uint64_t* handle, int* errorNumber);
    bool PlatformJoin();
    void PlatformFree();

    uint64_t m_threadHandle = 0;
    ePriority m_priority = eNormal;
    // Set once joined (or released), so the handle is freed exactly once.
    std::atomic<bool> m_bHandleFreed{false};
};
