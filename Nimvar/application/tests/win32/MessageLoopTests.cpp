// The event loop on the thread's message queue: how it ends (EndEventLoop,
// the quit message and its code), the accelerator pair turning a key into a
// command only in RunEventLoop with both set, and periods that dispatch
// what is queued and leave a quit message for the loop around them.

#include "application/CApplicationRunLoop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace MessageLoopTests_ {

using VApplication::CApplicationRunLoop;

namespace {

// Both values lie in the WM_APP range, which Windows leaves to applications, so no system message
// can be mistaken for them.
constexpr UINT kEndMessage = WM_APP + 1;
constexpr UINT kNoteMessage = WM_APP + 2;
constexpr WORD kCommand = 4321;

// What the test window received, in order.
std::vector<std::string> s_received;

// Only the four recorded messages are swallowed; the rest goes to DefWindowProcW, without which
// the window could not even be created properly. LOWORD is needed for WM_COMMAND because the high
// word tells where the command came from and is 1 for an accelerator. kEndMessage calls
// EndEventLoop from inside a dispatch, as a real handler would.
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        s_received.push_back("key " + std::to_string(wParam));
        return 0;
    case WM_COMMAND:
        s_received.push_back("command " + std::to_string(LOWORD(wParam)));
        return 0;
    case kNoteMessage:
        s_received.push_back("note " + std::to_string(wParam));
        return 0;
    case kEndMessage:
        s_received.push_back("end");
        CApplicationRunLoop::EndEventLoop();
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

class MessageLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static initializer registers the class once per process. A second registration under
        // the same name would fail, and this fixture is set up anew for each test.
        static const ATOM windowClass = [] {
            WNDCLASSW description = {};
            description.lpfnWndProc = RecordingProcedure;
            description.hInstance = ::GetModuleHandleW(nullptr);
            description.lpszClassName = L"MessageLoopTestsWindow";
            return ::RegisterClassW(&description);
        }();
        ASSERT_NE(0, windowClass);
        m_window = ::CreateWindowExW(0, L"MessageLoopTestsWindow", L"loop", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                     nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, m_window);
        ACCEL key = {FVIRTKEY, VK_F5, kCommand};
        m_table = ::CreateAcceleratorTableW(&key, 1);
        ASSERT_NE(nullptr, m_table);
        // The queue belongs to the thread, not to the window, so messages left over from earlier
        // work, above all a quit message, would otherwise reach this test's loop. The record is
        // cleared last, after the window's creation has run the procedure.
        Drain();
        s_received.clear();
    }

    void TearDown() override
    {
        // The run loop keeps the pair beyond a test, so it is cleared before the table and window
        // it refers to are destroyed.
        CApplicationRunLoop::SetAcceleratorWindow(nullptr);
        CApplicationRunLoop::SetAcceleratorTable(nullptr);
        ::DestroyAcceleratorTable(m_table);
        ::DestroyWindow(m_window);
        Drain();
    }

    // Empties the queue, quit messages included.
    static void Drain()
    {
        MSG message;
        // The messages are removed but not dispatched, so draining does not run their handlers.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // A failed ASSERT here leaves only this helper; the test calling it carries on.
    void Post(UINT message, WPARAM wParam = 0) { ASSERT_TRUE(::PostMessageW(m_window, message, wParam, 0)); }
    // The 1 in lParam is the key's repeat count.
    void PostKey(WPARAM key) { ASSERT_TRUE(::PostMessageW(m_window, WM_KEYDOWN, key, 1)); }

    HWND m_window = nullptr;
    HACCEL m_table = nullptr;
};

TEST_F(MessageLoop, EndEventLoopEndsTheLoopWithCodeZeroAfterWhatCameBefore)
{
    Post(kNoteMessage, 1);
    Post(kEndMessage);
    EXPECT_EQ(0, CApplicationRunLoop::RunEventLoop());
    EXPECT_EQ((std::vector<std::string>{"note 1", "end"}), s_received);
}

