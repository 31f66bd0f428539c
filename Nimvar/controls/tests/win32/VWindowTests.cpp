// The Windows top-level window, driven with real messages: its class per
// title, size and place, the five types' styles, the root in its child
// window and the flush timer, modal show and hide, closes the delegate
// refuses or allows, commands, moves and sizes, SetSize with and without a
// menu bar, and the origin of a minimised window.

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/IWindowKeyHook.h"
#include "VCtrl/VWindow.h"
#include "VCtrl/VWindowDelegate.h"
#include "VCtrl/win32/NativeRootViewWin32.h"

#include "application/VApplication.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace VWindowTests_ {

namespace {

using namespace VCtrl;

std::wstring ClassName(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring Wide(const VString& text)
{
    return text.GetUTF16String();
}

// The handle is null once the native window is destroyed, so a test that needs it after a close
// must save it before.
HWND Handle(VWindow& window)
{
    return static_cast<HWND>(window.GetWindowHandle());
}

// Writes down the window's calls by name, so that tests can count them, and keeps the last size
// and origin. Its answer to WindowClosed comes from allowClose, which lets a test refuse or allow
// a close.
class RecordingDelegate : public VWindowDelegate
{
public:
    void GainedFocus(VWindow*) override { calls.push_back("focus"); }
    void LostFocus(VWindow*) override { calls.push_back("unfocus"); }
    void WindowSized(const SSize& size, VWindow*) override
    {
        calls.push_back("sized");
        lastSize = size;
    }
    void WindowMoved(const SPoint& origin, VWindow*) override
    {
        calls.push_back("moved");
        lastOrigin = origin;
    }
    bool WindowClosed(VWindow*) override
    {
        calls.push_back("closed");
        return allowClose;
    }
    void WindowOpened(VWindow*) override { calls.push_back("opened"); }
    void WindowHidden(VWindow*) override { calls.push_back("hidden"); }
    void WindowCommand(VWindow*, int command) override { commands.push_back(command); }

    int Count(const std::string& call) const
    {
        int count = 0;
        for (const std::string& c : calls)
            count += c == call ? 1 : 0;
        return count;
    }

    bool allowClose = true;
    std::vector<std::string> calls;
    std::vector<int> commands;
    SSize lastSize;
    SPoint lastOrigin;
};

// A window whose controls are one button; counts how often they are made.
class ButtonWindow : public VWindow
{
public:
    explicit ButtonWindow(IWindowKeyHook* hook = nullptr) : VWindow(hook) {}
    bool CreateControls() override
    {
        ++made;
        CtrlButton* button = new CtrlButton();
        button->Init(1, SRect(10, 10, 40, 20), GetRootControl(), nullptr);
        // The root's child array still holds the button after this, so giving up the creator's
        // reference does not delete it.
        button->Release();
        return succeed;
    }
    int made = 0;
    bool succeed = true;
};

int ChildCount(Ctrl* control)
{
    // A control without children may have no array at all, which counts as none.
    return control->GetChildCtrlArray() != nullptr ? control->GetChildCtrlArray()->Count() : 0;
}

CWindowAttributes Attributes(const char* title, int type = CWindowAttributes::kWindowFixed, int width = 320,
                             int height = 200, int flags = 0)
{
    return CWindowAttributes(title, type, SRect(37, 55, width, height), flags);
}

SSize ClientSize(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return SSize(client.right - client.left, client.bottom - client.top);
}

} // namespace

TEST(VWindowWin32, WindowsTitledAlikeShareOneClassAndOthersGetTheirOwn)
{
    VWindow first, second, third;
    ASSERT_TRUE(first.InitialiseWindow(Attributes("Shared"), false));
    ASSERT_TRUE(second.InitialiseWindow(Attributes("Shared"), false));
    ASSERT_TRUE(third.InitialiseWindow(Attributes("Other"), false));
    // The class name is built from a fixed prefix, the application's file name and the title, so
    // equal titles lead to equal names.
    const std::wstring expected = L"com.orvandel." + Wide(VApplication::GetApplicationFilename()) + L".Shared";
    EXPECT_EQ(ClassName(Handle(first)), expected);
    EXPECT_EQ(ClassName(Handle(second)), expected);
    EXPECT_NE(ClassName(Handle(third)), expected);
    // Read through a window, these are values of its class and hold for all windows that share it.
    EXPECT_EQ(GetClassLongPtrW(Handle(first), GCL_STYLE), CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrW(Handle(first), GCLP_HBRBACKGROUND)),
              GetStockObject(WHITE_BRUSH));
    // Classes stay registered: a window made later reuses its title's class.
    first.DestroyVWindow();
    VWindow fourth;
    ASSERT_TRUE(fourth.InitialiseWindow(Attributes("Shared"), false));
    EXPECT_EQ(ClassName(Handle(fourth)), expected);
}

