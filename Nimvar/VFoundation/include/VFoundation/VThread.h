#pragma once
// Thread start-up and control.

#include "VFoundation/VObject.h"

#include <atomic>
#include <cstdint>

template <class T>
class VObjectArrayTmpl;
class VString;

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
    // caller's), or null (logged) when the thread cannot be started. On
    // Windows the thread keeps the name and is entered in ms_threads, which
    // holds a reference until the thread unregisters; elsewhere the name is
    // not used and the thread is not entered.
    static VThread* StartThread(ThreadFunction fn, void* arg, const char* name);

    // Records the priority. On Windows a change to low, normal or high also
    // changes the thread's scheduling priority; elsewhere nothing else is done.
    bool SetPriority(ePriority priority);
    ePriority GetPriority() const { return m_priority; }
    // The name given to StartThread where the platform keeps it, else null.
    const VString* Name() const { return m_pName; }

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

    // The process-wide thread registry, made at class set-up. StartThread
    // and UnregisterThread change it under a lock of their own.
    static VObjectArrayTmpl<VThread>* ms_threads;

private:
    VThread();

    // Enters the thread in ms_threads (when it exists).
    static void ListThread(VThread* thread);

    // Platform part. The handle is the platform thread's identity. Start
    // runs fn(arg) on a new thread and records its handle (and, where the
    // platform keeps them, the name and the listing) before fn runs.
    bool PlatformStart(ThreadFunction fn, void* arg, const char* name, int* errorNumber);
    void PlatformSetPriority(ePriority priority);
    bool PlatformJoin();
    void PlatformFree();

    uint64_t m_threadHandle = 0;
    ePriority m_priority = eNormal;
    VString* m_pName = nullptr;
    // Set once joined (or released), so the handle is freed exactly once.
    std::atomic<bool> m_bHandleFreed{false};
};
