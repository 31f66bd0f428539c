// The root's window on Windows, driven with real messages: its two classes
// and their lifetime, creation inside the host's window, the messages that
// become the root's events, the keyboard hook seen through real keys, the
// idle flush's paint list and the double-buffered paint read back from the
// window, the developer switches, and what happens when something fails.

#include "VCtrl/Ctrl.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/win32/NativeRootViewWin32.h"

#include "VFoundation/VException.h"
#include "VFoundation/VLog.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include "../../../application/tests/win32/ChildRunWin32.h"
#include "../../../application/tests/win32/FakeShell.h"
#include "DibCanvas.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace RootWindowTests_ {

namespace {

using namespace VCtrl;
using win32apptest::ChildRun;
using win32filetest::Narrow;
using win32filetest::TempFolder;
using win32filetest::Wide;

// A hang guard only: every wait ends on what it waits for.
constexpr ULONGLONG kHangLimitMilliseconds = 120000;
// Private to the tests: numbers from WM_APP up are left to applications, so no system message
// carries this one. Settle posts it to the thread and Take notes it, which tells the tests how far
// the queue has been read.
constexpr UINT kSentinel = WM_APP + 17;
// The root fits inside the 400 by 300 frame, so its whole client area can be painted and read
// back. Expected rectangles below depend on this size: one at 290,190 of 20 by 20 is cut to 10 by
// 10.
constexpr int kRootWidth = 300;
constexpr int kRootHeight = 200;
const SColour kBlue(0, 0, 255, 255);
const SColour kRed(255, 0, 0, 255);

std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into 160 bytes. vsnprintf cuts longer text at 159 characters and still ends it with a
// null, so an event text must stay shorter than that to compare reliably. The declaration above
// carries the attribute that makes the compiler check the arguments.
std::string Text(const char* format, ...)
{
    char buffer[160];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

// Rectangles are compared as text so that a failure prints readable numbers. The form is origin,
// then size, not the far corner: SRect(10, 10, 20, 10) reads "10,10 20x10" and reaches to x 30.
std::string RectText(const SRect& r)
{
    return Text("%d,%d %dx%d", r.m_origin.m_x, r.m_origin.m_y, r.m_size.m_width, r.m_size.m_height);
}

std::vector<std::string> RectTexts(const std::vector<SRect>& rects)
{
    std::vector<std::string> texts;
    for (const SRect& r : rects)
        texts.push_back(RectText(r));
    return texts;
}

// An exception whose stack trace outlives its catch.
std::string s_lastTrace;
class TracedException : public VException
{
public:
    TracedException() : VException(kFileNotFound, nullptr, "traced", -1) {}
    // The base call comes first so that the trace copied afterwards already holds the new entry.
    // The copy goes to a static string because the keyboard hook swallows the exception and a test
    // could not ask the object itself. Tests clear s_lastTrace before they provoke a failure.
    void AppendStackTrace(const char* function, int stage) override
    {
        VException::AppendStackTrace(function, stage);
        s_lastTrace = StackTrace().Buffer();
    }
};

// The two faults take different catch paths in the code under test: Traced is a VException and
// gets a stack entry, Other is a standard exception that has to be turned into a VException or
// reported as unknown.
enum class Fault { None, Traced, Other };

// Returns normally for Fault::None, so the overrides below can call it unconditionally and a test
// switches a failure on by setting one field.
void Throw(Fault fault)
{
    if (fault == Fault::Traced)
        throw TracedException();
    if (fault == Fault::Other)
        throw std::runtime_error("not ours");
}

// Earlier files of a unity batch may have let windows.h rename Ctrl's
// GetObject to GetObjectA before Ctrl.h was read. The library defines only
// GetObject, so a control class made here then spells the override out.
template <typename T, typename = void>
struct RenamedGetObject : std::false_type
{
};
// Chosen when &T::GetObjectA names a member, which is the case if the macro was active while the
// class was read. Otherwise the substitution fails silently and the general template above gives
// false.
template <typename T>
struct RenamedGetObject<T, std::void_t<decltype(&T::GetObjectA)>> : std::true_type
{
};

// The second argument is worked out from Base, so users write just Spelled<Ctrl>. This general
// form adds nothing but the inherited constructors.
template <class Base, bool = RenamedGetObject<Base>::value>
class Spelled : public Base
{
public:
    using Base::Base;
};
template <class Base>
class Spelled<Base, true> : public Base
{
public:
    using Base::Base;
    // The renamed name is written out in full, so this overrides the renamed virtual whether or
    // not the macro is active at this point. Without it a class made from such a base would miss
    // that override.
    VObject* GetObjectA() override { return this; }
};

// Records the events the window hands over, draws a blue ground with a red
// mark, and takes the keys it is told to.
class TestRoot : public Spelled<CtrlRootVstGui>
{
public:
    explicit TestRoot(int width = kRootWidth, int height = kRootHeight)
        : Spelled<CtrlRootVstGui>(SRect(0, 0, width, height))
    {
    }

    // The mouse overrides note the event first and then hand it to the base class, whose answer
    // they return. Controls, capture and focus therefore behave as in a plain root, and the note
    // stands before anything the click sets off.
    bool OnMouseLButtonDown(const SPoint& p, int mods) override
    {
        Mouse("LBD", p, mods);
        return CtrlRootVstGui::OnMouseLButtonDown(p, mods);
    }
    bool OnMouseLButtonUp(const SPoint& p, int mods) override
    {
        Mouse("LBU", p, mods);
        return CtrlRootVstGui::OnMouseLButtonUp(p, mods);
    }
    bool OnMouseLButtonDblClick(const SPoint& p, int mods) override
    {
        Mouse("LDC", p, mods);
        return CtrlRootVstGui::OnMouseLButtonDblClick(p, mods);
    }
    bool OnMouseRButtonDown(const SPoint& p, int mods) override
    {
        Mouse("RBD", p, mods);
        return CtrlRootVstGui::OnMouseRButtonDown(p, mods);
    }
    bool OnMouseRButtonUp(const SPoint& p, int mods) override
    {
        Mouse("RBU", p, mods);
        return CtrlRootVstGui::OnMouseRButtonUp(p, mods);
    }
    bool OnMouseMove(const SPoint& p, int mods) override
    {
        // Just the note is left out when noteMoves is off; the base class still gets the move.
        if (noteMoves)
            Mouse("move", p, mods);
        return CtrlRootVstGui::OnMouseMove(p, mods);
    }
    bool OnMouseWheel(const SPoint& p, float delta, int mods) override
    {
        // The base class is not asked, and the wheel counts as taken. The delta is written with
        // two decimals, which shows fractions of a notch: a wheel value of 60 gives "0.50".
        events.push_back(Text("wheel %d,%d %.2f %d", p.m_x, p.m_y, delta, mods));
        return true;
    }
    // Notes the key before it may throw, and answers from handledKeys without asking the base
    // class. The modifiers go to keyMods and not into the text, so the expected event lists need
    // not repeat them.
    bool OnKeyDown(int key, int mods) override
    {
        events.push_back(Text("down %d", key));
        keyMods.push_back(mods);
        Throw(keyFault);
        return handledKeys.count(key) != 0;
    }
    bool OnKeyUp(int key, int mods) override
    {
        events.push_back(Text("up %d", key));
        keyMods.push_back(mods);
        return handledKeys.count(key) != 0;
    }
    // The answer decides whether a Shift press still goes on to the host. In the tests below the
    // bits are 1 for Shift, 2 for Control, 4 for Alt and 8 for the left Windows key.
    bool OnModifiersChanged(int mods) override
    {
        events.push_back(Text("mods %d", mods));
        return consumeModifiers;
    }
    bool OnChar(unsigned int character) override
    {
        events.push_back(Text("char %u", character));
        // Not taken, so the window passes the character back to the window that had the focus
        // before, if it remembers one.
        return false;
    }
    bool OnTimer(int id) override
    {
        events.push_back(Text("timer %d", id));
        return true;
    }
    using CtrlRootVstGui::Draw;
    // The update rectangle is noted before the possible throw, so a failed paint is listed too.
    // The ground fills just the update rectangle; an area that was not asked for keeps its old
    // pixels, which lets the tests tell a fresh drawing from a copied one.
    void Draw(IGraphicsContext& context) override
    {
        updates.push_back(context.GetUpdateRect());
        Throw(drawFault);
        context.DrawRectSolid(context.GetUpdateRect(), ground);
        context.DrawRectSolid(mark, kRed);
    }

    std::vector<std::string> events;
    // One entry for each call of OnKeyDown or OnKeyUp, in call order. Its indexes do not match
    // those of events, which also holds modifier changes and the loop's own notes.
    std::vector<int> keyMods;
    // One entry for each call of Draw, so the size tells how often the root was drawn as well as
    // where.
    std::vector<SRect> updates;
    std::set<int> handledKeys;
    bool consumeModifiers = false;
    // Off where the real pointer, left over the window, could move in between.
    bool noteMoves = true;
    Fault keyFault = Fault::None;
    Fault drawFault = Fault::None;
    SColour ground = kBlue;
    // Covers the pixels x 20 to 29 and y 30 to 39 before any offset.
    SRect mark = SRect(20, 30, 10, 10);

private:
    void Mouse(const char* name, const SPoint& p, int mods)
    {
        events.push_back(Text("%s %d,%d %d", name, p.m_x, p.m_y, mods));
    }
};

// Counts presses and takes them, without passing them to the base class, so a count of 1 shows
// that a click on the window reached this control.
class ClickedCtrl : public Spelled<Ctrl>
{
public:
    bool OnMouseLButtonDown(const SPoint&, int) override
    {
        ++clicks;
        return true;
    }
    int clicks = 0;
};

// What the thread's loop took: key and character messages of every window,
// and the sentinels.
struct Seen
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Grows until a test clears it. Tests that look for a message clear it first, since an older entry
// would answer as well as a new one.
std::vector<Seen> s_seen;
// Its window's key messages are noted among its events as the loop takes them.
TestRoot* s_noted = nullptr;
HWND s_notedWindow = nullptr;

// Runs before the message is dispatched, which fixes the order in events: the loop's "WM_KEYDOWN
// 66" stands ahead of the "down 66" the window then causes. A message the hook swallowed is not
// handed to the loop and leaves no note here.
void Take(const MSG& message)
{
    const UINT m = message.message;
    if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == kSentinel)
        s_seen.push_back({message.hwnd, m, message.wParam, message.lParam});
    if (s_noted != nullptr && message.hwnd == s_notedWindow && (m == WM_KEYDOWN || m == WM_KEYUP))
        s_noted->events.push_back(Text("%s %d", m == WM_KEYDOWN ? "WM_KEYDOWN" : "WM_KEYUP",
                                       static_cast<int>(message.wParam)));
}

// Runs the thread's messages until done() holds; false at the hang limit.
// Only removing reads: a peek that leaves a key in the queue calls the
// keyboard hook too.
bool PumpUntil(const std::function<bool()>& done)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        MSG message;
        // Empties the queue before done() is asked, so the condition sees the effect of what was
        // waiting. There is no TranslateMessage: real key presses produce no WM_CHAR here, and the
        // expected event lists contain none. Dispatching a thread message such as the sentinel
        // does nothing, as it has no window.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            Take(message);
            DispatchMessageW(&message);
        }
        // Asked at least once, even with an empty queue, and ahead of the time limit, so a
        // condition that comes true in the last round still counts as met.
        if (done())
            return true;
        if (GetTickCount64() - start > kHangLimitMilliseconds)
            return false;
        // Sleeps until something arrives, but for no more than 100 ms, because done() may depend
        // on state that changes without a message to this thread, such as which window is in the
        // foreground.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
}

