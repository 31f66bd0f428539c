#include "VCtrl/CStaticTimer.h"

#include "VCtrl/CUILock.h"

#include <algorithm>

namespace VCtrl {

CStaticTimer* CStaticTimer::s_timer = nullptr;
CStaticTimer* CStaticTimer::s_pPassTimer = nullptr;

CStaticTimer::CStaticTimer() = default;

CStaticTimer::~CStaticTimer()
{
    if (s_timer == this) {
        s_timer = nullptr;
        PlatformStop();
    }
}

CStaticTimer* CStaticTimer::Get()
{
    CUILockScope lock;
    if (s_timer == nullptr)
        s_timer = new CStaticTimer();
    return s_timer;
}

CStaticTimer* CStaticTimer::GetIfExists()
{
    CUILockScope lock;
    return s_timer;
}

void CStaticTimer::RegisterCallback(CAutoTimerCallback* callback)
{
    if (callback == nullptr)
        return;
    CUILockScope lock;
    CStaticTimer* timer = Get();
    timer->m_callbacks.push_back(callback);
    ++timer->m_liLiveCount;
    PlatformStart();
}

void CStaticTimer::UnregisterCallback(CAutoTimerCallback* callback)
{
    CUILockScope lock;
    // An instance emptied during its own pass is still being walked.
    if (s_pPassTimer != nullptr && s_pPassTimer != s_timer)
        s_pPassTimer->Remove(callback);
    if (s_timer == nullptr)
        return;
    s_timer->Remove(callback);
    if (s_timer->m_liLiveCount == 0)
        Detach();
}

void CStaticTimer::Remove(CAutoTimerCallback* callback)
{
    if (this == s_pPassTimer) {
        // The pass reads these lists by index: leave holes.
        for (CAutoTimerCallback*& entry : m_callbacks) {
            if (entry == callback && callback != nullptr) {
                entry = nullptr;
                --m_liLiveCount;
            }
        }
        std::replace(m_completions.begin(), m_completions.end(), callback, static_cast<CAutoTimerCallback*>(nullptr));
        return;
    }
    const auto removed = std::remove(m_callbacks.begin(), m_callbacks.end(), callback);
    m_liLiveCount -= static_cast<int>(m_callbacks.end() - removed);
    m_callbacks.erase(removed, m_callbacks.end());
}

// The current instance lost its last callback: the passes stop, and the
// instance goes now or, when its pass is running, as that pass ends.
void CStaticTimer::Detach()
{
    CStaticTimer* timer = s_timer;
    s_timer = nullptr;
    PlatformStop();
    if (timer == s_pPassTimer)
        timer->m_bDeleteAfterPass = true;
    else
        delete timer;
}

void CStaticTimer::ProcessCallbackList()
{
    RunPass(PassKind::e_full);
}

void CStaticTimer::ProcessNonDrawingCallbackList()
{
    RunPass(PassKind::e_nonDrawing);
}

void CStaticTimer::ProcessSkippedDrawingCallbacks()
{
    RunPass(PassKind::e_drawingRest);
}

void CStaticTimer::RunPass(PassKind kind)
{
    CUILockScope lock;
    // A pass called from inside a pass (a modal loop in a callback) would
    // tick callbacks in the middle of their own tick.
    if (s_pPassTimer != nullptr)
        return;
    // The rest of a pass already counted: nothing when none ran.
    const bool rest = kind == PassKind::e_drawingRest;
    if (rest && m_liTickCount == 0)
        return;
    const uint32_t tick = rest ? m_liTickCount - 1 : m_liTickCount;
    s_pPassTimer = this;
    m_completions.clear();
    struct Ending
    {
        CStaticTimer* timer;
        ~Ending() { timer->EndPass(); }
    } ending{this};

    // Callbacks registered by the walk wait for the next pass.
    const size_t count = m_callbacks.size();
    for (size_t i = 0; i < count; ++i) {
        CAutoTimerCallback* callback = m_callbacks[i];
        if (callback == nullptr || (kind == PassKind::e_nonDrawing && callback->TickDraws()) ||
            (rest && !callback->TickDraws()))
            continue;
        const uint32_t divider = static_cast<uint32_t>(callback->GetTickDivider());
        if (!callback->IsPaused() && tick % divider == 0) {
            callback->ATC_Tick();
            // Unregistered by its own tick (perhaps deleted): done with it.
            if (m_callbacks[i] != callback)
                continue;
        }
        if (CAutoTimerCallback* target = callback->GetCompletionTarget())
            m_completions.push_back(target);
    }
    // Targets unregistered meanwhile are holes by now.
    for (size_t i = 0; i < m_completions.size(); ++i) {
        if (CAutoTimerCallback* target = m_completions[i])
            target->ATC_Complete();
    }
    if (!rest)
        ++m_liTickCount;
}

void CStaticTimer::EndPass()
{
    s_pPassTimer = nullptr;
    m_completions.clear();
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), nullptr), m_callbacks.end());
    if (m_bDeleteAfterPass)
        delete this;
}

} // namespace VCtrl
