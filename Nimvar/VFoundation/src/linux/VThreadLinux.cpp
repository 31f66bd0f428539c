#include "VFoundation/VThread.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <time.h>

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "a thread handle must fit in 64 bits");

namespace {

pthread_t HandleToThread(uint64_t handle)
{
    pthread_t thread;
    std::memcpy(&thread, &handle, sizeof(thread));
    return thread;
}

} // namespace

// The name is not kept and the thread is not listed.
bool VThread::PlatformStart(ThreadFunction fn, void* arg, const char* /*name*/, int* errorNumber)
{
    pthread_t thread;
    const int result = pthread_create(&thread, nullptr, fn, arg);
    *errorNumber = result;
    if (result != 0)
        return false;
    m_threadHandle = 0;
    std::memcpy(&m_threadHandle, &thread, sizeof(thread));
    return true;
}

// The priority is only recorded.
void VThread::PlatformSetPriority(ePriority /*priority*/) {}

bool VThread::PlatformJoin()
{
    const pthread_t thread = HandleToThread(m_threadHandle);
    if (pthread_equal(thread, pthread_self()))
        return false;
    if (m_bHandleFreed.exchange(true))
        return false;
    return pthread_join(thread, nullptr) == 0;
}

void VThread::PlatformFree()
{
    // A thread nobody joined frees its resources itself when it ends.
    if (!m_bHandleFreed.exchange(true))
        pthread_detach(HandleToThread(m_threadHandle));
}

void VThread::Sleep(int ms)
{
    if (ms <= 0)
        return;
    struct timespec wait;
    wait.tv_sec = ms / 1000;
    wait.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // Sleep the whole time even when a signal interrupts.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

void* VThread::GetCurrentThreadID()
{
    return reinterpret_cast<void*>(pthread_self());
}

void VThread::EndThread()
{
    pthread_exit(nullptr);
}
