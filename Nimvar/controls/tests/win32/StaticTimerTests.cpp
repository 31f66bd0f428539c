// The GUI timer on Windows: passes come from a thread timer of the thread
// that registered, through its message loop; dividers, pauses and
// completions; and the bounded pump when the last callback goes while
// messages keep arriving.

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/VCtrlLibrary.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace StaticTimerTests_ {

namespace {

using VCtrl::CAutoTimerCallback;
using VCtrl::CStaticTimer;

// A hang guard only: every wait ends on its event.
constexpr ULONGLONG kHangLimitMilliseconds = 120000;

// A callback that keeps evidence of its ticks: the pass number and the thread go into its own
// vectors, its name into a log that several probes share, so that a test can compare the order
// between probes.
class Probe : public CAutoTimerCallback
{
public:
    Probe(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    void ATC_Tick() override
    {
        // Read inside a pass, the count does not yet include that pass: the first tick stores 0,
        // while a caller reading it after one pass gets 1.
        passes.push_back(CStaticTimer::GetIfExists()->GetTickCount());
        threads.push_back(GetCurrentThreadId());
        m_log.push_back(m_name);
    }
    void ATC_Complete() override { m_log.push_back(m_name + "!"); }

    std::vector<uint32_t> passes;
    std::vector<DWORD> threads;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

// What the thread's message loop saw of the timer.
struct TimerMessages
{
    int threadTimerMessages = 0;
    int windowTimerMessages = 0;
};

// Waits without handling messages; false at the hang limit.
bool WaitUntil(const std::function<bool()>& done)
{
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        if (GetTickCount64() - start > kHangLimitMilliseconds)
            return false;
        Sleep(1);
    }
    return true;
}

// Runs the thread's message loop until done() holds; false at the hang limit.
bool PumpUntil(const std::function<bool()>& done, TimerMessages* seen = nullptr)
{
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        if (GetTickCount64() - start > kHangLimitMilliseconds)
            return false;
        // With no handles to wait on, this wakes for messages alone. The cap of 1000 ms makes the
        // loop look at done() and the hang limit even when nothing arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        MSG message;
        // The queue is emptied before done() is asked again, because the wait above reports new
        // input and would sleep on messages that had been looked at and left.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (seen != nullptr && message.message == WM_TIMER) {
                // A thread timer's message carries no window. The conditional yields the counter
                // itself, so the increment lands in the chosen field.
                ++(message.hwnd == nullptr ? seen->threadTimerMessages : seen->windowTimerMessages);
            }
            TranslateMessage(&message);
            // Dispatching is what calls a timer procedure, so without it the messages would be
            // counted but no pass would run.
            DispatchMessageW(&message);
        }
    }
    return true;
}

class StaticTimerWin32 : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CStaticTimer::GetIfExists(), nullptr); }
    void TearDown() override
    {
        // All probes leave the timer before one is deleted, since a probe may be another's
        // completion target. Unregistering must also accept probes that were never registered or
        // have left already.
        for (Probe* probe : m_probes)
            CStaticTimer::UnregisterCallback(probe);
        for (Probe* probe : m_probes)
            delete probe;
        EXPECT_EQ(CStaticTimer::GetIfExists(), nullptr);
    }

    Probe& Add(const std::string& name, int divider = 1)
    {
        Probe* probe = new Probe(m_log, name);
        probe->SetTickDivider(divider);
        m_probes.push_back(probe);
        return *probe;
    }

    std::vector<std::string> m_log;
    std::vector<Probe*> m_probes;
};