TEST(VWindowWin32, AWindowHasTheClientSizeAskedForCentredWhateverTheOrigin)
{
    VWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Centred", CWindowAttributes::kWindowFixedAlt, 680, 480), false));
    const SSize client = ClientSize(Handle(window));
    EXPECT_EQ(client.m_width, 680);
    EXPECT_EQ(client.m_height, 480);
    RECT outer{};
    GetWindowRect(Handle(window), &outer);
    // The outer size is centred, frame included, on the primary screen: an outer width of 700 on a
    // screen of 1920 gives (1920 - 700) / 2 = 610.
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);
    // Made, the rectangle is the outer one; shown, WM_SIZE gives the client's.
    EXPECT_EQ(window.GetRect(), SRect(outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top));
    ASSERT_TRUE(window.ShowVWindow());
    EXPECT_EQ(window.GetRect().m_size, SSize(680, 480));
}

TEST(VWindowWin32, EachTypeSetsItsStylesAndTheTopMostFlag)
{
    // The bit is part of the styles of types 0 to 2 and absent from types 3 and 4.
    constexpr DWORD framed = 8;
    struct Case
    {
        int type;
        int flags;
        DWORD style;
        DWORD extendedStyle;
    } const cases[] = {
        {0, 0, WS_OVERLAPPEDWINDOW | framed, WS_EX_ACCEPTFILES},
        {0, 1, WS_OVERLAPPEDWINDOW | framed, WS_EX_ACCEPTFILES | WS_EX_TOPMOST},
        {1, 0, WS_CAPTION | WS_SYSMENU | framed, WS_EX_ACCEPTFILES},
        {1, 1, WS_CAPTION | WS_SYSMENU | framed, WS_EX_ACCEPTFILES | WS_EX_TOPMOST},
        {2, 0, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | framed, WS_EX_ACCEPTFILES},
        {3, 0, WS_POPUP | WS_VISIBLE, WS_EX_ACCEPTFILES | WS_EX_TOPMOST},
        {4, 0, WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOPMOST},
    };
    // Windows adds extended bits of its own, so the comparison is limited to the three bits that
    // the attributes decide.
    const DWORD extendedMask = WS_EX_ACCEPTFILES | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flags " << c.flags);
        const CWindowAttributes attributes = Attributes("Styled", c.type, 200, 100, c.flags);
        EXPECT_EQ(attributes.m_style, c.style);
        EXPECT_EQ(attributes.m_extendedStyle, c.extendedStyle);
        EXPECT_STREQ(attributes.m_title.Buffer(), "Styled");
        EXPECT_EQ(attributes.m_rect, SRect(37, 55, 200, 100));
        VWindow window;
        ASSERT_TRUE(window.InitialiseWindow(attributes, false));
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(Handle(window), GWL_STYLE));
        // Bits beyond the expected ones are allowed here. WS_CLIPCHILDREN is not among the
        // attributes; the creation adds it.
        EXPECT_EQ(style & (c.style | WS_CLIPCHILDREN), c.style | WS_CLIPCHILDREN);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(Handle(window), GWL_EXSTYLE)) & extendedMask,
                  c.extendedStyle);
    }
    // Another type keeps what the constructor set.
    const CWindowAttributes other("Other", 7, SRect(1, 2, 3, 4), 1);
    // For a type outside 0 to 4 the arguments are ignored: the topmost flag has no effect, and
    // title and rectangle stay empty.
    EXPECT_EQ(other.m_style, static_cast<DWORD>(WS_OVERLAPPEDWINDOW | framed));
    EXPECT_EQ(other.m_extendedStyle, static_cast<DWORD>(WS_EX_ACCEPTFILES));
    EXPECT_STREQ(other.m_title.Buffer(), "");
    EXPECT_EQ(other.m_rect, SRect());
}

