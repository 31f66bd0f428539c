#include "VCtrl/CAutoTimerCallback.h"

#include "VCtrl/CStaticTimer.h"

#include <cstdio>
#include <cstdlib>

namespace VCtrl {

CAutoTimerCallback::CAutoTimerCallback() = default;

CAutoTimerCallback::~CAutoTimerCallback()
{
    CStaticTimer::UnregisterCallback(this);
}

void CAutoTimerCallback::ATC_Tick()
{
    // A callback that ticks without saying what to do is a programming error.
    std::fputs("CAutoTimerCallback::ATC_Tick must be overridden\n", stderr);
    std::abort();
}

void CAutoTimerCallback::ATC_Complete() {}

void CAutoTimerCallback::SetTickDivider(int32_t divider)
{
    m_liTickDivider.store(divider < 1 ? 1 : divider, std::memory_order_relaxed);
}

} // namespace VCtrl
