#include "VCtrl/CTimerPassRunner.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CUILock.h"

#include "application/CApplicationRunLoop.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VMethodGuard.h"
#include "VFoundation/VThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>

namespace VCtrl {

struct CTimerPassRunner::LibraryThread
{
    VThread* thread = nullptr;
    VApplication::IUIClock* clock = nullptr;
    std::atomic<bool> stop{false};
    LibraryThread* next = nullptr;
};

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::min();

// Under the UI lock. Null: the system clock.
VApplication::IUIClock* s_clock = nullptr;
// Set under the UI lock; taken by Stop under it, or by EndThreads without it.
std::atomic<CTimerPassRunner::LibraryThread*> s_running{nullptr};
// Told to stop, not yet taken for joining. A plain mutex with a constant
// initialiser and nothing to destroy: the module's unload clean-up takes it
// without the UI lock, which another thread may hold at exit.
std::mutex s_stoppedLock;
CTimerPassRunner::LibraryThread* s_stopped = nullptr;
// When the last pass of the process started, and when the host last called
// the idle entry.
int64_t s_lastPass = kNever;
int64_t s_lastHostIdle = kNever;
// The last pass was the library thread's, and its drawing callbacks have
// not run since.
bool s_drawingOwed = false;

std::atomic<int> s_threadCount{0};
std::atomic<int> s_runningThreadCount{0};
thread_local bool tl_isLibraryThread = false;

VApplication::IUIClock& Clock()
{
    return s_clock != nullptr ? *s_clock : VApplication::SystemUIClock();
}

} // namespace

bool CTimerPassRunner::Idle()
{
    if (tl_isLibraryThread)
        return false;
    CUILockScope lock;
    const int64_t now = Clock().Now();
    // Even a call that runs no pass shows the host is idling: the library
    // thread stands back, or it would take every period boundary first and
    // the host's calls would never find a pass due.
    s_lastHostIdle = now;
    CStaticTimer* timer = CStaticTimer::GetIfExists();
    if (timer == nullptr || CStaticTimer::IsPassRunning())
        return false;
    // A host whose calls come further apart than the hand-over delay always
    // finds the thread's latest pass within the period: without the rest of
    // that pass here, nothing would ever be drawn.
    const bool due = s_lastPass == kNever || now - s_lastPass >= kPassPeriod;
    if (!due && !s_drawingOwed)
        return false;
    if (due)
        s_lastPass = now;
    s_drawingOwed = false;
    try {
        V_GUARD_BEGIN
        if (due)
            timer->ProcessCallbackList();
        else
            timer->ProcessSkippedDrawingCallbacks();
        V_GUARD_END("CTimerPassRunner::Idle")
    } catch (...) {
        // Logged by the guard: a callback's failure ends neither the pass
        // runner nor the host's idle call.
    }
    // Dialogs asked for during this pass, or on the library thread since
    // the last one, open now that it is over.
    CDialogRunner::RunWaiting();
    return true;
}

int64_t CTimerPassRunner::RunLoopIdle()
{
    CUILockScope lock;
    Idle();
    // Inside a pass (a modal loop in a callback) no pass can run before it
    // ends: no point asking sooner.
    if (CStaticTimer::GetIfExists() == nullptr || CStaticTimer::IsPassRunning() || s_lastPass == kNever)
        return kPassPeriod;
    return std::max<int64_t>(0, s_lastPass + kPassPeriod - Clock().Now());
}

bool CTimerPassRunner::SetClock(VApplication::IUIClock* clock)
{
    CUILockScope lock;
    if (s_threadCount.load() != 0)
        return false;
    s_clock = clock;
    // Times read from another clock mean nothing on this one.
    s_lastPass = kNever;
    s_lastHostIdle = kNever;
    s_drawingOwed = false;
    return true;
}

bool CTimerPassRunner::IsLibraryThread()
{
    return tl_isLibraryThread;
}

int CTimerPassRunner::ThreadCount()
{
    return s_threadCount.load();
}

int CTimerPassRunner::RunningThreadCount()
{
    return s_runningThreadCount.load();
}