TEST(VWindowWin32, TheRootDrawsInAChildWindowAndTheWindowTimerFlushesIt)
{
    ButtonWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Rooted", CWindowAttributes::kWindowResizable, 300, 160), true));
    CtrlRootVstGui* root = window.GetRootControl();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(window.made, 1);
    EXPECT_EQ(ChildCount(root), 1);
    EXPECT_TRUE(root->GetAnimate());
    EXPECT_EQ(root->GetRect(), SRect(0, 0, 300, 160));
    NativeRootViewWin32* view = static_cast<NativeRootViewWin32*>(root->GetNativeView());
    ASSERT_NE(view, nullptr);
    HWND rootWindow = view->GetRootWindow();
    EXPECT_EQ(GetParent(rootWindow), Handle(window));
    EXPECT_EQ(ClientSize(rootWindow), SSize(300, 160));

    // Timer 9999 arrives on its own: taken from the queue without
    // dispatching anything else, so that no pump hands it on first.
    MSG timer{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!PeekMessageW(&timer, Handle(window), WM_TIMER, WM_TIMER, PM_REMOVE)) {
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "no timer message";
        // Sleeps until a timer message is due or 10 ms have passed, then the queue is looked at
        // again. The clock above bounds the whole wait by 60 seconds.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_TIMER);
    }
    EXPECT_EQ(timer.wParam, 9999u);

    // An invalidation waits for the timer, another timer leaves it waiting.
    // What creation left pending (two whole repaints, one per flush) is
    // flushed and painted first.
    for (int flush = 0; flush < 4; ++flush)
        SendMessageW(Handle(window), WM_TIMER, 9999, 0);
    ASSERT_EQ(view->PendingFullRepaints(), 0);
    UpdateWindow(rootWindow);
    // Clears whatever update region painting left, so that a region found later can come only from
    // the button's invalidation.
    ValidateRect(rootWindow, nullptr);
    root->GetChildCtrlArray()->ObjectAtIndex(0)->Invalidate();
    RECT waiting{};
    // Timer 17 is not the flush timer, so the invalidation stays in the root and Windows knows of
    // no dirty area yet.
    SendMessageW(Handle(window), WM_TIMER, 17, 0);
    EXPECT_FALSE(GetUpdateRect(rootWindow, &waiting, FALSE));
    EXPECT_EQ(SendMessageW(Handle(window), WM_TIMER, 9999, 0), 0);
    // The flush hands the collected area to the child window. Its corner is the button's, 10, 10,
    // because the root starts at 0, 0.
    ASSERT_TRUE(GetUpdateRect(rootWindow, &waiting, FALSE));
    EXPECT_EQ(waiting.left, 10);
    EXPECT_EQ(waiting.top, 10);
}

TEST(VWindowWin32, ControlsThatCannotBeMadeFailTheCreationButLeaveTheWindow)
{
    ButtonWindow window;
    window.succeed = false;
    // CreateControls runs after the window and the root have been made, so its failure turns the
    // result to false and leaves both standing.
    EXPECT_FALSE(window.InitialiseWindow(Attributes("Failing"), true));
    EXPECT_TRUE(IsWindow(Handle(window)));
    EXPECT_NE(window.GetRootControl(), nullptr);

    // A plain window has no root, and a window without a handle answers no.
    VWindow plain;
    // With the plain content flag no root is made, so callers have to test for null.
    ASSERT_TRUE(plain.InitialiseWindow(Attributes("Plain", 1, 200, 100, CWindowAttributes::kFlagPlainContent), false));
    EXPECT_EQ(plain.GetRootControl(), nullptr);
    VWindow never;
    // Never initialised, this window has no native one behind it, and the calls still answer: show
    // and hide with false, the origin with 0, 0.
    EXPECT_FALSE(never.ShowVWindow());
    EXPECT_FALSE(never.HideVWindow());
    EXPECT_EQ(never.GetOrigin(), SPoint(0, 0));
}

TEST(VWindowWin32, ShowModalDisablesTheOwnerUntilHideModalAndHidingTwiceTellsOnce)
{
    RecordingDelegate delegate;
    VWindow owner, dialog;
    ASSERT_TRUE(owner.InitialiseWindow(Attributes("Owner", 0), true));
    ASSERT_TRUE(dialog.InitialiseWindow(Attributes("Dialog"), false));
    dialog.SetWindowDelegate(&delegate);
    // The call returns while the dialog is open; being modal means that the owner is disabled, not
    // that the call waits for the end.
    ASSERT_TRUE(dialog.ShowModalVWindow(&owner));
    EXPECT_FALSE(IsWindowEnabled(Handle(owner)));
    EXPECT_TRUE(IsWindowVisible(Handle(dialog)));
    EXPECT_TRUE(dialog.IsVisible());
    ASSERT_TRUE(dialog.HideModalVWindow(&owner));
    EXPECT_TRUE(IsWindowEnabled(Handle(owner)));
    EXPECT_FALSE(IsWindowVisible(Handle(dialog)));
    EXPECT_EQ(delegate.Count("opened"), 1);
    EXPECT_EQ(delegate.Count("hidden"), 1);

    // Hidden already: no, and nothing told.
    EXPECT_FALSE(dialog.HideVWindow());
    EXPECT_EQ(delegate.Count("hidden"), 1);

    // Without naming the owner, the one that was disabled comes back.
    ASSERT_TRUE(dialog.ShowModalVWindow(&owner));
    // The window remembers which owner it disabled, so the argument can be left out; a forgotten
    // owner would stay disabled.
    ASSERT_TRUE(dialog.HideModalVWindow());
    EXPECT_TRUE(IsWindowEnabled(Handle(owner)));
}

