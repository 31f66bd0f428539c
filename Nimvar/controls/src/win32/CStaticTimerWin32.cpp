// The GUI timer on Windows: a 40 ms thread timer of the thread that
// registered the first callback. Its messages come through that thread's
// message loop, so every pass runs there, never inside a callback's tick.
//
// There is no library thread: of the pass runner only the statics that
// portable code calls exist here, in the forms a process without one needs.

#include "VCtrl/CStaticTimer.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CTimerPassRunner.h"
#include "VCtrl/VCtrlLibrary.h"

#include <windows.h>

namespace VCtrl {

namespace {

constexpr UINT kPeriodMilliseconds = 40;
// A queue that never empties must not hold the thread that stops the timer.
constexpr DWORD kPumpLimitMilliseconds = 200;

UINT_PTR s_timerId = 0;

void KillThreadTimer()
{
    if (s_timerId == 0)
        return;
    KillTimer(nullptr, s_timerId);
    s_timerId = 0;
}

// Handles what is waiting in the thread's queue, up to the limit; the
// message taken when the limit is reached is dropped.
void PumpWaitingMessages()
{
    const DWORD start = GetTickCount();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The loop that asked to quit must still see it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (GetTickCount() - start >= kPumpLimitMilliseconds)
            return;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

void CStaticTimer::PlatformStart()
{
    if (s_timerId == 0)
        s_timerId = SetTimer(nullptr, 0, kPeriodMilliseconds, &CStaticTimer::Win32_IdleTimer);
}

void CStaticTimer::PlatformStop()
{
    KillThreadTimer();
    PumpWaitingMessages();
}

void __stdcall CStaticTimer::Win32_IdleTimer(HWND__*, unsigned int, uintptr_t, unsigned long)
{
    // A message that outlived the last instance makes a new one, but not
    // once the library has stopped: nothing may tick into a library that is
    // going away.
    if (GetIfExists() == nullptr && !IsLibraryInitialized())
        return;
    Get()->ProcessCallbackList();
    // Dialogs asked for during the pass open now that it is over.
    CDialogRunner::RunWaiting();
}

bool CTimerPassRunner::IsLibraryThread()
{
    return false;
}

void CTimerPassRunner::EndThreads()
{
    KillThreadTimer();
}

CTimerPassRunner::LibraryThread* CTimerPassRunner::TakeStoppedThreads()
{
    return nullptr;
}

void CTimerPassRunner::Join(LibraryThread*) {}

} // namespace VCtrl
