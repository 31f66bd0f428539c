/*
 * Runs one turn of work on the X11 connection: dispatch pending events, run the timer pass, paint
 * the windows, flush. Idle does the whole turn, while the event source handed to the run loop
 * first waits for the connection or a wake-up and leaves out the timer pass. Both take the UI lock
 * and turn back when a stage is running, manual mode is on or a timer pass is under way, so one
 * stage does not start inside another. Acquiring the connection sets its access check and installs
 * the source, which a close hook takes out again.
 */
#include "VCtrl/linux/CX11Stage.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"

#include "application/CApplicationRunLoop.h"
#include "application/VXConnection.h"

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace VCtrl {

namespace {

// Under the UI lock.
bool s_stageRunning = false;
bool s_manualMode = false;
int s_paintDepth = 0;

// A failing control must not take the host's process with it: the step is
// logged and the pass goes on.
template <class Step>
void RunStep(const char* name, Step step)
{
    try {
        step();
    } catch (const VException&) {
        VLog::Trace("CX11Stage: %s failed\n", name);
    } catch (...) {
        VLog::Trace("CX11Stage: %s failed\n", name);
    }
}

class StageScope
{
public:
    StageScope() { s_stageRunning = true; }
    ~StageScope() { s_stageRunning = false; }
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;
};

// The application event loop's source of X11 events while the connection is
// open: it waits on the connection (and on a pipe that Wake writes to), then
// dispatches and paints as the stage does; the loop's idle handler runs the
// timer pass.
class RunLoopSource : public VApplication::IRunLoopEventSource
{
public:
    RunLoopSource()
    {
        if (::pipe(m_wake) == 0) {
            ::fcntl(m_wake[0], F_SETFL, O_NONBLOCK);
            ::fcntl(m_wake[1], F_SETFL, O_NONBLOCK);
        } else {
            m_wake[0] = m_wake[1] = -1;
        }
    }

    void WaitAndDispatch(int64_t timeout) override
    {
        if (CTimerPassRunner::IsLibraryThread())
            return;
        // Events that Xlib has already read into its own queue do not show on the descriptor, so
        // polling with some queued could sleep while work is at hand. The lock covers just this
        // look, leaving other threads free to take it during the wait.
        bool queued = false;
        {
            CUILockScope lock;
            queued = CX11Stage::MayUseConnection() && VApplication::VXConnection::PendingEvents() > 0;
        }
        if (!queued && timeout > 0) {
            pollfd descriptors[2] = {{VApplication::VXConnection::FileDescriptor(), POLLIN, 0},
                                     {m_wake[0], POLLIN, 0}};
            // Rounded up to whole milliseconds: 1 waits 1 rather than 0, and 1500 waits 2. The cap
            // is 1000.
            const int milliseconds = static_cast<int>(std::min<int64_t>((timeout + 999) / 1000, 1000));
            ::poll(descriptors, 2, milliseconds);
        }
        char drained[64];
        // Bytes left in the pipe would make the next poll return at once; the non-blocking end
        // lets the loop stop when it is empty.
        while (m_wake[0] >= 0 && ::read(m_wake[0], drained, sizeof drained) > 0) {
        }
        CUILockScope lock;
        if (s_stageRunning || s_manualMode || CStaticTimer::IsPassRunning())
            return;
        // Declared after the lock, so it is destroyed first and the flag drops while the lock is
        // still held.
        StageScope stage;
        RunStep("event dispatch", [] { CX11Stage::DispatchEvents(); });
        RunStep("painting", [] { CX11Stage::PaintWindows(); });
        CX11Stage::Flush();
    }

    void Wake() override
    {
        if (m_wake[1] >= 0) {
            const char byte = 1;
            (void)!::write(m_wake[1], &byte, 1);
        }
    }

private:
    int m_wake[2];
};

// Never destroyed: another thread may wake it while the process ends.
RunLoopSource& TheRunLoopSource()
{
    static RunLoopSource* const source = new RunLoopSource();
    return *source;
}

bool s_sourceInstalled = false;

void RemoveRunLoopSource(Display*)
{
    if (s_sourceInstalled)
        VApplication::CApplicationRunLoop::SetEventSource(nullptr);
    s_sourceInstalled = false;
}

} // namespace

// True means that a stage ran, even if a step failed and was logged.
bool CX11Stage::Idle()
{
    if (CTimerPassRunner::IsLibraryThread())
        return false;
    CUILockScope lock;
    if (s_stageRunning || s_manualMode || CStaticTimer::IsPassRunning())
        return false;
    StageScope stage;
    RunStep("event dispatch", [] { DispatchEvents(); });
    RunStep("timer pass", [] { CTimerPassRunner::Idle(); });
    RunStep("painting", [] { PaintWindows(); });
    Flush();
    return true;
}

bool CX11Stage::IsRunning()
{
    return s_stageRunning;
}

void CX11Stage::SetManualMode(bool manual)
{
    CUILockScope lock;
    s_manualMode = manual;
}

bool CX11Stage::IsManualMode()
{
    return s_manualMode;
}

int CX11Stage::DispatchEvents()
{
    if (!MayUseConnection())
        return 0;
    return VApplication::VXConnection::DispatchPending();
}

void CX11Stage::PaintWindows()
{
    if (!MayUseConnection())
        return;
    ++s_paintDepth;
    try {
        VApplication::VXConnection::PaintAll();
    } catch (...) {
        --s_paintDepth;
        throw;
    }
    --s_paintDepth;
}

bool CX11Stage::IsPainting()
{
    return s_paintDepth > 0;
}

void CX11Stage::Flush()
{
    if (MayUseConnection())
        VApplication::VXConnection::Flush();
}

bool CX11Stage::MayUseConnection()
{
    return CUILock::IsHeldByCurrentThread() && !CTimerPassRunner::IsLibraryThread();
}

Display* CX11Stage::AcquireConnection()
{
    VApplication::VXConnection::SetAccessCheck(&CX11Stage::MayUseConnection);
    Display* display = VApplication::VXConnection::Acquire();
    // The flag keeps a second Acquire on the same connection from adding the hook twice;
    // RemoveRunLoopSource clears it, so a connection opened later gets its source again.
    if (display != nullptr && !s_sourceInstalled) {
        VApplication::VXConnection::AddCloseHooks(nullptr, &RemoveRunLoopSource);
        VApplication::CApplicationRunLoop::SetEventSource(&TheRunLoopSource());
        s_sourceInstalled = true;
    }
    return display;
}

void CX11Stage::ReleaseConnection(uint32_t generation)
{
    VApplication::VXConnection::Release(generation);
}

} // namespace VCtrl