TEST(VWindowWin32, ARefusedCloseKeepsEverythingAndAnAllowedOneDestroysTheNativeWindow)
{
    RecordingDelegate delegate;
    ButtonWindow window;
    const CWindowAttributes attributes = Attributes("Closing");
    ASSERT_TRUE(window.InitialiseWindow(attributes, true));
    window.SetWindowDelegate(&delegate);
    HWND first = Handle(window);

    delegate.allowClose = false;
    EXPECT_EQ(SendMessageW(first, WM_CLOSE, 0, 0), -1);
    EXPECT_TRUE(IsWindow(first));
    EXPECT_TRUE(window.IsCreated());
    EXPECT_EQ(ChildCount(window.GetRootControl()), 1);
    // After the refusal the window must still work: it hides, and shows again as modal without an
    // owner.
    ASSERT_TRUE(window.HideVWindow());
    ASSERT_TRUE(window.ShowModalVWindow(nullptr));
    EXPECT_TRUE(IsWindowVisible(first));

    delegate.allowClose = true;
    SendMessageW(first, WM_CLOSE, 0, 0);
    // The close destroys the native window and clears the stored handle, but the VWindow and its
    // root live on; the root has merely lost its children.
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(window.IsCreated());
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(Handle(window), nullptr);
    EXPECT_EQ(ChildCount(window.GetRootControl()), 0);

    // Made anew, with its controls once.
    ASSERT_TRUE(window.InitialiseWindow(attributes, true));
    EXPECT_TRUE(IsWindow(Handle(window)));
    // The counter covers both creations, while the root has one child: the earlier button was
    // removed at the close, or there would be two.
    EXPECT_EQ(window.made, 2);
    EXPECT_EQ(ChildCount(window.GetRootControl()), 1);
    NativeRootViewWin32* view = static_cast<NativeRootViewWin32*>(window.GetRootControl()->GetNativeView());
    ASSERT_NE(view, nullptr);
    // The root's child window must hang under the new native window; the old one went with its
    // parent.
    EXPECT_EQ(GetParent(view->GetRootWindow()), Handle(window));
}