// Every message posted before it has been handled.
bool Settle()
{
    // Every call gets its own number, so a sentinel left in s_seen by an earlier call cannot end
    // this wait. Plain increments suffice, since the tests run on the one thread that owns the
    // windows.
    static WPARAM s_serial = 0;
    const WPARAM mine = ++s_serial;
    // Posted to the thread and not to a window, so it reaches the loop whatever windows exist,
    // even in TearDown after the host is destroyed.
    PostThreadMessageW(GetCurrentThreadId(), kSentinel, mine, 0);
    return PumpUntil([mine] {
        return !s_seen.empty() && s_seen.back().message == kSentinel && s_seen.back().wParam == mine;
    });
}

// The key and character messages the loop took, without sentinels.
std::vector<std::string> KeyMessagesSeen(HWND window)
{
    // A null window takes the messages of all windows. Tests use that to show that a key was
    // posted nowhere, or that there was no second copy beside the expected one.
    std::vector<std::string> texts;
    for (const Seen& seen : s_seen) {
        if (seen.message == kSentinel || (window != nullptr && seen.window != window))
            continue;
        texts.push_back(Text("%u %d %lld", seen.message, static_cast<int>(seen.wParam),
                             static_cast<long long>(seen.lParam)));
    }
    return texts;
}

// Must keep the format used in KeyMessagesSeen, as expected and seen messages are compared as
// text. The whole lParam is included, so a lost repeat count, scan code or transition bit shows up
// as a difference.
std::string KeyMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Text("%u %d %lld", message, static_cast<int>(wParam), static_cast<long long>(lParam));
}

// Until the loop took that message for that window.
bool PumpUntilSeen(HWND window, UINT message, WPARAM wParam)
{
    // Looks through everything noted since s_seen was last cleared, not just at new messages. A
    // caller that forgets to clear it may return at once on an old match.
    return PumpUntil([=] {
        for (const Seen& seen : s_seen)
            if (seen.window == window && seen.message == message && seen.wParam == wParam)
                return true;
        return false;
    });
}

// SendInput puts the key into the system's input stream, so it goes to whatever window has the
// focus and passes the keyboard hook when the loop removes it. A WM_KEYDOWN sent with SendMessageW
// goes straight to the window procedure and skips the hook; tests choose between the two for that
// reason.
void SendKey(WORD key, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

// Ends key and character messages here with 0, so the default procedure does nothing with them.
// Take has noted them by then.
LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr wchar_t kHostClass[] = L"RootWindowTestsHost";

// TearDown unregisters the class again, which works only once its windows are gone. The crash
// child registers it too and leaves the rest to the end of its process.
void RegisterHostClass()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &HostProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kHostClass;
    RegisterClassW(&windowClass);
}

// With a parent the window is a bare child whose client area equals the given size. Without one it
// has a frame and a caption, so its client area is smaller than the size given. Both are visible,
// as a hidden window would get no paint.
HWND MakeWindow(HWND parent, int width, int height)
{
    const DWORD style = (parent != nullptr ? WS_CHILD : WS_OVERLAPPEDWINDOW) | WS_VISIBLE;
    return CreateWindowExW(0, kHostClass, L"Root window test", style, 0, 0, width, height, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Computes the expected name independently of RootWindowClassName. The low 32 bits of the module
// handle go in as eight hexadecimal digits, so two modules in one process normally register
// different names: a module at 0x140000000 gives "Plugin40000000".
std::string ClassName(int which)
{
    return Text(which == 0 ? "Plugin%08x" : "OVWindowClass%08x",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr))));
}

bool ClassRegistered(int which)
{
    WNDCLASSEXA info = {};
    // The size must be filled in before the call, as the extended query checks it.
    info.cbSize = sizeof info;
    return GetClassInfoExA(GetModuleHandleW(nullptr), ClassName(which).c_str(), &info) != 0;
}

// Where a window lies inside its parent.
SRect PlaceInParent(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    // Maps the rectangle as two points, its corners, from screen coordinates to those of the
    // parent's client area. Reading the result of GetWindowRect alone would make the answer depend
    // on where the host lies on the screen.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return SRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

SSize ClientSize(HWND window)
{
    RECT r = {};
    GetClientRect(window, &r);
    // A client rectangle starts at 0,0, so its right and bottom edges are the width and height.
    return SSize(r.right, r.bottom);
}

SSize BitmapSize(HBITMAP bitmap)
{
    BITMAP facts = {};
    // A null or already deleted handle gives 0 by 0 instead of leaving the fields unset. The W is
    // spelled out because plain GetObject is a macro in the Windows headers.
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof facts, &facts) == 0)
        return SSize(0, 0);
    return SSize(facts.bmWidth, facts.bmHeight);
}

// Packs a colour as red, green, blue from the high byte down and drops the alpha, for comparison
// with Canvas::At: kBlue becomes 0x0000FF and kRed 0xFF0000.
uint32_t Rgb(const SColour& c)
{
    return (static_cast<uint32_t>(c.iRed()) << 16) | (static_cast<uint32_t>(c.iGreen()) << 8) | c.iBlue();
}

// Captures every traced line while it lives.
class CapturingLog : public VLog
{
public:
    // Pieces are joined as they come, with no line break added, so a search finds text that was
    // traced in several parts. A null line adds nothing.
    void AddString(const char* line) override { text += line != nullptr ? line : ""; }
    std::string text;
};

class LogCapture
{
public:
    // The startup flag is saved in the initialiser list, before SetSafeStartup runs in the body,
    // so the destructor can put the earlier value back.
    LogCapture() : m_inStartup(VLog::ms_bInStartup.load())
    {
        VLog::SetSafeStartup();
        m_log = new CapturingLog();
        VLog::SetLog(m_log);
    }
    ~LogCapture()
    {
        // The log is taken out of use before its creator's reference is released, so nothing
        // traced in between can reach it through a reference that is gone.
        VLog::SetLog(nullptr);
        m_log->Release();
        VLog::ms_bInStartup.store(m_inStartup);
    }
    // A copy would release the same log a second time and restore the startup flag twice.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::string& Text() const { return m_log->text; }

private:
    bool m_inStartup;
    CapturingLog* m_log;
};

// Walks the whole tree but does not look inside a menu it has counted. A menu that lies in a panel
// is found through the recursion, so a menu forgotten below the first level still shows.
int CountOptionMenus(Ctrl* control)
{
    int count = 0;
    for (int i = 0; i < control->ChildCtrlCount(); ++i) {
        Ctrl* child = control->GetChildAtIndex(i);
        if (child == nullptr)
            continue;
        count += child->IsKindOfClass(CtrlOptionMenu::TheClass()) ? 1 : CountOptionMenus(child);
    }
    return count;
}

// A host window holding a frame that holds the root's window.
class RootWindowWin32 : public ::testing::Test
{
protected:
    // Builds from the outside in: host, frame, root window. The frame between root and host
    // matters, because a key that nobody takes goes to the frame's parent and a resize of the root
    // also resizes the frame. A failed ASSERT here skips the test body; TearDown still runs.
    void SetUp() override
    {
        RegisterHostClass();
        m_host = MakeWindow(nullptr, 500, 400);
        ASSERT_NE(m_host, nullptr);
        m_frame = MakeWindow(m_host, 400, 300);
        ASSERT_NE(m_frame, nullptr);
        m_root = VObjectRef<TestRoot>(new TestRoot(), true);
        m_root->GCreateWindow(m_frame, 30, 40, kRootWidth, kRootHeight);
        // The pointer is null if the window could not be created, since the root then keeps no
        // native view.
        m_view = dynamic_cast<NativeRootViewWin32*>(m_root->GetNativeView());
        ASSERT_NE(m_view, nullptr);
        m_window = m_view->GetRootWindow();
        ASSERT_NE(m_window, nullptr);
        s_noted = m_root.Get();
        s_notedWindow = m_window;
        s_seen.clear();
    }

