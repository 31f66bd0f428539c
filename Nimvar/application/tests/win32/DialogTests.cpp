// Alerts and questions on Windows: what each puts in the message box
// (text, caption, style, owner), how the pressed button becomes the answer,
// the focus given back afterwards, and one real question answered by a
// watcher that presses its Yes button.

#include "TraceFixture.h"

#include "application/VApplication.h"
#include "application/VDialogBackEnd.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace DialogTests_ {

using win32filetest::Narrow;

namespace {

// One recorded call of the message box. The texts are copied into strings so that tests can read
// them after the call has returned.
struct Shown
{
    std::string text;
    std::string caption;
    unsigned style;
    void* owner;
};

// Records each box and answers the scripted button ids in turn.
class FakeMessageBox : public VApplication::IMessageBox
{
public:
    // The box is installed for exactly as long as this object lives. The destructor sets null and
    // does not put back an earlier box, so two of these must not overlap.
    FakeMessageBox() { VApplication::SetMessageBox(this); }
    ~FakeMessageBox() override { VApplication::SetMessageBox(nullptr); }
    // The library holds this object's address, and a copy's destructor would uninstall the box
    // while the first object is still in use.
    FakeMessageBox(const FakeMessageBox&) = delete;
    FakeMessageBox& operator=(const FakeMessageBox&) = delete;

    int Show(const VString& text, const VString& caption, unsigned style, void* owner) override
    {
        // The call is recorded before the hook runs and before an answer is chosen, so it is there
        // even when no answer was scripted.
        shown.push_back({text.Buffer(), caption.Buffer(), style, owner});
        if (whileShown)
            whileShown();
        // With no script left the box returns 0, the value a real message box gives when it fails.
        // Alerts rely on this, as they need no answer.
        if (answers.empty())
            return 0;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<int> answers;
    std::vector<Shown> shown;
    // Optional; it runs in the middle of Show, standing in for what happens while a real box is
    // open.
    std::function<void()> whileShown;
};

// The application window for the test's span.
class ScopedAppWindow
{
public:
    // The old window is read in the initialiser, before the body replaces it, so the destructor
    // can put it back even when an assertion leaves the test early.
    explicit ScopedAppWindow(void* window) : m_old(VApplication::GetAppWindow()) { VApplication::SetAppWindow(window); }
    ~ScopedAppWindow() { VApplication::SetAppWindow(m_old); }
    ScopedAppWindow(const ScopedAppWindow&) = delete;
    ScopedAppWindow& operator=(const ScopedAppWindow&) = delete;

private:
    void* m_old;
};

class Dialogs : public win32apptest::TraceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, since the alert test captures the trace through
        // it.
        win32apptest::TraceFixture::SetUp();
        // The Windows back end is the platform's from the start.
        ASSERT_EQ(&VApplication::MessageBoxDialogBackEnd(), &VApplication::GetDialogBackEnd());
    }
};

TEST_F(Dialogs, EachQuestionShowsItsBoxAndAnswersByTheButtonPressed)
{
    // One question with the button id the fake box returns and the answer expected from the
    // library.
    struct Case
    {
        const char* name;
        std::function<int(const char*)> ask;
        unsigned style;
        int pressed;
        int answer;
    };
    // The wrappers bring the different return types to int so that one table serves them all. The
    // meaning still differs: a confirmation gives 1 for OK, while the yes/no questions give 0 for
    // Yes, 1 for No and 2 for Cancel.
    const auto confirm = [](const char* text) { return VApplication::ConfirmationDialog(text) ? 1 : 0; };
    const auto yesNo = [](const char* text) { return static_cast<int>(VApplication::DialogYesNo(text)); };
    const auto yesNoCancel = [](const char* text) { return static_cast<int>(VApplication::DialogYesNoCancel(text)); };
    const Case cases[] = {
        {"confirmation OK", confirm, 0x1001, IDOK, 1},
        {"confirmation Cancel", confirm, 0x1001, IDCANCEL, 0},
        {"confirmation failed box", confirm, 0x1001, 0, 0},
        {"yes/no Yes", yesNo, 0x1004, IDYES, 0},
        {"yes/no No", yesNo, 0x1004, IDNO, 1},
        {"yes/no/cancel Yes", yesNoCancel, 0x1003, IDYES, 0},
        {"yes/no/cancel No", yesNoCancel, 0x1003, IDNO, 1},
        {"yes/no/cancel Cancel", yesNoCancel, 0x1003, IDCANCEL, 2},
        {"yes/no/cancel closed", yesNoCancel, 0x1003, 0, 2},
    };
    // Not a real window, just a value that would stand out if a question wrongly took the
    // application window as its owner.
    ScopedAppWindow appWindow(reinterpret_cast<void*>(0x1234));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box for each case starts with an empty record, so exactly one entry must follow.
        FakeMessageBox box;
        box.answers = {c.pressed};
        EXPECT_EQ(c.answer, c.ask("Save \xC2\xAB" "Kick 1\xC2\xBB?"));
        ASSERT_EQ(1u, box.shown.size());
        EXPECT_EQ("Save \xC2\xAB" "Kick 1\xC2\xBB?", box.shown[0].text);
        EXPECT_EQ("Confirm:", box.shown[0].caption);
        EXPECT_EQ(c.style, box.shown[0].style);
        // Questions belong to the window in front, never the application window.
        EXPECT_EQ(static_cast<void*>(::GetForegroundWindow()), box.shown[0].owner);
    }
}

