#include "VCtrl/linux/CX11Stage.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/CUILock.h"

#include "application/VXConnection.h"

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"

namespace VCtrl {

namespace {

// Under the UI lock.
bool s_stageRunning = false;
bool s_manualMode = false;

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

} // namespace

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
    if (MayUseConnection())
        VApplication::VXConnection::PaintAll();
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
    return VApplication::VXConnection::Acquire();
}

void CX11Stage::ReleaseConnection(uint32_t generation)
{
    VApplication::VXConnection::Release(generation);
}

} // namespace VCtrl