TEST(VWindowWin32, CommandsBelowTheSystemRangeReachTheDelegate)
{
    RecordingDelegate delegate;
    // Refusing closes keeps the window alive through the SC_CLOSE below.
    delegate.allowClose = false;
    VWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Commands"), true));
    window.SetWindowDelegate(&delegate);
    EXPECT_EQ(SendMessageW(Handle(window), WM_COMMAND, MAKEWPARAM(42, 0), 0), -1);
    // System commands start at 0xF000, so 0xEFFF is the largest number that still goes to the
    // delegate. SC_CLOSE, 0xF060, lies above that limit.
    EXPECT_EQ(SendMessageW(Handle(window), WM_SYSCOMMAND, 0xEFFF, 0), -1);
    SendMessageW(Handle(window), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(delegate.commands, (std::vector<int>{42, 0xEFFF}));
    // The system's close went the close's way instead.
    EXPECT_EQ(delegate.Count("closed"), 1);
    EXPECT_TRUE(IsWindow(Handle(window)));
}

TEST(VWindowWin32, MovesAndSizesReachTheDelegateAndTheRoot)
{
    RecordingDelegate delegate;
    VWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Moving", CWindowAttributes::kWindowResizable), true));
    window.SetWindowDelegate(&delegate);
    // SWP_NOSIZE makes Windows ignore the two zeros given as size.
    SetWindowPos(Handle(window), nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    POINT corner{0, 0};
    ClientToScreen(Handle(window), &corner);
    // Two corners are in play: the delegate and GetRect get that of the client area on the screen,
    // GetOrigin the outer corner with the frame.
    EXPECT_EQ(delegate.lastOrigin, SPoint(corner.x, corner.y));
    EXPECT_EQ(window.GetRect().m_origin, SPoint(corner.x, corner.y));
    EXPECT_EQ(window.GetOrigin(), SPoint(120, 90));

    SetWindowPos(Handle(window), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    const SSize client = ClientSize(Handle(window));
    EXPECT_EQ(delegate.lastSize, client);
    EXPECT_EQ(window.GetRect().m_size, client);
    // The root's rectangle is relative to the client area, so it follows the size and keeps its
    // corner at 0, 0.
    EXPECT_EQ(window.GetRootControl()->GetRect(), SRect(SPoint(0, 0), client));
    EXPECT_GE(delegate.Count("moved"), 1);
    EXPECT_GE(delegate.Count("sized"), 1);
}

TEST(VWindowWin32, SetSizeGivesTheClientSizeWithAndWithoutAMenuBar)
{
    for (bool withMenu : {false, true}) {
        SCOPED_TRACE(withMenu ? "menu bar" : "no menu bar");
        HMENU menu = nullptr;
        if (withMenu) {
            // The test owns the menu and destroys it at the end of the round. DestroyWindow would
            // destroy a menu still attached to the window, so the window has to detach it before;
            // IsMenu checks that.
            menu = CreateMenu();
            AppendMenuW(menu, MF_STRING, 1, L"File");
        }
        VWindow window;
        // Set before the window is made, so that the creation can attach the bar and allow for its
        // height: the client area is 400 x 250 with the bar and without it.
        window.SetMenuBarHandle(menu);
        ASSERT_TRUE(window.InitialiseWindow(Attributes(withMenu ? "Menu" : "NoMenu", 0, 400, 250), true));
        EXPECT_EQ(GetMenu(Handle(window)), menu);
        EXPECT_EQ(ClientSize(Handle(window)), SSize(400, 250));
        window.SetSize(520, 310);
        EXPECT_EQ(ClientSize(Handle(window)), SSize(520, 310));
        if (withMenu) {
            // Closed and made again, the window gets the same bar back.
            SendMessageW(Handle(window), WM_CLOSE, 0, 0);
            EXPECT_TRUE(IsMenu(menu));
            ASSERT_TRUE(window.InitialiseWindow(Attributes("Menu", 0, 400, 250), true));
            EXPECT_EQ(GetMenu(Handle(window)), menu);
            EXPECT_EQ(ClientSize(Handle(window)), SSize(400, 250));
        }
        window.DestroyVWindow();
        if (menu != nullptr) {
            EXPECT_TRUE(IsMenu(menu));
            DestroyMenu(menu);
        }
    }
}

TEST(VWindowWin32, AMinimisedWindowsOriginIsItsRestoredCorner)
{
    VWindow window;
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Minimised", CWindowAttributes::kWindowFixedAlt), true));
    window.SetOrigin(140, 70);
    EXPECT_EQ(window.GetOrigin(), SPoint(140, 70));
    ShowWindow(Handle(window), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(Handle(window)));
    // Windows parks a minimised window far outside the screen, so its current rectangle is of no
    // use; the origin has to come from the place it will be restored to.
    EXPECT_EQ(window.GetOrigin(), SPoint(140, 70));
    // Asking for the origin must not restore the window.
    EXPECT_TRUE(IsIconic(Handle(window)));

    // CenterWindow centres the stored size.
    ShowWindow(Handle(window), SW_RESTORE);
    window.CenterWindow();
    // Once shown, the stored size is the client's, so the expected corner is computed from it and
    // not from the outer rectangle as at creation.
    const SSize stored = window.GetRect().m_size;
    EXPECT_EQ(window.GetOrigin(), SPoint((GetSystemMetrics(SM_CXSCREEN) - stored.m_width) / 2,
                                         (GetSystemMetrics(SM_CYSCREEN) - stored.m_height) / 2));
}

TEST(VWindowWin32, AKeyHookSeesKeysFirstAndKeysNobodyWantsStayPut)
{
    // Takes 'A' and lets other keys pass, noting them all.
    struct Hook : IWindowKeyHook
    {
        bool HandleWindowKey(int key) override
        {
            keys.push_back(key);
            return key == 'A';
        }
        std::vector<int> keys;
    } hook;
    ButtonWindow window(&hook);
    ASSERT_TRUE(window.InitialiseWindow(Attributes("Keys"), true));
    // The hook took 'A', so the message is answered with -1. 'B' passes the hook and the root, and
    // the 0 says that nobody used it.
    EXPECT_EQ(SendMessageW(Handle(window), WM_KEYDOWN, 'A', 1), -1);
    EXPECT_EQ(SendMessageW(Handle(window), WM_KEYDOWN, 'B', 1), 0);
    EXPECT_EQ(hook.keys, (std::vector<int>{'A', 'B'}));
    // The root left 'B': it is not handed back to the window, which would
    // hand it to the root again.
    MSG posted{};
    EXPECT_FALSE(PeekMessageW(&posted, Handle(window), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
}

} // namespace VWindowTests_