    void TearDown() override
    {
        // Cleared first, so that key messages still read during the shutdown are not noted in a
        // root that is about to go.
        s_noted = nullptr;
        s_notedWindow = nullptr;
        // The modal and the focused control are static and outlast the fixture. They are let go
        // before the children are removed, so they cannot carry a control of this test into the
        // next one.
        Ctrl::SetModalCtrl(nullptr);
        Ctrl::SetFocusCtrl(nullptr);
        // The reference is empty if SetUp stopped early. Tests may also have closed the window
        // already; a second GDestroyWindow does nothing.
        if (m_root.Get() != nullptr) {
            m_root->GDestroyWindow();
            m_root->RemoveAllChildren();
        }
        m_root = VObjectRef<TestRoot>();
        if (IsWindow(m_host))
            DestroyWindow(m_host);
        // Handles what the closing windows left in the queue while the host class is still
        // registered.
        Settle();
        s_seen.clear();
        UnregisterClassW(kHostClass, GetModuleHandleW(nullptr));
        // Checked after every test of the fixture: a window left open or a hook left installed
        // would otherwise change the results of later tests instead of failing here.
        EXPECT_EQ(NativeRootViewWin32::ClassUseCount(), 0);
        EXPECT_EQ(NativeRootViewWin32::HookOwner(), nullptr);
    }

    // Everything invalidated so far painted: the pending full repaints
    // flushed and the window's update region drawn.
    void PaintAll()
    {
        // The first two calls use up the two full repaints a new window has pending. With those
        // gone, the Invalidate that follows marks the root in the ordinary way and UpdateWindow
        // draws it at once. The updates are cleared last, so a test sees just what it causes
        // itself.
        m_root->ExtIdle();
        m_root->ExtIdle();
        m_root->Invalidate();
        m_root->ExtIdle();
        UpdateWindow(m_window);
        m_root->updates.clear();
    }

    // Each rectangle invalidated and flushed on its own.
    void Flush(const std::vector<SRect>& rects)
    {
        // An idle call after each rectangle puts them into separate flushes. Merging then happens
        // in the window's paint list, and not among rectangles the root is still gathering.
        for (const SRect& r : rects) {
            m_root->Invalidate(r.m_origin.m_x, r.m_origin.m_y, r.m_size.m_width, r.m_size.m_height, nullptr);
            m_root->ExtIdle();
        }
    }

    // Copies the entries, as a paint empties the list.
    std::vector<SRect> PaintList() const
    {
        std::vector<SRect> list;
        for (int i = 0; i < m_view->PaintCount(); ++i)
            list.push_back(m_view->PaintEntry(i));
        return list;
    }

    // The window's pixels as the screen would show them.
    void ReadWindow(dibcanvas::Canvas& canvas)
    {
        HDC dc = GetDC(m_window);
        BitBlt(canvas.Dc(), 0, 0, canvas.Width(), canvas.Height(), dc, 0, 0, SRCCOPY);
        ReleaseDC(m_window, dc);
    }

    // Wheel messages carry screen coordinates, unlike the other mouse messages. A test gives
    // client coordinates and this makes the packed value the system would send, wherever the host
    // window lies.
    LPARAM ScreenPoint(int x, int y)
    {
        POINT p = {x, y};
        ClientToScreen(m_window, &p);
        return MAKELPARAM(p.x, p.y);
    }

    // The host the foreground window and the root's window the focus, as a
    // person clicking into the editor would leave them.
    bool FocusTheRoot()
    {
        SetForegroundWindow(m_host);
        // Windows may refuse or delay a change of the foreground window, so the request is
        // repeated until it holds. The focus is set only where it is missing: setting it again in
        // every round would achieve nothing. Returns false if the hang limit passes first.
        return PumpUntil([this] {
            if (GetForegroundWindow() != m_host) {
                SetForegroundWindow(m_host);
                return false;
            }
            if (GetFocus() != m_window)
                SetFocus(m_window);
            return GetFocus() == m_window;
        });
    }

    HWND m_host = nullptr;
    HWND m_frame = nullptr;
    VObjectRef<TestRoot> m_root;
    // This and m_window belong to one creation of the window. A test that calls GDestroyWindow and
    // GCreateWindow must fetch both again, and also s_notedWindow if it relies on the loop's
    // notes.
    NativeRootViewWin32* m_view = nullptr;
    HWND m_window = nullptr;
};

// ---------------------------------------------------------------------------
// Classes and creation

TEST_F(RootWindowWin32, CreationMakesAChildAtTheParentsCornerWithTwoFullRepaintsPending)
{
    EXPECT_EQ(GetParent(m_window), m_frame);
    const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
    // Masked, so other style bits may differ without failing the test.
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
    // x 30 and y 40 were given.
    EXPECT_EQ(RectText(PlaceInParent(m_window)), RectText(SRect(0, 0, kRootWidth, kRootHeight)));
    char title[32] = {};
    GetWindowTextA(m_window, title, sizeof title);
    EXPECT_STREQ(title, "Window");

    // Each of the first two idle flushes repaints the whole root.
    const SRect whole(0, 0, kRootWidth, kRootHeight);
    EXPECT_EQ(m_view->PendingFullRepaints(), 2);
    m_root->ExtIdle();
    EXPECT_EQ(m_view->PendingFullRepaints(), 1);
    EXPECT_EQ(RectTexts(PaintList()), RectTexts({whole}));
    UpdateWindow(m_window);
    EXPECT_EQ(RectTexts(m_root->updates), RectTexts({whole}));
    m_root->ExtIdle();
    EXPECT_EQ(m_view->PendingFullRepaints(), 0);
    UpdateWindow(m_window);
    // The third flush has nothing pending: the list stays empty and the UpdateWindow after it
    // draws nothing, which leaves two updates in all.
    m_root->ExtIdle();
    EXPECT_EQ(m_view->PaintCount(), 0);
    UpdateWindow(m_window);
    EXPECT_EQ(RectTexts(m_root->updates), RectTexts({whole, whole}));

    // Without a parent the window stands on its own.
    VObjectRef<TestRoot> alone(new TestRoot(120, 80), true);
    alone->GCreateWindow(nullptr, 0, 0, 120, 80);
    auto* aloneView = dynamic_cast<NativeRootViewWin32*>(alone->GetNativeView());
    ASSERT_NE(aloneView, nullptr);
    ASSERT_NE(aloneView->GetRootWindow(), nullptr);
    // GetParent gives null for a top window without an owner, and the missing WS_CHILD bit
    // confirms that this is not a child of the desktop in disguise.
    EXPECT_EQ(GetParent(aloneView->GetRootWindow()), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(aloneView->GetRootWindow(), GWL_STYLE) & WS_CHILD, 0);
    EXPECT_EQ(aloneView->PendingFullRepaints(), 2);
    alone->GDestroyWindow();
}

TEST_F(RootWindowWin32, TheClassesAreRegisteredOnceAndGoWithTheLastWindow)
{
    EXPECT_STREQ(RootWindowClassName(0), ClassName(0).c_str());
    EXPECT_STREQ(RootWindowClassName(1), ClassName(1).c_str());
    char className[64] = {};
    GetClassNameA(m_window, className, sizeof className);
    EXPECT_EQ(std::string(className), ClassName(1));
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExA(GetModuleHandleW(nullptr), ClassName(0).c_str(), &info));
    // Both styles are compared whole and not masked, so an added style bit fails the test. Without
    // CS_DBLCLKS Windows would send a second plain press in place of WM_LBUTTONDBLCLK.
    EXPECT_EQ(info.style, static_cast<UINT>(CS_GLOBALCLASS));
    ASSERT_TRUE(GetClassInfoExA(GetModuleHandleW(nullptr), ClassName(1).c_str(), &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_DBLCLKS));
    // With no class cursor the default handling does not put a cursor back over the one chosen by
    // the program whenever the pointer moves.
    EXPECT_EQ(info.hCursor, nullptr);

    // A second editor open beside the first.
    EXPECT_EQ(NativeRootViewWin32::ClassUseCount(), 1);
    VObjectRef<TestRoot> second(new TestRoot(), true);
    second->GCreateWindow(m_host, 0, 0, kRootWidth, kRootHeight);
    ASSERT_NE(second->GetNativeView(), nullptr);
    EXPECT_EQ(NativeRootViewWin32::ClassUseCount(), 2);

    struct Step
    {
        const char* name;
        TestRoot* closed;
        int uses;
        bool registered;
    };
    // The order of the steps is the test: closing the first window brings the count from 2 to 1
    // and both classes must stay for the second; closing that one brings it to 0 and both must go.
    const Step steps[] = {{"first closed", m_root.Get(), 1, true}, {"second closed", second.Get(), 0, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.closed->GDestroyWindow();
        EXPECT_EQ(NativeRootViewWin32::ClassUseCount(), step.uses);
        EXPECT_EQ(ClassRegistered(0), step.registered);
        EXPECT_EQ(ClassRegistered(1), step.registered);
    }
}

