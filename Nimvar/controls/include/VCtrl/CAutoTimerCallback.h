#pragma once
// The base of every object that wants the GUI timer's tick (CStaticTimer).
//
// The owner registers the callback with CStaticTimer::RegisterCallback when
// it is ready; the destructor unregisters it. Passes may run on the host's
// GUI thread or on the timer's library thread, so an owner whose callback
// does not draw must unregister before its own destructor starts taking its
// state apart: the base destructor's unregistration comes too late for a
// pass running on the other thread.
//
// The settings are atomics: an owner may change them while a pass reads them
// on the other thread.

#include <atomic>
#include <cstdint>

namespace VCtrl {

class CAutoTimerCallback
{
public:
    CAutoTimerCallback();
    virtual ~CAutoTimerCallback();
    CAutoTimerCallback(const CAutoTimerCallback&) = delete;
    CAutoTimerCallback& operator=(const CAutoTimerCallback&) = delete;

    // Called on the passes whose tick count is a multiple of the divider.
    // Must be overridden: reaching the base version stops the program.
    virtual void ATC_Tick();
    // Called after the walk of every pass on whoever named this object its
    // completion target.
    virtual void ATC_Complete();

    // The pass divides by the divider: anything below 1 is kept as 1.
    void SetTickDivider(int32_t divider);
    int32_t GetTickDivider() const { return m_liTickDivider.load(std::memory_order_relaxed); }

    // A paused callback does not tick; its completion target is still called.
    void SetPaused(bool paused) { m_bPaused.store(paused, std::memory_order_relaxed); }
    bool IsPaused() const { return m_bPaused.load(std::memory_order_relaxed); }

    // Not owned; owners that want ATC_Complete point it at themselves.
    void SetCompletionTarget(CAutoTimerCallback* target) { m_pCompletionTarget.store(target, std::memory_order_relaxed); }
    CAutoTimerCallback* GetCompletionTarget() const { return m_pCompletionTarget.load(std::memory_order_relaxed); }

    // Whether the tick draws or calls the host (the default). Only callbacks
    // that do neither are ticked by the passes of the library thread, which
    // runs while the host sends no idle calls.
    void SetTickDraws(bool draws) { m_bTickDraws.store(draws, std::memory_order_relaxed); }
    bool TickDraws() const { return m_bTickDraws.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_liTickDivider{1};
    std::atomic<bool> m_bPaused{false};
    std::atomic<CAutoTimerCallback*> m_pCompletionTarget{nullptr};
    std::atomic<bool> m_bTickDraws{true};
};

} // namespace VCtrl