TEST_F(Dialogs, AnAlertIsTracedCutAndOwnedByTheApplicationWindow)
{
    ScopedAppWindow appWindow(reinterpret_cast<void*>(0x1234));
    FakeMessageBox box;
    StartCapture();
    VApplication::AlertBox("Preset %s has %d errors", "Kick", 3);
    const std::string trace = StopCapture();
    // Searched for rather than compared whole, as the trace may hold more around the message.
    EXPECT_NE(std::string::npos, trace.find("ALERT: Preset Kick has 3 errors")) << trace;

    const std::string longText(3000, 'x');
    StartCapture();
    // The long text goes in through a format argument, so it is the formatted result that is cut:
    // of 3000 characters the first 1023 reach the box.
    VApplication::AlertBox("%s", longText.c_str());
    StopCapture();

    ASSERT_EQ(2u, box.shown.size());
    EXPECT_EQ("Preset Kick has 3 errors", box.shown[0].text);
    EXPECT_EQ("Alert", box.shown[0].caption);
    EXPECT_EQ(0u, box.shown[0].style);
    EXPECT_EQ(reinterpret_cast<void*>(0x1234), box.shown[0].owner);
    EXPECT_EQ(std::string(1023, 'x'), box.shown[1].text);
}

// A plain top-level window of the test's own class.
HWND MakeWindow(const wchar_t* title)
{
    // Registered once per process on the first call, since registering the same class name again
    // would fail. A zero atom means failure, and each call then returns null.
    static const ATOM windowClass = [] {
        WNDCLASSW description = {};
        description.lpfnWndProc = ::DefWindowProcW;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.lpszClassName = L"DialogTestsWindow";
        return ::RegisterClassW(&description);
    }();
    if (windowClass == 0)
        return nullptr;
    return ::CreateWindowExW(0, L"DialogTestsWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                             nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

TEST_F(Dialogs, AQuestionGivesTheFocusBack)
{
    const HWND front = MakeWindow(L"front");
    const HWND other = MakeWindow(L"other");
    ASSERT_NE(nullptr, front);
    ASSERT_NE(nullptr, other);
    ::SetForegroundWindow(front);
    ::SetFocus(front);
    // GetFocus only sees windows of the calling thread, which is why both windows are created on
    // the test's own thread.
    ASSERT_EQ(front, ::GetFocus());

    FakeMessageBox box;
    box.answers = {IDYES};
    // The box takes the focus away while it is open.
    box.whileShown = [other] { ::SetFocus(other); };
    // The hook has moved the focus to the other window by the time the box returns, so finding it
    // on the front window again is the work of the question itself.
    EXPECT_EQ(0, VApplication::DialogYesNo("Quit?"));
    EXPECT_EQ(front, ::GetFocus());
    // Windows may refuse to bring a window to the foreground, for instance while the user works in
    // another program, so the owner is checked only when it did.
    if (::GetForegroundWindow() == front) {
        EXPECT_EQ(static_cast<void*>(front), box.shown.at(0).owner);
    }
    ::DestroyWindow(other);
    ::DestroyWindow(front);
}

// The first visible dialog of this process captioned "Confirm:".
HWND FindQuestionBox()
{
    // Handed to the callback through its LPARAM, because a lambda that captures cannot be used as
    // a Windows callback. found stays null when no window matches.
    struct Search
    {
        DWORD process;
        HWND found;
    } search = {::GetCurrentProcessId(), nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            Search& s = *reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            wchar_t caption[64] = {0};
            ::GetWindowTextW(window, caption, 64);
            // The process check keeps out a box with the same caption from another program or from
            // another run of these tests.
            if (process == s.process && ::IsWindowVisible(window) && std::wstring(caption) == L"Confirm:") {
                s.found = window;
                // Returning FALSE ends the search at the first match. EnumWindows then returns
                // zero as well, so the result is taken from found and not from its return value.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(Dialogs, ARealQuestionAnsweredYes)
{
    // A box left open from before would be pressed by the watcher in place of the new one.
    ASSERT_EQ(nullptr, FindQuestionBox());
    // Only this flag is shared while both threads run. shownText and pressed are written by the
    // watcher alone and read here after the join, so they need no lock.
    std::atomic<bool> done{false};
    std::string shownText;
    bool pressed = false;
    // Waits for the box, reads its text and presses Yes, again while the box
    // stays up; the limit only guards against a box that never appears.
    std::thread watcher([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Due at once, so the first press comes as soon as the box is found; later ones wait two
        // seconds each, while the search repeats about every 20 milliseconds.
        auto nextPress = std::chrono::steady_clock::now();
        while (!done.load() && std::chrono::steady_clock::now() < limit) {
            if (const HWND found = FindQuestionBox()) {
                if (shownText.empty()) {
                    wchar_t text[256] = {0};
                    ::GetDlgItemTextW(found, 0xFFFF, text, 256);
                    shownText = Narrow(text);
                }
                if (std::chrono::steady_clock::now() >= nextPress) {
                    // Posted and not sent, so the watcher does not wait for the dialog to handle
                    // it. The or with pressed keeps an earlier success if a later post fails
                    // because the box has just closed.
                    pressed = ::PostMessageW(found, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                                             reinterpret_cast<LPARAM>(::GetDlgItem(found, IDYES))) != 0 ||
                              pressed;
                    nextPress = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // This blocks the test's thread until the box closes, so the press has to come from the
    // watcher.
    const int32_t answer = VApplication::DialogYesNo("Replace \xE2\x80\x9CKick\xE2\x80\x9D?");
    // Set before the join, or the watcher would go on searching until its 60 seconds ran out.
    done.store(true);
    watcher.join();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(0, answer);
    EXPECT_EQ("Replace \xE2\x80\x9CKick\xE2\x80\x9D?", shownText);
    EXPECT_EQ(nullptr, FindQuestionBox());
}

} // namespace
} // namespace DialogTests_
