#pragma once
// The one process-wide GUI timer: every 40 ms a pass calls the registered
// callbacks in registration order, each at its own divided rate. Several
// instruments in one process share it.
//
// On Linux the passes come from CTimerPassRunner: a full pass from the host's
// idle calls, a non-drawing pass (only the callbacks whose tick does not
// draw) from a library thread while the host sends none, its drawing
// callbacks made up by the host's next call. On Windows a 40 ms thread
// timer of the thread that registered the first callback drives them
// (Win32_IdleTimer). Every pass, registration and unregistration runs under
// the UI lock (CUILock), and no pass starts inside another.
//
// A callback may register or unregister callbacks, the last one included,
// from inside a pass: a callback registered during a pass first ticks on the
// next one; a callback unregistered during a pass is neither ticked nor
// completed after that in the pass; an instance emptied during its own pass
// is deleted when the pass ends.

#include "VCtrl/CAutoTimerCallback.h"

#include <cstdint>
#include <vector>

#if defined(_WIN32)
struct HWND__;
#endif

namespace VCtrl {

class CStaticTimer
{
public:
    // The instance, created on first use. Under the UI lock when another
    // thread may unregister the last callback.
    static CStaticTimer* Get();
    // The instance, or null when there is none (nothing is created).
    static CStaticTimer* GetIfExists();

    // Appends the callback (no check for one already there; null is
    // ignored), creating the instance when needed and starting the passes.
    static void RegisterCallback(CAutoTimerCallback* callback);
    // Removes every occurrence. When the list is then empty the instance is
    // deleted and the passes stop; without an instance nothing happens.
    static void UnregisterCallback(CAutoTimerCallback* callback);

    // One full pass, ticking every callback. Does nothing inside a pass.
    virtual void ProcessCallbackList();
    // One pass over the callbacks whose tick does not draw; it advances the
    // tick count as a full pass does, so dividers stay in phase.
    void ProcessNonDrawingCallbackList();
    // The callbacks the last pass left out when it was a non-drawing one,
    // at that pass's tick count (which stays as it is): the rest of that
    // pass, made later on the thread that may draw.
    void ProcessSkippedDrawingCallbacks();

    uint32_t GetTickCount() const { return m_liTickCount; }
    // Registered entries (a callback registered twice counts twice).
    int GetCallbackCount() const { return m_liLiveCount; }
    // True while a pass runs, on any thread (read it under the UI lock).
    static bool IsPassRunning() { return s_pPassTimer != nullptr; }

#if defined(_WIN32)
    // The thread timer's procedure (its arguments are not used): a pass of
    // the instance, made anew when a message outlived the last one, unless
    // the library has stopped.
    static void __stdcall Win32_IdleTimer(HWND__* window, unsigned int message, uintptr_t id, unsigned long time);
#endif

protected:
    CStaticTimer();
    // Deleted only when emptied (UnregisterCallback).
    virtual ~CStaticTimer();

private:
    enum class PassKind { e_full, e_nonDrawing, e_drawingRest };
    void RunPass(PassKind kind);
    void EndPass();
    void Remove(CAutoTimerCallback* callback);
    static void Detach();

    // Platform part: starts and stops what drives the passes.
    static void PlatformStart();
    static void PlatformStop();

    // Null entries stand for callbacks unregistered during this instance's
    // pass; they are swept out when it ends.
    std::vector<CAutoTimerCallback*> m_callbacks;
    uint32_t m_liTickCount = 0;
    int m_liLiveCount = 0;
    // Completion targets collected by the running pass.
    std::vector<CAutoTimerCallback*> m_completions;
    bool m_bDeleteAfterPass = false;

    static CStaticTimer* s_timer;
    // The instance whose pass is running (it may already be detached).
    static CStaticTimer* s_pPassTimer;
};

} // namespace VCtrl
