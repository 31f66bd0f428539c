#include "VCtrl/CStaticTimer.h"

#include "VCtrl/CTimerPassRunner.h"

namespace VCtrl {

// No platform timer: the host's idle calls and the library thread drive the
// passes.
void CStaticTimer::PlatformStart()
{
    CTimerPassRunner::Start();
}

void CStaticTimer::PlatformStop()
{
    CTimerPassRunner::Stop();
}

} // namespace VCtrl