TEST_F(RootWindowWin32, TheRootAndItsControlsOutliveTheWindowAndTakeANewOne)
{
    ClickedCtrl* control = new ClickedCtrl();
    control->Init(3, SRect(10, 10, 50, 50), m_root.Get(), nullptr);
    // Gives up the creator's reference. The pointer stays usable below because the root holds the
    // control as its child, which is what the test checks once the window is gone.
    control->Release();
    const HWND old = m_window;

    m_root->GDestroyWindow();
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(m_root->GetNativeView(), nullptr);
    // Again without a window, and the calls that need one.
    m_root->GDestroyWindow();
    m_root->Invalidate();
    m_root->ExtIdle();
    m_root->ExtDraw(SRect(), nullptr);
    EXPECT_EQ(m_root->GetModifiers(), 0);
    // Zero and not minus one: the second GDestroyWindow gave back no further use of the classes.
    EXPECT_EQ(NativeRootViewWin32::ClassUseCount(), 0);
    ASSERT_EQ(m_root->ChildCtrlCount(), 1);
    EXPECT_EQ(m_root->GetChildAtIndex(0), control);

    m_root->GCreateWindow(m_frame, 0, 0, kRootWidth, kRootHeight);
    m_view = dynamic_cast<NativeRootViewWin32*>(m_root->GetNativeView());
    ASSERT_NE(m_view, nullptr);
    m_window = m_view->GetRootWindow();
    ASSERT_NE(m_window, nullptr);
    EXPECT_EQ(m_view->PendingFullRepaints(), 2);
    // The point 20,20 lies in the control, which covers 10 to 59 both ways. The release is sent
    // too, so that the mouse is not left captured.
    SendMessageW(m_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageW(m_window, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(control->clicks, 1);
    PaintAll();
    EXPECT_EQ(BitmapSize(m_view->GetBackBuffer()), SSize(kRootWidth, kRootHeight));
}

TEST_F(RootWindowWin32, AFailedCreationLeavesNoWindowAndEveryCallDoesNothing)
{
    // A handle whose window has just been destroyed is a parent Windows refuses, so the creation
    // fails in the system call itself and not through a switch made for the test.
    const HWND gone = MakeWindow(m_host, 10, 10);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    VObjectRef<TestRoot> root(new TestRoot(), true);
    root->GCreateWindow(gone, 0, 0, kRootWidth, kRootHeight);
    EXPECT_EQ(root->GetNativeView(), nullptr);
    // Just the fixture's own window is counted; the failed attempt has given its use back.
    EXPECT_EQ(NativeRootViewWin32::ClassUseCount(), 1);

    root->Invalidate(10, 10, 20, 20, nullptr);
    root->ExtIdle();
    root->ExtDraw(SRect(), nullptr);
    // Both size calls still change the root's rectangle, though there is no window to follow. The
    // size checked below is that of the later call, 90 by 90.
    root->SetRect(0, 0, 100, 100);
    root->SetRectNoResizeWindow(0, 0, 90, 90);
    EXPECT_EQ(root->GetModifiers(), 0);
    EXPECT_EQ(root->GetRect().m_size, SSize(90, 90));
    root->GDestroyWindow();
    EXPECT_TRUE(root->updates.empty());
    EXPECT_EQ(NativeRootViewWin32::ClassUseCount(), 1);
}

// ---------------------------------------------------------------------------
// Messages into the window procedure

struct Message
{
    UINT message;
    WPARAM wParam;
    int x, y; // client coordinates; the wheel's are made screen coordinates
    // What SendMessageW must return: in the cases below 1 for the wheel, the double click and the
    // background erase, and 0 for the others.
    LRESULT result;
};

TEST_F(RootWindowWin32, MessagesBecomeTheRootsEvents)
{
    struct Case
    {
        const char* name;
        std::vector<Message> messages;
        std::vector<std::string> events;
    };
    // The wheel's distance sits in the high word as a signed 16-bit number. Here -240 is stored as
    // 0xFF10 and must be read back as -240, so that divided by 120 it gives the -2.00 expected
    // below; read as unsigned it would be 65296.
    const WPARAM back = MAKEWPARAM(0, static_cast<WORD>(-240));
    // The last number of a button or move event is the modifier value: 16 while the left button is
    // down, 32 for the right, 48 for both. A release reports what is still held afterwards, so
    // letting go of the left button first gives 32. The double click itself reports 0.
    const Case cases[] = {
        {"wheel notch", {{WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 10, 20, 1}}, {"wheel 10,20 1.00 0"}},
        {"half notch of a fine wheel", {{WM_MOUSEWHEEL, MAKEWPARAM(0, 60), 10, 20, 1}}, {"wheel 10,20 0.50 0"}},
        {"two notches back", {{WM_MOUSEWHEEL, back, 0, 0, 1}}, {"wheel 0,0 -2.00 0"}},
        {"double click",
         {{WM_LBUTTONDOWN, MK_LBUTTON, 5, 6, 0},
          {WM_LBUTTONUP, 0, 5, 6, 0},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, 5, 6, 1},
          {WM_LBUTTONUP, 0, 5, 6, 0}},
         {"LBD 5,6 16", "LBU 5,6 0", "LDC 5,6 0", "LBU 5,6 0"}},
        {"right drag",
         {{WM_RBUTTONDOWN, MK_RBUTTON, 3, 4, 0}, {WM_MOUSEMOVE, MK_RBUTTON, 7, 8, 0}, {WM_RBUTTONUP, 0, 7, 8, 0}},
         {"RBD 3,4 32", "move 7,8 32", "RBU 7,8 0"}},
        {"both buttons",
         {{WM_LBUTTONDOWN, MK_LBUTTON, 1, 1, 0},
          {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 1, 1, 0},
          {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 2, 2, 0},
          {WM_LBUTTONUP, MK_RBUTTON, 2, 2, 0},
          {WM_RBUTTONUP, 0, 2, 2, 0}},
         {"LBD 1,1 16", "RBD 1,1 48", "move 2,2 48", "LBU 2,2 32", "RBU 2,2 0"}},
        {"timer", {{WM_TIMER, 17, 0, 0, 0}}, {"timer 17"}},
        {"background erase", {{WM_ERASEBKGND, 0, 0, 0, 1}}, {}},
        {"character nobody takes", {{WM_CHAR, 'x', 0, 0, 0}}, {"char 120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_root->events.clear();
        for (const Message& m : c.messages) {
            // The events expected for the wheel are in client coordinates, so these cases also
            // show that the window converts the point back. SendMessageW calls the window
            // procedure directly, without reading the queue, so the real pointer adds no events
            // here.
            const LPARAM lParam = m.message == WM_MOUSEWHEEL ? ScreenPoint(m.x, m.y) : MAKELPARAM(m.x, m.y);
            EXPECT_EQ(SendMessageW(m_window, m.message, m.wParam, lParam), m.result) << m.message;
        }
        EXPECT_EQ(m_root->events, c.events);
        // Each case has to leave no button tracked as held, or the numbers of the next case would
        // be off.
        EXPECT_EQ(m_root->GetModifiers(), 0);
    }

    // A window of the class without a root still answers these itself.
    const HWND bare = CreateWindowExA(0, RootWindowClassName(1), "", WS_CHILD, 0, 0, 10, 10, m_host, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(SendMessageW(bare, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(SendMessageW(bare, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0), 1);
    EXPECT_EQ(SendMessageW(bare, WM_CHAR, 'x', 0), 0);
    DestroyWindow(bare);
}

TEST_F(RootWindowWin32, ARealTimerReachesTheRoot)
{
    // With no callback given, the timer arrives as WM_TIMER at the window procedure. Windows
    // raises an interval this short to its own minimum, so the test relies on the arrival and not
    // on the time taken.
    ASSERT_NE(SetTimer(m_window, 23, 1, nullptr), 0u);
    // The pointer may move over the window meanwhile.
    std::vector<std::string> timers;
    EXPECT_TRUE(PumpUntil([&] {
        timers.clear();
        // The list is rebuilt from events at every call, so nothing is collected twice. The
        // comparison with position 0 drops the texts that begin with "move".
        for (const std::string& e : m_root->events)
            if (e.rfind("move", 0) != 0)
                timers.push_back(e);
        return !timers.empty();
    }));
    KillTimer(m_window, 23);
    ASSERT_FALSE(timers.empty());
    EXPECT_EQ(timers.front(), "timer 23");
}

TEST_F(RootWindowWin32, TheDoubleClickReleasesTheCaptureUnlessTheRightButtonIsHeld)
{
    struct Case
    {
        const char* name;
        bool rightHeld;
        HWND captureAfter;
    };
    // The capture is shared by both buttons. After the double click it goes if the right button is
    // up, and stays with the window while that button is held, until its release ends it.
    const Case cases[] = {{"left only", false, nullptr}, {"right held", true, m_window}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCapture(m_window);
        if (c.rightHeld)
            SendMessageW(m_window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
        EXPECT_EQ(GetCapture(), m_window);
        EXPECT_EQ(SendMessageW(m_window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5)), 1);
        EXPECT_EQ(GetCapture(), c.captureAfter);
        if (c.rightHeld)
            SendMessageW(m_window, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(RootWindowWin32, ARealDoubleClickGivesDownUpDoubleClickUp)
{
    ASSERT_TRUE(FocusTheRoot());
    POINT before = {};
    GetCursorPos(&before);
    POINT p = {40, 50};
    ClientToScreen(m_window, &p);
    SetCursorPos(p.x, p.y);
    ASSERT_TRUE(Settle());
    m_root->events.clear();
    // Times of their own: the second press comes 20 ms after the first
    // however slowly they are delivered; and the longest double click,
    // should the times be taken on arrival instead.
    const UINT doubleClickTime = GetDoubleClickTime();
    SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, 5000, nullptr, 0);
    INPUT inputs[4] = {};
    const DWORD flags[4] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    const DWORD start = GetTickCount();
    for (int i = 0; i < 4; ++i) {
        inputs[i].type = INPUT_MOUSE;
        inputs[i].mi.dwFlags = flags[i];
        inputs[i].mi.time = start + 10 * i;
    }
    // Sent in a single call, so no other input can come between the presses and releases.
    ASSERT_EQ(SendInput(4, inputs, sizeof inputs[0]), 4u);
    std::vector<std::string> clicks;
    const bool arrived = PumpUntil([&] {
        clicks.clear();
        for (const std::string& e : m_root->events)
            if (e.rfind("move", 0) != 0)
                clicks.push_back(e);
        return clicks.size() >= 4;
    });
    SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, doubleClickTime, nullptr, 0);
    // Off the window again, where the programs after this one expect it.
    SetCursorPos(before.x, before.y);
    ASSERT_TRUE(arrived);
    // The second press arrives as a double click and not as another "LBD", and the release after
    // it is reported like any other.
    EXPECT_EQ(clicks, (std::vector<std::string>{"LBD 40,50 16", "LBU 40,50 0", "LDC 40,50 0", "LBU 40,50 0"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(RootWindowWin32, FocusClearsTheTrackedModifiersAndReadsShiftAgain)
{
    struct Case
    {
        const char* name;
        bool shiftHeld;
        std::vector<std::string> afterFocus;
    };
    const Case cases[] = {
        {"Shift up", false, {"mods 1", "mods 0"}},
        // Already known to be down: pressing it changes nothing.
        {"Shift held", true, {"mods 0"}},
    };
    BYTE keys[256] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_root->events.clear();
        // No release is sent, so the bits add up: 2, then 2 + 4 = 6, then 6 + 8 = 14. They are
        // still tracked when the focus message comes, which is what it has to clear.
        for (WPARAM key : {VK_CONTROL, VK_MENU, VK_LWIN})
            SendMessageW(m_window, WM_KEYDOWN, key, 1);
        std::vector<std::string> mods;
        for (const std::string& e : m_root->events)
            if (e.rfind("mods", 0) == 0)
                mods.push_back(e);
        EXPECT_EQ(mods, (std::vector<std::string>{"mods 2", "mods 6", "mods 14"}));

        // The high bit of an entry means that the key is down. SetKeyboardState changes the state
        // the thread reads, so Shift can be held without a real key.
        keys[VK_SHIFT] = c.shiftHeld ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageW(m_window, WM_SETFOCUS, reinterpret_cast<WPARAM>(m_host), 0);
        m_root->events.clear();
        // If the focus message read Shift as held, this press changes nothing and just the release
        // reports "mods 0". If Control, Alt or Windows had not been cleared, their bits would
        // still show in these numbers.
        SendMessageW(m_window, WM_KEYDOWN, VK_SHIFT, 1);
        SendMessageW(m_window, WM_KEYUP, VK_SHIFT, 0xC0000001);
        mods.clear();
        for (const std::string& e : m_root->events)
            if (e.rfind("mods", 0) == 0)
                mods.push_back(e);
        EXPECT_EQ(mods, c.afterFocus);
        SendMessageW(m_window, WM_KILLFOCUS, 0, 0);
    }
    // The keyboard state belongs to the thread and outlasts the test, so Shift is let go again.
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    Settle();
}

TEST_F(RootWindowWin32, LosingTheFocusClosesMenusAndTipsAndForgetsTheHostOnlyForAnotherWindow)
{
    struct Case
    {
        const char* name;
        HWND next;
        bool keepsPrevious;
    };
    // Focus going to another window drops the remembered host. Going nowhere, or coming back to
    // this same window, does not, so keys can still be returned to it.
    const Case cases[] = {
        {"to another window", m_host, false}, {"to no window", nullptr, true}, {"to itself", m_window, true}};
    VObjectRef<CtrlToolTip> tip(new CtrlToolTip(), true);
    m_root->SetToolTip(tip.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_root->RemoveAllChildren();
        // Each case builds its controls anew, as the one before has closed the menus. One menu
        // lies directly in the root and one in a panel, so closing must go through the whole tree;
        // the plain control serves as the modal one.
        CtrlOptionMenu* menu = CtrlOptionMenu::New();
        menu->Init(1, SRect(0, 0, 50, 50), m_root.Get(), nullptr);
        menu->Release();
        CtrlPanel* panel = new CtrlPanel();
        panel->Init(2, SRect(60, 0, 100, 100), m_root.Get(), nullptr);
        panel->Release();
        CtrlOptionMenu* inner = CtrlOptionMenu::New();
        inner->Init(3, SRect(0, 0, 50, 50), panel, nullptr);
        inner->Release();
        ClickedCtrl* plain = new ClickedCtrl();
        plain->Init(4, SRect(0, 60, 50, 50), m_root.Get(), nullptr);
        plain->Release();
        ASSERT_EQ(CountOptionMenus(m_root.Get()), 2);
        tip->Initialise(m_root.Get(), m_window);
        tip->AppearToolTip(SRect(10, 10, 20, 20), VString("tip"));
        ASSERT_TRUE(tip->IsShowing());
        Ctrl::SetModalCtrl(plain);
        m_view->SetPreviousFocusWindow(m_host);
        SendMessageW(m_window, WM_SETFOCUS, 0, 0);
        ASSERT_EQ(NativeRootViewWin32::HookOwner(), m_root.Get());
        const int children = m_root->ChildCtrlCount();

        SendMessageW(m_window, WM_KILLFOCUS, reinterpret_cast<WPARAM>(c.next), 0);

        EXPECT_EQ(CountOptionMenus(m_root.Get()), 0);
        // One less and not two: the menu inside the panel was the panel's child and is checked on
        // the next line.
        EXPECT_EQ(m_root->ChildCtrlCount(), children - 1);
        EXPECT_EQ(panel->ChildCtrlCount(), 0);
        EXPECT_FALSE(tip->IsShowing());
        EXPECT_EQ(Ctrl::ModalCtrl(), nullptr);
        EXPECT_EQ(NativeRootViewWin32::HookOwner(), nullptr);
        // The host was set by hand before the focus message, so a null value here can only come
        // from the loss of the focus.
        EXPECT_EQ(m_view->GetPreviousFocusWindow(), c.keepsPrevious ? m_host : nullptr);
    }

    // The pointer leaving hides the tip unless a control holds the mouse.
    const bool modal[] = {true, false};
    // The held case runs first and must leave the tip showing; the free case then shows it again
    // with other text and must lose it.
    for (bool held : modal) {
        SCOPED_TRACE(held ? "modal control" : "no modal control");
        tip->AppearToolTip(SRect(10, 10, 20, 20), VString(held ? "held" : "free"));
        ASSERT_TRUE(tip->IsShowing());
        Ctrl::SetModalCtrl(held ? m_root->GetChildAtIndex(0) : nullptr);
        SendMessageW(m_window, WM_MOUSELEAVE, 0, 0);
        EXPECT_EQ(tip->IsShowing(), held);
        Ctrl::SetModalCtrl(nullptr);
    }
}

TEST_F(RootWindowWin32, AClickTakesTheFocusAndTypingNoControlTakesGoesBackToTheHost)
{
    // Gives the host the focus first, so the click has a window to remember as the previous one.
    SetFocus(m_host);
    ASSERT_EQ(GetFocus(), m_host);
    SendMessageW(m_window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_EQ(GetCapture(), m_window);
    SendMessageW(m_window, WM_LBUTTONUP, 0, MAKELPARAM(50, 50));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), m_window);
    EXPECT_EQ(m_view->GetPreviousFocusWindow(), m_host);
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), m_root.Get());

    // Empties the queue before s_seen is cleared, so that messages from the click are not taken
    // for the ones posted back below.
    ASSERT_TRUE(Settle());
    s_seen.clear();
    // The window procedure returns 0 and posts the message on, so the host gets it when Settle
    // runs the loop and not during this call.
    EXPECT_EQ(SendMessageW(m_window, WM_CHAR, 'q', 0x00100001), 0);
    EXPECT_EQ(SendMessageW(m_window, WM_KEYUP, 'Q', 0xC0100001), 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(KeyMessagesSeen(nullptr),
              (std::vector<std::string>{KeyMessage(WM_CHAR, 'q', 0x00100001), KeyMessage(WM_KEYUP, 'Q', 0xC0100001)}));
    for (const Seen& seen : s_seen) {
        if (seen.message != kSentinel) {
            EXPECT_EQ(seen.window, m_host);
        }
    }

    // Clicking into another window forgets the host.
    SetFocus(m_frame);
    EXPECT_EQ(m_view->GetPreviousFocusWindow(), nullptr);
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), nullptr);
    s_seen.clear();
    SendMessageW(m_window, WM_CHAR, 'r', 0x00130001);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(KeyMessagesSeen(nullptr), std::vector<std::string>());
}

TEST_F(RootWindowWin32, AKeyDownNoControlTookGoesUnchangedToTheHostsWindow)
{
    struct Case
    {
        const char* name;
        WPARAM key;
        LPARAM data;
        bool handled;
        bool consumeModifiers;
        bool posted;
    };
    // Bits 0 to 15 hold the repeat count, here 1, and bits 16 to 23 the scan code, here 0x3B. The
    // two F1 cases differ just in bit 26: plain F1 is kept from the host and the other is posted
    // with its data unchanged.
    const LPARAM f1 = 0x003B0001;
    const Case cases[] = {
        {"a key nobody took", 'A', 0x001E0001, false, false, true},
        {"a key a control took", 'A', 0x001E0001, true, false, false},
        {"Shift, its change not taken", VK_SHIFT, 0x002A0001, false, false, true},
        {"Shift, its change taken", VK_SHIFT, 0x002A0001, false, true, false},
        {"F1", VK_F1, f1, false, false, false},
        {"F1 with bit 26", VK_F1, f1 | (1 << 26), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_root->handledKeys.clear();
        if (c.handled)
            m_root->handledKeys.insert(static_cast<int>(c.key));
        m_root->consumeModifiers = c.consumeModifiers;
        s_seen.clear();
        // A modifier change that was taken still returns 0, though the key is not posted. The
        // return value follows handledKeys and so cannot tell whether the host gets the key; the
        // messages seen afterwards do.
        EXPECT_EQ(SendMessageW(m_window, WM_KEYDOWN, c.key, c.data), c.handled ? 1 : 0);
        EXPECT_EQ(m_view->GetLastKeyData(), c.data);
        ASSERT_TRUE(Settle());
        // The frame's parent, the host's top window, gets it.
        EXPECT_EQ(KeyMessagesSeen(nullptr), c.posted ? std::vector<std::string>{KeyMessage(WM_KEYDOWN, c.key, c.data)}
                                                     : std::vector<std::string>());
        if (c.posted) {
            ASSERT_FALSE(s_seen.empty());
            EXPECT_EQ(s_seen.front().window, m_host);
        }
        m_root->consumeModifiers = false;
        // The two top bits mark a release of a key that was down. Without it Shift would stay
        // tracked from one Shift case to the next, and the second press would be no change to
        // take.
        SendMessageW(m_window, WM_KEYUP, c.key, c.data | 0xC0000000);
    }

    // A parent without a parent of its own gets it; a window without a parent
    // posts nothing.
    struct Placement
    {
        const char* name;
        HWND parent;
        HWND receiver;
    };
    const Placement placements[] = {{"in a top window", m_host, m_host}, {"without a parent", nullptr, nullptr}};
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        VObjectRef<TestRoot> root(new TestRoot(100, 100), true);
        root->GCreateWindow(p.parent, 0, 0, 100, 100);
        auto* view = dynamic_cast<NativeRootViewWin32*>(root->GetNativeView());
        ASSERT_NE(view, nullptr);
        s_seen.clear();
        EXPECT_EQ(SendMessageW(view->GetRootWindow(), WM_KEYDOWN, 'B', 0x00300001), 0);
        ASSERT_TRUE(Settle());
        if (p.receiver != nullptr) {
            EXPECT_EQ(KeyMessagesSeen(p.receiver), (std::vector<std::string>{KeyMessage(WM_KEYDOWN, 'B', 0x00300001)}));
        }
        // Counts over all windows, so the first placement shows there was exactly one copy and the
        // second that none went anywhere.
        EXPECT_EQ(KeyMessagesSeen(nullptr).size(), p.receiver != nullptr ? 1u : 0u);
        root->GDestroyWindow();
    }
}

// ---------------------------------------------------------------------------
// The keyboard hook, with real keys

TEST_F(RootWindowWin32, RealKeysMeetTheHookBeforeTheWindow)
{
    m_root->noteMoves = false;
    ASSERT_TRUE(FocusTheRoot());
    ASSERT_EQ(NativeRootViewWin32::HookOwner(), m_root.Get());
    struct Case
    {
        const char* name;
        WORD key;
        bool handled;
        std::vector<std::string> events;
    };
    // A key nobody takes is seen twice. The hook runs as the loop removes the message and gives
    // the first "down 66"; the loop then notes WM_KEYDOWN, and dispatching it gives the second. A
    // key taken in the hook stops after the first call. The right Windows key brings no "mods"
    // event.
    const Case cases[] = {
        {"taken in the hook", 'A', true, {"down 65", "up 65"}},
        {"taken by nobody", 'B', false, {"down 66", "WM_KEYDOWN 66", "down 66", "up 66", "WM_KEYUP 66", "up 66"}},
        // The hook tracks the change; the window's second look finds none.
        {"Shift",
         VK_SHIFT,
         false,
         {"mods 1", "down 16", "WM_KEYDOWN 16", "down 16", "mods 0", "up 16", "WM_KEYUP 16", "up 16"}},
        {"left Windows key",
         VK_LWIN,
         false,
         {"mods 8", "down 91", "WM_KEYDOWN 91", "down 91", "mods 0", "up 91", "WM_KEYUP 91", "up 91"}},
        {"right Windows key",
         VK_RWIN,
         false,
         {"down 92", "WM_KEYDOWN 92", "down 92", "up 92", "WM_KEYUP 92", "up 92"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_root->handledKeys.clear();
        if (c.handled)
            m_root->handledKeys.insert(c.key);
        ASSERT_TRUE(Settle());
        m_root->events.clear();
        m_root->keyMods.clear();
        // The window stores the data of each WM_KEYDOWN it gets, so an unchanged value shows that
        // a key taken in the hook did not reach it.
        const LPARAM lastKeyData = m_view->GetLastKeyData();
        SendKey(c.key, false);
        SendKey(c.key, true);
        // Later events could only follow the last one expected.
        ASSERT_TRUE(PumpUntil([&] { return m_root->events.size() >= c.events.size(); }));
        EXPECT_EQ(m_root->events, c.events);
        if (c.handled) {
            EXPECT_EQ(m_view->GetLastKeyData(), lastKeyData) << "the window saw the key";
        }
        if (c.key == VK_RWIN) {
            // The window's call of OnKeyDown: the key is down.
            ASSERT_GE(m_root->keyMods.size(), 2u);
            // Entry 0 is from the hook and entry 1 from the window. Bit 8 must be set in the
            // second although no change of the modifiers was reported, and must be gone once the
            // key is up.
            EXPECT_EQ(m_root->keyMods[1] & 8, 8);
            EXPECT_EQ(m_root->GetModifiers() & 8, 0);
        }
    }
}

TEST_F(RootWindowWin32, TheHookLivesWhileTheWindowHasTheFocus)
{
    m_root->noteMoves = false;
    // Creating the window does not install the hook; it comes with the focus.
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), nullptr);
    // Installed once: one loss of the focus removes it.
    SendMessageW(m_window, WM_SETFOCUS, 0, 0);
    SendMessageW(m_window, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), m_root.Get());
    SendMessageW(m_window, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), nullptr);

    // With the focus elsewhere the keys pass the root by.
    ASSERT_TRUE(FocusTheRoot());
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), m_root.Get());
    SetFocus(m_host);
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), nullptr);
    m_root->events.clear();
    s_seen.clear();
    SendKey('C', false);
    SendKey('C', true);
    // Waits for the release, the later of the two, so both keys have passed the loop before the
    // empty event list is checked.
    ASSERT_TRUE(PumpUntilSeen(m_host, WM_KEYUP, 'C'));
    EXPECT_EQ(m_root->events, std::vector<std::string>());
    EXPECT_EQ(s_seen.front().window, m_host);

    // GDestroyWindow takes it away.
    ASSERT_TRUE(FocusTheRoot());
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), m_root.Get());
    m_root->GDestroyWindow();
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), nullptr);

    // So does the host destroying the window.
    m_root->GCreateWindow(m_frame, 0, 0, kRootWidth, kRootHeight);
    m_view = dynamic_cast<NativeRootViewWin32*>(m_root->GetNativeView());
    ASSERT_NE(m_view, nullptr);
    m_window = m_view->GetRootWindow();
    // The old window handle is gone, so the loop's notes have to follow the new one.
    s_notedWindow = m_window;
    ASSERT_TRUE(FocusTheRoot());
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), m_root.Get());
    // Destroying the frame takes its child windows with it, without a call to the root. The native
    // view outlives its window and reports a null handle, so the idle call finds nothing to do,
    // and GDestroyWindow is still needed to give back the use of the classes.
    DestroyWindow(m_frame);
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), nullptr);
    EXPECT_EQ(m_view->GetRootWindow(), nullptr);
    m_root->ExtIdle();
    m_root->GDestroyWindow();
    EXPECT_EQ(NativeRootViewWin32::ClassUseCount(), 0);
}