TEST_F(StaticTimerWin32, PassesComeFromAThreadTimerOfTheRegisteringThreadAtTheirDividers)
{
    Probe& fifth = Add("fifth", 5);
    Probe& zero = Add("zero", 0);
    Probe& paused = Add("paused");
    paused.SetPaused(true);
    EXPECT_EQ(zero.GetTickDivider(), 1);
    CStaticTimer::RegisterCallback(&fifth);
    CStaticTimer::RegisterCallback(&zero);
    CStaticTimer::RegisterCallback(&paused);

    TimerMessages seen;
    // Eleven passes have the counts 0 to 10, which gives divider 5 its ticks at 0, 5 and 10. A
    // divider of 0 was turned into 1, so that probe ticks in all of them.
    ASSERT_TRUE(PumpUntil([&] { return zero.passes.size() >= 11; }, &seen));

    EXPECT_EQ(fifth.passes, (std::vector<uint32_t>{0, 5, 10}));
    EXPECT_EQ(zero.passes, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(paused.passes.empty());
    // A paused callback stays registered and counted, it just gets no ticks.
    EXPECT_EQ(CStaticTimer::GetIfExists()->GetCallbackCount(), 3);
    EXPECT_EQ(seen.threadTimerMessages, 11);
    EXPECT_EQ(seen.windowTimerMessages, 0);
    for (DWORD thread : zero.threads)
        EXPECT_EQ(thread, GetCurrentThreadId());
}

TEST_F(StaticTimerWin32, CompletionsRunAfterTheWalkInCollectionOrder)
{
    Probe& first = Add("first");
    Probe& second = Add("second");
    Probe& paused = Add("paused");
    Probe& late = Add("late");
    Probe& early = Add("early");
    paused.SetPaused(true);
    first.SetCompletionTarget(&late);
    paused.SetCompletionTarget(&early);
    second.SetCompletionTarget(&first);
    CStaticTimer::RegisterCallback(&first);
    CStaticTimer::RegisterCallback(&paused);
    CStaticTimer::RegisterCallback(&second);

    ASSERT_TRUE(PumpUntil([&] { return !first.passes.empty(); }));

    // Ticks come first, then the completion targets in the order of the callbacks that name them.
    // The paused callback logs no tick, yet its target completes; "first" shows up twice, as a
    // callback and as the target of "second".
    EXPECT_EQ(m_log, (std::vector<std::string>{"first", "second", "late!", "early!", "first!"}));
}

TEST_F(StaticTimerWin32, TheLastUnregistrationDeletesTheTimerAndTheNextRegistrationMakesANewOne)
{
    Probe& probe = Add("probe");
    CStaticTimer::RegisterCallback(&probe);
    ASSERT_TRUE(PumpUntil([&] { return probe.passes.size() >= 2; }));

    CStaticTimer::UnregisterCallback(&probe);
    EXPECT_EQ(CStaticTimer::GetIfExists(), nullptr);

    CStaticTimer::RegisterCallback(&probe);
    ASSERT_NE(CStaticTimer::GetIfExists(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return probe.passes.size() >= 3; }));
    // A new instance counts from its first pass.
    EXPECT_EQ(probe.passes, (std::vector<uint32_t>{0, 1, 0}));
}

LRESULT CALLBACK CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP) {
        // The counter's address sits in the window's user data, so it must be stored there before
        // the first WM_APP is posted.
        ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(StaticTimerWin32, TheLastUnregistrationsPumpEndsWhileMessagesKeepArriving)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &CountingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"StaticTimerTestsCounter";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    int handled = 0;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handled));

    Probe& probe = Add("probe");
    CStaticTimer::RegisterCallback(&probe);
    ASSERT_TRUE(PumpUntil([&] { return !probe.passes.empty(); }));

    // The second thread posts until told to stop: the queue never empties.
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    // Posting fails when the queue is full; the thread then yields and tries again, which keeps
    // the queue loaded.
    std::thread poster([&] {
        while (!stop.load()) {
            if (PostMessageW(window, WM_APP, 0, 0))
                posted.fetch_add(1);
            else
                Sleep(0);
        }
    });
    // A thousand waiting at least.
    ASSERT_TRUE(WaitUntil([&] { return posted.load() >= 1000; }));
    // The wait above does not pump, so the posted messages are still queued here. The window
    // procedure runs on this thread, so a plain int is enough for the count.
    const int handledBefore = handled;

    // Removing the last callback pumps messages itself; this must return although the other thread
    // keeps posting.
    CStaticTimer::UnregisterCallback(&probe);
    const int handledByThePump = handled - handledBefore;

    stop.store(true);
    // The thread uses the window and these locals by reference, so it has to end before they go.
    poster.join();
    EXPECT_EQ(CStaticTimer::GetIfExists(), nullptr);
    EXPECT_GT(handledByThePump, 0);
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

TEST(StaticTimerLibraryWin32, AStrayTimerMessageMakesATimerOnlyWhileTheLibraryRuns)
{
    ASSERT_EQ(CStaticTimer::GetIfExists(), nullptr);
    ASSERT_FALSE(VCtrl::IsLibraryInitialized());
    CStaticTimer::Win32_IdleTimer(nullptr, WM_TIMER, 0, 0);
    EXPECT_EQ(CStaticTimer::GetIfExists(), nullptr) << "a message into a library that is not running";

    VCtrl::InitializeLibrary();
    CStaticTimer::Win32_IdleTimer(nullptr, WM_TIMER, 0, 0);
    ASSERT_NE(CStaticTimer::GetIfExists(), nullptr);
    // The message made the instance and ran one pass, though no callback was there to tick.
    EXPECT_EQ(CStaticTimer::GetIfExists()->GetTickCount(), 1u);
    // The last unregistration deletes the instance the message made.
    std::vector<std::string> log;
    Probe probe(log, "probe");
    CStaticTimer::RegisterCallback(&probe);
    CStaticTimer::UnregisterCallback(&probe);
    EXPECT_EQ(CStaticTimer::GetIfExists(), nullptr);
    VCtrl::UninitializeLibrary();

    CStaticTimer::Win32_IdleTimer(nullptr, WM_TIMER, 0, 0);
    EXPECT_EQ(CStaticTimer::GetIfExists(), nullptr) << "a message after the library stopped";
}

} // namespace

} // namespace StaticTimerTests_