TEST_F(MessageLoop, TheQuitMessageEndsTheLoopWithItsCode)
{
    Post(kNoteMessage, 2);
    ::PostQuitMessage(7);
    // Windows hands out the quit message only once no posted messages are left, so "note 2" is
    // still dispatched although PostQuitMessage does not wait for it.
    EXPECT_EQ(7, CApplicationRunLoop::RunEventLoop());
    EXPECT_EQ((std::vector<std::string>{"note 2"}), s_received);
    // The loop took it.
    MSG message;
    EXPECT_FALSE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(MessageLoop, AKeyBecomesItsCommandOnlyWithTheWholeAcceleratorPair)
{
    struct Case
    {
        const char* name;
        bool window;
        bool table;
        std::vector<std::string> received;
    };
    const std::string f5 = "key " + std::to_string(VK_F5);
    const std::string f6 = "key " + std::to_string(VK_F6);
    const std::string command = "command " + std::to_string(kCommand);
    // A translated key must not be dispatched as well: with the whole pair, F5 (116) gives
    // "command 4321" and no "key 116". F6 has no entry in the table and stays "key 117" in each
    // case.
    const Case cases[] = {
        {"window and table", true, true, {command, f6, "end"}},
        {"window only", true, false, {f5, f6, "end"}},
        {"table only", false, true, {f5, f6, "end"}},
        {"neither", false, false, {f5, f6, "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_received.clear();
        CApplicationRunLoop::SetAcceleratorWindow(c.window ? m_window : nullptr);
        CApplicationRunLoop::SetAcceleratorTable(c.table ? m_table : nullptr);
        PostKey(VK_F5);
        PostKey(VK_F6);
        Post(kEndMessage);
        EXPECT_EQ(0, CApplicationRunLoop::RunEventLoop());
        EXPECT_EQ(c.received, s_received);
    }
}

TEST_F(MessageLoop, APeriodOfNothingTakesNoMessage)
{
    Post(kNoteMessage, 3);
    CApplicationRunLoop::RunEventLoopForPeriod(0.0);
    EXPECT_TRUE(s_received.empty());
    // PM_NOREMOVE only looks, which proves that the note is still queued; TearDown takes it away.
    MSG message;
    EXPECT_TRUE(::PeekMessageW(&message, m_window, kNoteMessage, kNoteMessage, PM_NOREMOVE));
}

TEST_F(MessageLoop, APeriodDispatchesWithoutTheAcceleratorsAndIgnoresEndEventLoop)
{
    CApplicationRunLoop::SetAcceleratorWindow(m_window);
    CApplicationRunLoop::SetAcceleratorTable(m_table);
    PostKey(VK_F5);
    Post(kNoteMessage, 4);
    // The end waits for RunEventLoop.
    Post(kEndMessage);
    const auto start = std::chrono::steady_clock::now();
    CApplicationRunLoop::RunEventLoopForPeriod(0.1);
    // A guard against a hang, not a measure.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Both halves of the pair are set, yet the key arrives untranslated.
    EXPECT_EQ((std::vector<std::string>{"key " + std::to_string(VK_F5), "note 4", "end"}), s_received);
    // Nothing that could end a loop is queued any more. This call returns only because the
    // EndEventLoop made during the period is remembered; otherwise it would wait for messages
    // without end.
    EXPECT_EQ(0, CApplicationRunLoop::RunEventLoop());
}

TEST_F(MessageLoop, AQuitMessageEndsAPeriodAtOnceAndStaysForTheLoop)
{
    Post(kNoteMessage, 5);
    ::PostQuitMessage(9);
    const auto start = std::chrono::steady_clock::now();
    // The period is twice the limit checked below, so passing means that the quit message cut it
    // short.
    CApplicationRunLoop::RunEventLoopForPeriod(60.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ((std::vector<std::string>{"note 5"}), s_received);
    // Posted again with its code: the loop around the period ends with it.
    MSG quit;
    // The message is only looked at, since RunEventLoop below must still find it to return 9.
    ASSERT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(9u, quit.wParam);
    EXPECT_EQ(9, CApplicationRunLoop::RunEventLoop());
}

} // namespace
} // namespace MessageLoopTests_
