#pragma once
// The application's event loop, run by the standalone host on its main
// (user-interface) thread.
//
// Each turn calls the idle handler (the GUI timer installs its idle entry
// here while it has clients), then waits for window-system events until the
// idle handler wants to run again, dispatching whatever arrives. The window
// system reaches the loop through an event source: the X11 back end installs
// one once its display connection is open. With no source installed the loop
// dispatches nothing and only waits on the clock.

#include "application/VUIClock.h"

#include <cstdint>

namespace VApplication {

// Where the loop's events come from (for example an X11 display connection).
class IRunLoopEventSource
{
public:
    virtual ~IRunLoopEventSource() = default;
    // Waits at most timeout microseconds (0: not at all) for events or a
    // Wake, then dispatches every event that is pending.
    virtual void WaitAndDispatch(int64_t timeout) = 0;
    // Any thread: makes a WaitAndDispatch in progress return soon.
    virtual void Wake() = 0;
    // What the loop calls each turn; untilEnd: a turn of RunEventLoop, else
    // of a period. True when the window system itself asked the loop to end
    // (Windows' quit message): RunEventLoop then ends with quitCode, a period
    // ends at once and the request stays for the loop that runs next. By
    // default WaitAndDispatch, never an end.
    virtual bool WaitAndDispatchTurn(int64_t timeout, bool untilEnd, int& quitCode)
    {
        (void)untilEnd;
        (void)quitCode;
        WaitAndDispatch(timeout);
        return false;
    }
};

class CApplicationRunLoop
{
public:
    // One idle turn; answers the microseconds after which it wants to run
    // again (negative: no wish).
    typedef int64_t (*IdleHandler)();

    // The longest wait between two idle calls.
    static constexpr int64_t kLongestWait = 40000;

    // Runs turns until EndEventLoop (answering 0) or the window system's own
    // end (answering its code). An end asked for before the loop runs ends it
    // before its first turn; every end is used up by one return.
    static int RunEventLoop();
    // Runs turns for that many seconds of the loop's clock, then returns.
    // Asking for the end meanwhile does not shorten it: the end waits for
    // RunEventLoop. The window system's own end ends it at once and stays
    // for the loop that runs next.
    static void RunEventLoopForPeriod(double seconds);
    // Asks RunEventLoop to return after its current turn. Any thread.
    static void EndEventLoop();

    // Seams. None is owned; each must outlive its installation.
    static void SetEventSource(IRunLoopEventSource* source);
    static void SetIdleHandler(IdleHandler handler);
    static IdleHandler GetIdleHandler();
    // Null restores the system clock.
    static void SetClock(IUIClock* clock);

#ifdef _WIN32
    // Windows: the source the loop uses while no other is installed, the
    // calling thread's message queue. A turn of RunEventLoop hands a message
    // that the accelerator table translates for the accelerator window to
    // that window as its command (only when both are set); every other
    // message, and every message of a period, is translated and dispatched.
    static IRunLoopEventSource& MessageQueueEventSource();
    // The accelerator pair (HWND, HACCEL; not owned; null by default). The
    // standalone host sets it while its main window and menus exist.
    static void SetAcceleratorWindow(void* window);
    static void SetAcceleratorTable(void* table);
    static void* GetAcceleratorTable();
#endif

private:
    static int RunTurns(bool untilEnd, int64_t deadline);
};

} // namespace VApplication
