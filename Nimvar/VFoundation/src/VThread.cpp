#include "VFoundation/VThread.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VObjectArray.h"

#include <cerrno>

V_DEFINE_CLASS(VThread, VObject)

VObjectArrayTmpl<VThread>* VThread::ms_threads = nullptr;

void VThread::InitializeClass()
{
    if (ms_threads == nullptr)
        ms_threads = VObjectArrayTmpl<VThread>::NewTyped();
}

void VThread::UninitializeClass()
{
    VObjectArrayTmpl<VThread>* threads = ms_threads;
    ms_threads = nullptr;
    if (threads != nullptr)
        threads->Release();
}

VThread::VThread() : VObject(TheClass()) {}

VThread::~VThread()
{
    PlatformFree();
}

VThread* VThread::StartThread(ThreadFunction fn, void* arg, const char* /*name*/)
{
    uint64_t handle = 0;
    int errorNumber = EINVAL;
    if (fn == nullptr || !PlatformCreate(fn, arg, &handle, &errorNumber)) {
        VLog::Trace("Error starting thread: %i\n", errorNumber);
        return nullptr;
    }
    VThread* thread = new VThread();
    thread->m_threadHandle = handle;
    return thread;
}

bool VThread::SetPriority(ePriority priority)
{
    if (priority != m_priority)
        m_priority = priority;
    return true;
}

void VThread::UnregisterThread()
{
    if (ms_threads != nullptr)
        ms_threads->RemoveObject(this);
}

bool VThread::Join()
{
    return PlatformJoin();
}
