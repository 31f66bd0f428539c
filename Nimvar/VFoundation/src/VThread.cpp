#include "VFoundation/VThread.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VString.h"

#include <cerrno>
#include <mutex>

V_DEFINE_CLASS(VThread, VObject)

VObjectArrayTmpl<VThread>* VThread::ms_threads = nullptr;

namespace {

// Guards the ms_threads pointer and its changes by starting and ending threads.
// Constant-initialised, so it is there before any static constructor runs,
// and held by the module itself, so unloading the module frees it.
std::mutex s_threadListLock;

std::mutex& ThreadListLock()
{
    return s_threadListLock;
}

} // namespace

void VThread::InitializeClass()
{
    std::lock_guard<std::mutex> guard(ThreadListLock());
    if (ms_threads == nullptr)
        ms_threads = VObjectArrayTmpl<VThread>::NewTyped();
}

void VThread::UninitializeClass()
{
    VObjectArrayTmpl<VThread>* threads = nullptr;
    {
        std::lock_guard<std::mutex> guard(ThreadListLock());
        threads = ms_threads;
        ms_threads = nullptr;
    }
    if (threads != nullptr)
        threads->Release();
}

VThread::VThread() : VObject(TheClass()) {}

VThread::~VThread()
{
    PlatformFree();
    if (m_pName != nullptr)
        m_pName->Release();
    m_pName = nullptr;
}

VThread* VThread::StartThread(ThreadFunction fn, void* arg, const char* name)
{
    int errorNumber = EINVAL;
    VThread* thread = fn != nullptr ? new VThread() : nullptr;
    if (thread == nullptr || !thread->PlatformStart(fn, arg, name, &errorNumber)) {
        VLog::Trace("Error starting thread: %i\n", errorNumber);
        if (thread != nullptr) {
            thread->m_bHandleFreed = true;
            thread->Release();
        }
        return nullptr;
    }
    return thread;
}

void VThread::ListThread(VThread* thread)
{
    std::lock_guard<std::mutex> guard(ThreadListLock());
    if (ms_threads != nullptr)
        ms_threads->AddObject(thread);
}

bool VThread::SetPriority(ePriority priority)
{
    if (priority == m_priority)
        return true;
    m_priority = priority;
    PlatformSetPriority(priority);
    return true;
}

void VThread::UnregisterThread()
{
    // The list's reference may be the last: the object can end here.
    std::lock_guard<std::mutex> guard(ThreadListLock());
    if (ms_threads != nullptr)
        ms_threads->RemoveObject(this);
}

bool VThread::Join()
{
    return PlatformJoin();
}