void CTimerPassRunner::Start()
{
    if (s_running.load() != nullptr)
        return;
    LibraryThread* context = new LibraryThread();
    context->clock = &Clock();
    // The host has five periods to show it is idling before the thread
    // takes over.
    s_lastHostIdle = Clock().Now();
    s_threadCount.fetch_add(1);
    s_runningThreadCount.fetch_add(1);
    context->thread = VThread::StartThread(&CTimerPassRunner::ThreadMain, context, "GUI timer");
    if (context->thread == nullptr) {
        // The host's idle calls still run the passes.
        s_threadCount.fetch_sub(1);
        s_runningThreadCount.fetch_sub(1);
        delete context;
        return;
    }
    s_running.store(context);
    // A host that installed an idle handler of its own calls the idle entry itself.
    if (VApplication::CApplicationRunLoop::GetIdleHandler() == nullptr)
        VApplication::CApplicationRunLoop::SetIdleHandler(&CTimerPassRunner::RunLoopIdle);
}

void CTimerPassRunner::Stop()
{
    if (VApplication::CApplicationRunLoop::GetIdleHandler() == &CTimerPassRunner::RunLoopIdle)
        VApplication::CApplicationRunLoop::SetIdleHandler(nullptr);
    StopRunningThread();
}

void CTimerPassRunner::StopRunningThread()
{
    LibraryThread* context = s_running.exchange(nullptr);
    if (context == nullptr)
        return;
    context->stop.store(true);
    context->clock->Wake();
    std::lock_guard<std::mutex> lock(s_stoppedLock);
    context->next = s_stopped;
    s_stopped = context;
}

CTimerPassRunner::LibraryThread* CTimerPassRunner::TakeStoppedThreads()
{
    std::lock_guard<std::mutex> lock(s_stoppedLock);
    LibraryThread* stopped = s_stopped;
    s_stopped = nullptr;
    return stopped;
}

void CTimerPassRunner::EndThreads()
{
    // A pass that ends the process cannot wait for its own thread.
    if (tl_isLibraryThread)
        return;
    StopRunningThread();
    Join(TakeStoppedThreads());
    // One taken by another thread's release of the UI lock is joined there,
    // at once: the thread no longer waits for the lock once told to stop.
    while (s_threadCount.load() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        StopRunningThread();
        Join(TakeStoppedThreads());
    }
}

void CTimerPassRunner::Join(LibraryThread* stopped)
{
    while (stopped != nullptr) {
        LibraryThread* next = stopped->next;
        if (!stopped->thread->Join())
            VLog::Trace("CTimerPassRunner: the GUI timer's thread could not be joined\n");
        stopped->thread->Release();
        delete stopped;
        s_threadCount.fetch_sub(1);
        stopped = next;
    }
}

int64_t CTimerPassRunner::NextDue()
{
    const int64_t afterPass = s_lastPass == kNever ? kNever : s_lastPass + kPassPeriod;
    const int64_t afterHost = s_lastHostIdle == kNever ? kNever : s_lastHostIdle + kHandOverDelay;
    return std::max(afterPass, afterHost);
}

// One turn of the thread, under the UI lock: a non-drawing pass when one is
// due; answers when the next one is.
int64_t CTimerPassRunner::ThreadTurn(LibraryThread& thread)
{
    const int64_t now = thread.clock->Now();
    int64_t due = NextDue();
    if (now < due)
        return due;
    CStaticTimer* timer = CStaticTimer::GetIfExists();
    if (timer != nullptr && !CStaticTimer::IsPassRunning()) {
        s_lastPass = now;
        s_drawingOwed = true;
        V_GUARD_BEGIN
        timer->ProcessNonDrawingCallbackList();
        V_GUARD_END("CTimerPassRunner::ThreadTurn")
    }
    due = NextDue();
    return due > now ? due : now + kPassPeriod;
}

void* CTimerPassRunner::ThreadMain(void* argument)
{
    LibraryThread& thread = *static_cast<LibraryThread*>(argument);
    tl_isLibraryThread = true;
    while (!thread.stop.load()) {
        int64_t due = 0;
        try {
            // Told to stop while waiting: the thread that stops it may hold
            // the lock (a host's exit, the module's unload) and wait for it.
            if (!CUILock::EnterUnless(thread.stop))
                break;
            struct Leaving
            {
                ~Leaving() { CUILock::Leave(); }
            } leaving;
            if (thread.stop.load())
                break;
            due = ThreadTurn(thread);
        } catch (...) {
            // Logged by the guard; the host must not lose its process to a
            // callback's failure on our thread.
            due = thread.clock->Now() + kPassPeriod;
        }
        thread.clock->SleepUntil(due, thread.stop);
    }
    s_runningThreadCount.fetch_sub(1);
    return nullptr;
}

} // namespace VCtrl
