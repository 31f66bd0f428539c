#pragma once
// What drives the GUI timer's passes on Linux, in place of a run-loop timer.
//
// - The idle entry (Idle) is called on the host's GUI thread: by the
//   editor's idle call and by the standalone event loop. It runs a full pass
//   when kPassPeriod or more have passed by the clock since the last pass of
//   the process, and otherwise returns at once, so several instruments
//   calling it give one pass per period.
// - A library thread, started with the first registered callback, runs a
//   non-drawing pass every kPassPeriod once the host has made no idle call
//   for kHandOverDelay. Any idle call from the host takes the passes back at
//   once: the next full pass still waits for the period, but the first call
//   after a thread's pass runs that pass's drawing callbacks, so a host
//   whose calls come further apart than the delay still gets them at every
//   call. The thread never calls the host.
// - When the timer loses its last callback the thread is told to stop; it is
//   joined by the next outermost release of the UI lock on another thread
//   (CUILock), never under the lock and never by itself. A module's unload
//   clean-up ends the thread whatever callbacks remain (EndThreads).
//
// While the timer has callbacks, the idle entry is also the idle handler of
// the application event loop (CApplicationRunLoop).
//
// Windows has no pass runner: a thread timer drives the passes. There only
// the statics portable code calls exist: no thread is ever a library
// thread, and EndThreads kills the thread timer.

#include "application/VUIClock.h"

#include <cstdint>

namespace VCtrl {

class CTimerPassRunner
{
public:
    static constexpr int64_t kPassPeriod = 40000;      // microseconds
    static constexpr int64_t kHandOverDelay = 200000;  // five periods

    // The idle entry; true when it ran a pass, or the drawing rest of the
    // thread's last one. Made on the library thread
    // (from inside one of its passes) it does nothing.
    static bool Idle();
    // The event loop's idle handler: Idle, then the microseconds until the
    // next pass is due.
    static int64_t RunLoopIdle();

    // Tests give the runner a clock they advance. Null restores the system
    // clock. Refused (false) while a library thread exists.
    static bool SetClock(VApplication::IUIClock* clock);

    // Stops the library thread and joins every library thread not yet
    // joined, before a module's code and statics go (its unload clean-up,
    // also at exit). Needs no UI lock (another thread may hold it at exit);
    // does nothing on the library thread itself.
    static void EndThreads();

    static bool IsLibraryThread();
    // Library threads started and not yet joined.
    static int ThreadCount();
    // Library threads whose loop has not yet ended.
    static int RunningThreadCount();

    // One library thread's record (opaque).
    struct LibraryThread;

private:
    friend class CStaticTimer;
    friend class CUILock;

    // Under the UI lock.
    static void Start();
    static void Stop();
    static void StopRunningThread();
    static int64_t NextDue();
    // Called by the outermost release of the UI lock, before and after it.
    static LibraryThread* TakeStoppedThreads();
    static void Join(LibraryThread* stopped);
    static void* ThreadMain(void* context);
    static int64_t ThreadTurn(LibraryThread& thread);
};

} // namespace VCtrl