TEST_F(RootWindowWin32, AnotherEditorClosingLeavesTheHookToTheFocusedOne)
{
    m_root->noteMoves = false;
    VObjectRef<TestRoot> other(new TestRoot(100, 100), true);
    other->GCreateWindow(m_host, 0, 0, 100, 100);
    ASSERT_NE(other->GetNativeView(), nullptr);
    ASSERT_TRUE(FocusTheRoot());
    other->GDestroyWindow();
    // The hook belongs to one owner shared by all root windows. Closing a window that is not the
    // owner must leave it alone, or the focused editor would stop seeing keys early.
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), m_root.Get());

    // Losing the focus still takes it away: the host's keys pass the root by.
    SetFocus(m_host);
    EXPECT_EQ(NativeRootViewWin32::HookOwner(), nullptr);
    m_root->events.clear();
    s_seen.clear();
    SendKey('D', false);
    SendKey('D', true);
    ASSERT_TRUE(PumpUntilSeen(m_host, WM_KEYUP, 'D'));
    EXPECT_EQ(m_root->events, std::vector<std::string>());
}

TEST_F(RootWindowWin32, TheHookReportsWhatTheRootThrowsAndLetsTheKeyGoOn)
{
    // The message is enough to install the hook. The test then calls the hook procedure itself, so
    // it needs neither the foreground nor real keys.
    SendMessageW(m_window, WM_SETFOCUS, 0, 0);
    ASSERT_EQ(NativeRootViewWin32::HookOwner(), m_root.Get());
    // The flag, the reporting switch and the destination are process-wide. They are put back after
    // the loop so that later tests do not start with reporting switched on.
    const bool occurred = VExceptionManager::ExceptionHasOccured();
    VExceptionManager::SetExceptionReportingEnabled(true);
    VException::SetExceptionEmailDestination(VString("dev@example.org"));
    const std::string intent = "Nimvar has detected an Exception!";
    struct Case
    {
        const char* name;
        Fault fault;
        std::string traced;
    };
    const Case cases[] = {
        {"a library exception", Fault::Traced, ""},
        {"any other", Fault::Other,
         "VException: id: \"Unknown exception\"  src:\"CtrlRootVstGui\"  "
         "descr: \"CtrlRootVstGui::Win32_KeyboardProc\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_lastTrace.clear();
        m_root->keyFault = c.fault;
        // Lives for one pass of the loop, so each case searches just its own output.
        LogCapture log;
        // Zero lets the key go on; any other value would swallow it. An exception must not leave
        // the procedure, as Windows calls it.
        EXPECT_EQ(Win32_KeyboardProc(HC_ACTION, 'A', 0x001E0001), 0);
        EXPECT_NE(log.Text().find(intent), std::string::npos) << log.Text();
        // A library exception keeps its own text and gains one stack entry with the hook's name.
        // Any other is reported as unknown, with the hook's name as its description.
        if (c.fault == Fault::Traced) {
            EXPECT_EQ(s_lastTrace, "CtrlRootVstGui::Win32_KeyboardProc()\n");
        } else {
            EXPECT_NE(log.Text().find(c.traced), std::string::npos) << log.Text();
        }
    }
    m_root->keyFault = Fault::None;
    VExceptionManager::SetExceptionReportingEnabled(false);
    VException::UninitializeClass();
    VExceptionManager::SetExceptionHasOccured(occurred);

    // A negative code goes on to the next hook; without an owner nothing is asked.
    m_root->events.clear();
    // Hook procedures have to pass a negative code on without acting on it, so the root gets no
    // event although it still owns the hook.
    EXPECT_EQ(Win32_KeyboardProc(-1, 'A', 0x001E0001), 0);
    SendMessageW(m_window, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(Win32_KeyboardProc(HC_ACTION, 'A', 0x001E0001), 0);
    EXPECT_EQ(m_root->events, std::vector<std::string>());
}

// ---------------------------------------------------------------------------
// The paint list and the paint

TEST_F(RootWindowWin32, TheIdleFlushMergesWhatItHandsToWindows)
{
    struct Case
    {
        const char* name;
        std::vector<SRect> flushed; // one flush each
        std::vector<SRect> list;
        SRect bounds;
    };
    // Rectangles that touch are joined into their common bounds. Side by side, 10 to 20 and 20 to
    // 30 share an edge and give a width of 20; corner to corner, 10 to 20 and 20 to 25 give 15.
    // Those apart stay separate, and just the overall bounds span both, from 10 to 45.
    const Case cases[] = {
        {"side by side",
         {SRect(10, 10, 10, 10), SRect(20, 10, 10, 10)},
         {SRect(10, 10, 20, 10)},
         SRect(10, 10, 20, 10)},
        {"corner to corner",
         {SRect(10, 10, 10, 10), SRect(20, 20, 5, 5)},
         {SRect(10, 10, 15, 15)},
         SRect(10, 10, 15, 15)},
        {"overlapping", {SRect(10, 10, 20, 20), SRect(25, 25, 10, 10)}, {SRect(10, 10, 25, 25)}, SRect(10, 10, 25, 25)},
        {"equal", {SRect(10, 10, 10, 10), SRect(10, 10, 10, 10)}, {SRect(10, 10, 10, 10)}, SRect(10, 10, 10, 10)},
        {"apart",
         {SRect(10, 10, 10, 10), SRect(40, 40, 5, 5)},
         {SRect(10, 10, 10, 10), SRect(40, 40, 5, 5)},
         SRect(10, 10, 35, 35)},
        {"cut to the root",
         {SRect(-5, -5, 20, 20), SRect(290, 190, 20, 20)},
         {SRect(0, 0, 15, 15), SRect(290, 190, 10, 10)},
         SRect(0, 0, 300, 200)},
        {"outside the root", {SRect(400, 300, 10, 10)}, {}, SRect()},
    };
    PaintAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flush(c.flushed);
        EXPECT_EQ(RectTexts(PaintList()), RectTexts(c.list));
        if (!c.list.empty()) {
            EXPECT_EQ(RectText(m_view->PaintUnion()), RectText(c.bounds));
        }
        UpdateWindow(m_window);
        // The paint uses up the list, so no case starts with entries left from the one before.
        EXPECT_EQ(m_view->PaintCount(), 0);
    }

    // Sixty-four rectangles between two flushes stay apart; one more and
    // the whole root is repainted once.
    const int counts[] = {64, 65};
    for (int count : counts) {
        SCOPED_TRACE(count);
        m_root->updates.clear();
        // Steps of 18 with a size of 10 leave gaps of 8, so none touch. Rows hold 16 and end at x
        // 280; the sixty-fifth starts a fifth row at 0,72. All lie inside the root and nothing is
        // cut off.
        for (int i = 0; i < count; ++i)
            m_root->Invalidate((i % 16) * 18, (i / 16) * 18, 10, 10, nullptr);
        m_root->ExtIdle();
        UpdateWindow(m_window);
        if (count == 64) {
            EXPECT_EQ(m_root->updates.size(), 64u);
        } else {
            EXPECT_EQ(RectTexts(m_root->updates), RectTexts({SRect(0, 0, kRootWidth, kRootHeight)}));
        }
    }
}

TEST_F(RootWindowWin32, APaintDrawsEachAreaOnceAndTakesUncoveredAreasFromTheBackBuffer)
{
    PaintAll();
    // The third rectangle grows the first over the second.
    Flush({SRect(0, 0, 10, 10), SRect(50, 0, 10, 10), SRect(0, 0, 60, 10)});
    // The third rectangle touches the first, which grows to a width of 60, but the second stays
    // listed though it now lies inside. The single update below shows that the paint skips an
    // entry already covered.
    EXPECT_EQ(RectTexts(PaintList()), RectTexts({SRect(0, 0, 60, 10), SRect(50, 0, 10, 10)}));
    UpdateWindow(m_window);
    EXPECT_EQ(RectTexts(m_root->updates), RectTexts({SRect(0, 0, 60, 10)}));

    // Windows asks for an area nothing invalidated: the last picture, not
    // the root's new colour.
    m_root->updates.clear();
    m_root->ground = kRed;
    HDC dc = GetDC(m_window);
    const RECT stale = {100, 100, 120, 120};
    // Black is put straight onto the window, past the root and its back buffer. Blue afterwards
    // means the buffer was copied, red that the root was drawn again, and black that nothing was
    // painted.
    FillRect(dc, &stale, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(m_window, dc);
    InvalidateRect(m_window, &stale, FALSE);
    UpdateWindow(m_window);
    EXPECT_TRUE(m_root->updates.empty());
    dibcanvas::Canvas canvas(kRootWidth, kRootHeight);
    ReadWindow(canvas);
    EXPECT_EQ(canvas.At(110, 110), Rgb(kBlue));
    EXPECT_EQ(canvas.At(100, 100), Rgb(kBlue));
    // The right and bottom edges at 120 are not part of the area, so 119,119 is its last pixel.
    // With the first corner and the middle checked as well, a copy that is too small would show.
    EXPECT_EQ(canvas.At(119, 119), Rgb(kBlue));
}

TEST_F(RootWindowWin32, TheWindowShowsWhatTheRootDrewAtItsOffset)
{
    struct Case
    {
        const char* name;
        SPoint offset;
    };
    const Case cases[] = {{"no offset", SPoint(0, 0)}, {"offset", SPoint(5, 7)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_root->SetOffset(c.offset);
        PaintAll();
        dibcanvas::Canvas canvas(kRootWidth, kRootHeight);
        ReadWindow(canvas);
        // With the offset 5,7 the mark moves from 20,30 to 25,37. The checks take its first and
        // last pixel and their neighbours just outside, so a shift by one pixel or a wrong size
        // fails.
        const int x = m_root->mark.m_origin.m_x + c.offset.m_x;
        const int y = m_root->mark.m_origin.m_y + c.offset.m_y;
        EXPECT_EQ(canvas.At(x, y), Rgb(kRed));
        EXPECT_EQ(canvas.At(x + 9, y + 9), Rgb(kRed));
        EXPECT_EQ(canvas.At(x - 1, y), Rgb(kBlue));
        EXPECT_EQ(canvas.At(x + 10, y + 9), Rgb(kBlue));
        EXPECT_EQ(canvas.At(x, y + 10), Rgb(kBlue));
        EXPECT_EQ(canvas.At(150, 100), Rgb(kBlue));
    }
}

TEST_F(RootWindowWin32, AResizeMakesANewBackBufferOnTheNextPaint)
{
    PaintAll();
    EXPECT_EQ(BitmapSize(m_view->GetBackBuffer()), SSize(kRootWidth, kRootHeight));

    m_root->SetRect(0, 0, 200, 150);
    // The old buffer goes at once and a new one comes with the next paint. The frame follows from
    // 400 by 300 to the root's new size.
    EXPECT_EQ(m_view->GetBackBuffer(), nullptr);
    EXPECT_EQ(ClientSize(m_window), SSize(200, 150));
    EXPECT_EQ(ClientSize(m_frame), SSize(200, 150));
    EXPECT_EQ(RectText(PlaceInParent(m_window)), RectText(SRect(0, 0, 200, 150)));
    PaintAll();
    EXPECT_EQ(BitmapSize(m_view->GetBackBuffer()), SSize(200, 150));

    // Only the rectangle and the buffer, not the window.
    m_root->SetRectNoResizeWindow(0, 0, 120, 100);
    EXPECT_EQ(m_view->GetBackBuffer(), nullptr);
    EXPECT_EQ(ClientSize(m_window), SSize(200, 150));
    PaintAll();
    // The buffer takes its size from the root's rectangle and not from the window, which is still
    // 200 by 150.
    EXPECT_EQ(BitmapSize(m_view->GetBackBuffer()), SSize(120, 100));
}

TEST_F(RootWindowWin32, WithoutConsolidationAPaintDrawsWhatWindowsAsksForAtOnce)
{
    struct Case
    {
        const char* name;
        bool noConsolidate;
        int listed;
        std::vector<SRect> drawn;
    };
    // With the list, both areas are drawn on their own. Without it nothing is listed and the paint
    // takes the bounds Windows gives for its update region: from 10 to 50 both ways, drawn once as
    // 40 by 40.
    const Case cases[] = {
        {"consolidated", false, 2, {SRect(10, 10, 10, 10), SRect(40, 40, 10, 10)}},
        {"not consolidated", true, 0, {SRect(10, 10, 40, 40)}},
    };
    PaintAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_root->SetNoConsolidate(c.noConsolidate);
        m_root->updates.clear();
        Flush({SRect(10, 10, 10, 10), SRect(40, 40, 10, 10)});
        EXPECT_EQ(m_view->PaintCount(), c.listed);
        UpdateWindow(m_window);
        EXPECT_EQ(RectTexts(m_root->updates), RectTexts(c.drawn));
        dibcanvas::Canvas canvas(kRootWidth, kRootHeight);
        ReadWindow(canvas);
        EXPECT_EQ(canvas.At(15, 15), Rgb(kBlue));
        EXPECT_EQ(canvas.At(45, 45), Rgb(kBlue));
    }
    m_root->SetNoConsolidate(false);
}

TEST_F(RootWindowWin32, RainbowModeTintsTheRepaintedAreas)
{
    struct Case
    {
        const char* name;
        bool noConsolidate;
        int mode;
        int alpha;
    };
    const Case cases[] = {
        {"opaque", false, 255, 255},
        {"see-through", false, 80, 80},
        // Without the paint list the tint's alpha is always 80.
        {"not consolidated", true, 255, 80},
    };
    PaintAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_root->SetNoConsolidate(c.noConsolidate);
        m_root->SetRedrawDebugMode(c.mode);
        // The tint comes from rand(). Seeding, taking three values for the expected colour and
        // seeding again with the same number makes the paint draw those same values, provided
        // nothing in between uses rand(). The scaling maps 0 to 32767 onto 0 to 255.
        std::srand(11);
        int tint[3];
        for (int& channel : tint)
            channel = std::rand() * 255 / 32767;
        std::srand(11);
        Flush({SRect(10, 10, 20, 20)});
        UpdateWindow(m_window);
        dibcanvas::Canvas canvas(kRootWidth, kRootHeight);
        ReadWindow(canvas);
        const int ground[3] = {0, 0, 255};
        const int got[3] = {canvas.Red(15, 15), canvas.Green(15, 15), canvas.Blue(15, 15)};
        for (int i = 0; i < 3; ++i) {
            // Ordinary blending over the blue ground, with 127 added to round. At alpha 80 a tint
            // of 0 leaves 255 * 175 / 255 = 175 of the blue; at 255 just the tint remains. The
            // tolerance of 3 allows for rounding in the drawing.
            const int expected = (tint[i] * c.alpha + ground[i] * (255 - c.alpha) + 127) / 255;
            EXPECT_NEAR(got[i], expected, 3) << "channel " << i;
        }
        // Outside the repainted rectangle, so the tint must not have spread.
        EXPECT_EQ(canvas.At(50, 50), Rgb(kBlue));
        // Untinted again for the next case.
        m_root->SetRedrawDebugMode(0);
        m_root->SetNoConsolidate(false);
        PaintAll();
    }
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(RootWindowWin32, APaintFailureCarriesThePaintsName)
{
    const bool occurred = VExceptionManager::ExceptionHasOccured();
    PaintAll();
    struct Case
    {
        const char* name;
        Fault fault;
        int code;
    };
    const Case cases[] = {{"a library exception", Fault::Traced, VException::kFileNotFound},
                          {"any other", Fault::Other, VException::kUnknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_lastTrace.clear();
        // Flushed before the fault is set, so the paint list has an area to draw and Draw is
        // really reached.
        Flush({SRect(10, 10, 5, 5)});
        m_root->drawFault = c.fault;
        bool thrown = false;
        try {
            // Called directly and not through a paint message, so the exception comes back to this
            // test without having to cross the window procedure.
            m_root->ExtDraw(SRect(), nullptr);
        } catch (VException& exception) {
            thrown = true;
            EXPECT_EQ(exception.Code(), c.code);
            // A library exception keeps its code and gains a stack entry. Any other is replaced by
            // a VException that names the root as its source and the paint in its description.
            if (c.fault == Fault::Traced) {
                EXPECT_EQ(s_lastTrace, "CtrlRootVstGui::ExtDraw()\n");
            } else {
                EXPECT_EQ(exception.Source(), m_root.Get());
                EXPECT_STREQ(exception.DescriptionText().Buffer(), "CtrlRootVstGui::ExtDraw");
            }
        }
        EXPECT_TRUE(thrown);
        // Nothing of the failed paint stays bound; the next paint draws.
        EXPECT_FALSE(m_root->GetGraphicsContext()->IsInitialized());
        m_root->drawFault = Fault::None;
        // The failed call noted its rectangle before throwing, so the list must be emptied or the
        // check below would pass without a new drawing.
        m_root->updates.clear();
        Flush({SRect(10, 10, 5, 5)});
        UpdateWindow(m_window);
        EXPECT_FALSE(m_root->updates.empty());
    }
    VExceptionManager::SetExceptionHasOccured(occurred);
}

// The child cases read their documents folder from here.
constexpr wchar_t kDocumentsVariable[] = L"BRONTEL_ROOT_WINDOW_CRASH_DOCUMENTS";

// A control whose click handler faults.
class FaultingCtrl : public Spelled<Ctrl>
{
public:
    bool OnMouseLButtonDown(const SPoint&, int) override
    {
        // Both the pointer and what it points to are volatile, so the compiler has to perform the
        // write and cannot drop it as undefined.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        return true;
    }
};

// Ends the process with the exception's code as its exit code, which the parent test can compare.
// It runs only if nothing handled the fault before, and the return after it is not reached.
LONG WINAPI EndWithTheCode(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string ChildDocuments()
{
    wchar_t folder[MAX_PATH + 1] = {0};
    const DWORD length = GetEnvironmentVariableW(kDocumentsVariable, folder, MAX_PATH + 1);
    // The length is 0 if the variable is not set, and larger than MAX_PATH if the value does not
    // fit; both give an empty string.
    return length > 0 && length <= MAX_PATH ? Narrow(folder) : std::string();
}

// A root window holding the faulting control, clicked through its window
// procedure or straight through the root.
void ClickTheFaultingControl(bool throughTheWindow)
{
    // Answers requests for the personal documents folder with the parent's temporary one, so crash
    // files land where the parent looks and not in the user's own documents.
    win32apptest::FakeShell shell({{CSIDL_PERSONAL, ChildDocuments()}});
    // Set before the click, so a fault that nothing else handles ends the process quietly with its
    // code.
    SetUnhandledExceptionFilter(EndWithTheCode);
    RegisterHostClass();
    const HWND host = MakeWindow(nullptr, 200, 200);
    VObjectRef<CtrlRootVstGui> root(new CtrlRootVstGui(SRect(0, 0, 100, 100)), true);
    root->GCreateWindow(host, 0, 0, 100, 100);
    auto* view = dynamic_cast<NativeRootViewWin32*>(root->GetNativeView());
    // Exit code 2 means the window was not made and 3 that the click came back, which keeps both
    // apart from the code of a real fault.
    if (view == nullptr)
        TerminateProcess(GetCurrentProcess(), 2);
    FaultingCtrl* control = new FaultingCtrl();
    control->Init(1, SRect(0, 0, 100, 100), root.Get(), nullptr);
    control->Release();
    if (throughTheWindow)
        SendMessageW(view->GetRootWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    else
        root->OnMouseLButtonDown(SPoint(10, 10), 16);
    // The system may take the fault at the window procedure's edge.
    TerminateProcess(GetCurrentProcess(), 3);
}

// The prefix keeps this case out of ordinary runs, where it would end the whole test program. The
// guard test below starts it by name in a process of its own.
TEST(RootWindowCrashChild, DISABLED_ThroughTheWindowProcedure)
{
    ClickTheFaultingControl(true);
}

TEST(RootWindowCrashChild, DISABLED_StraightIntoTheRoot)
{
    ClickTheFaultingControl(false);
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    // A folder that does not exist gives an empty list, the same as an empty folder, which is what
    // the case without crash files expects.
    const HANDLE find = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Narrow(name));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // The search promises no order, so the names are sorted to let the test speak of the first and
    // the second.
    std::sort(names.begin(), names.end());
    return names;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length is checked first; without that the subtraction would wrap round for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(RootWindowCrashGuard, AFaultUnderTheWindowProcedureLeavesTheCrashFiles)
{
    struct Case
    {
        const char* child;
        bool files;
    };
    const Case cases[] = {{"ThroughTheWindowProcedure", true}, {"StraightIntoTheRoot", false}};
    wchar_t program[MAX_PATH + 1] = {0};
    GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        // A new folder for each child, so files left by the first cannot be mistaken for files of
        // the second.
        TempFolder documents;
        ASSERT_FALSE(documents.Path().empty());
        // A guard against a hung child, not a measure: a minidump takes seconds.
        const ChildRun run = win32apptest::RunChildCase(Narrow(program),
                                                        std::string("RootWindowCrashChild.DISABLED_") + c.child,
                                                        kDocumentsVariable, Wide(documents.Path()), 300000);
        // A child that hung is told apart here from one that ended; how it ended is checked by
        // exit code only in the case without files.
        ASSERT_TRUE(run.finished);
        const std::vector<std::string> names = Names(documents.Path() + "\\Orvandel\\Crash Logs");
        if (c.files) {
            ASSERT_EQ(names.size(), 2u);
            EXPECT_TRUE(EndsWith(names[0], " Crash.dmp")) << names[0];
            EXPECT_TRUE(EndsWith(names[1], " Crash.txt")) << names[1];
        } else {
            // Straight into the root the fault is left to the filter, so the exit code is that of
            // the access violation and nothing is written. The difference between the two cases
            // shows that the window procedure is what leaves the crash files.
            EXPECT_EQ(run.exitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
            EXPECT_EQ(names, std::vector<std::string>());
        }
    }
}

} // namespace

} // namespace RootWindowTests_
