// Threads start through the C runtime's _beginthreadex, which (unlike
// _beginthread) leaves the handle to us: Join can wait on it, and it is
// closed after the join or, for a thread nobody joins, with the object.

#include "VFoundation/VString.h"
#include "VFoundation/VThread.h"

#include <process.h>
#include <windows.h>

namespace {

struct ThreadStartRecord
{
    VThread::ThreadFunction fn;
    void* arg;
};

unsigned __stdcall RunStartedThread(void* record)
{
    const ThreadStartRecord start = *static_cast<ThreadStartRecord*>(record);
    delete static_cast<ThreadStartRecord*>(record);
    start.fn(start.arg);
    return 0;
}

HANDLE ThreadHandle(uint64_t handle)
{
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle));
}

} // namespace

// The thread starts suspended and runs only once it is named and listed, so
// that it can unregister itself at once.
bool VThread::PlatformStart(ThreadFunction fn, void* arg, const char* name, int* errorNumber)
{
    ThreadStartRecord* record = new ThreadStartRecord{fn, arg};
    unsigned threadID = 0;
    const uintptr_t handle = _beginthreadex(nullptr, 0, &RunStartedThread, record, CREATE_SUSPENDED, &threadID);
    if (handle == 0) {
        delete record;
        *errorNumber = -1;
        return false;
    }
    m_threadHandle = handle;
    m_pName = new VString();
    *m_pName = name != nullptr ? name : "";
    ListThread(this);
    ResumeThread(ThreadHandle(m_threadHandle));
    return true;
}

void VThread::PlatformSetPriority(ePriority priority)
{
    int platformPriority = 0;
    switch (priority) {
    case eLow: platformPriority = THREAD_PRIORITY_BELOW_NORMAL; break;
    case eNormal: platformPriority = THREAD_PRIORITY_NORMAL; break;
    case eHigh: platformPriority = THREAD_PRIORITY_ABOVE_NORMAL; break;
    default: return;
    }
    if (!m_bHandleFreed.load())
        SetThreadPriority(ThreadHandle(m_threadHandle), platformPriority);
}

bool VThread::PlatformJoin()
{
    if (m_bHandleFreed.load())
        return false;
    const HANDLE thread = ThreadHandle(m_threadHandle);
    if (GetThreadId(thread) == GetCurrentThreadId())
        return false;
    if (m_bHandleFreed.exchange(true))
        return false;
    const bool ended = WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

void VThread::PlatformFree()
{
    // A thread nobody joined runs on; only our handle to it goes.
    if (!m_bHandleFreed.exchange(true))
        CloseHandle(ThreadHandle(m_threadHandle));
}

void VThread::Sleep(int ms)
{
    ::Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

void* VThread::GetCurrentThreadID()
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(GetCurrentThreadId()));
}

void VThread::EndThread()
{
    _endthreadex(0);
}
