#include "application/CApplicationRunLoop.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace VApplication {

namespace {

std::atomic<HWND> s_acceleratorWindow{nullptr};
std::atomic<HACCEL> s_acceleratorTable{nullptr};

// The calling thread's message queue; Wake signals an event the wait also
// watches, so any thread can end a wait.
class MessageQueueSource : public IRunLoopEventSource
{
public:
    MessageQueueSource() : m_wake(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

    void WaitAndDispatch(int64_t timeout) override
    {
        int quitCode = 0;
        WaitAndDispatchTurn(timeout, false, quitCode);
    }

    void Wake() override
    {
        if (m_wake != nullptr)
            ::SetEvent(m_wake);
    }

    bool WaitAndDispatchTurn(int64_t timeout, bool untilEnd, int& quitCode) override
    {
        MSG message;
        // A pending quit wakes no wait: look first.
        if (timeout > 0 && !::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            const DWORD milliseconds = static_cast<DWORD>(std::min<int64_t>((timeout + 999) / 1000, 1000));
            ::MsgWaitForMultipleObjectsEx(m_wake != nullptr ? 1 : 0, &m_wake, milliseconds, QS_ALLINPUT,
                                          MWMO_INPUTAVAILABLE);
        }
        // Bounded, so that a window posting to itself cannot starve the idle turns.
        for (int handled = 0; handled < kMessagesPerTurn; ++handled) {
            if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                break;
            if (message.message == WM_QUIT) {
                quitCode = static_cast<int>(message.wParam);
                // A period must not swallow the end meant for the loop around it.
                if (!untilEnd)
                    ::PostQuitMessage(quitCode);
                return true;
            }
            if (untilEnd && Accelerated(message))
                continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return false;
    }

private:
    static constexpr int kMessagesPerTurn = 256;

    // Whether the accelerator table made the message its window's command.
    static bool Accelerated(MSG& message)
    {
        const HWND window = s_acceleratorWindow.load();
        const HACCEL table = s_acceleratorTable.load();
        return window != nullptr && table != nullptr && ::TranslateAcceleratorW(window, table, &message) != 0;
    }

    HANDLE m_wake;
};

} // namespace

IRunLoopEventSource& CApplicationRunLoop::MessageQueueEventSource()
{
    // Never destroyed: another thread may wake it while the process ends.
    static MessageQueueSource* const source = new MessageQueueSource();
    return *source;
}

void CApplicationRunLoop::SetAcceleratorWindow(void* window)
{
    s_acceleratorWindow.store(static_cast<HWND>(window));
}

void CApplicationRunLoop::SetAcceleratorTable(void* table)
{
    s_acceleratorTable.store(static_cast<HACCEL>(table));
}

void* CApplicationRunLoop::GetAcceleratorTable()
{
    return s_acceleratorTable.load();
}

} // namespace VApplication
