// The Windows top-level window: a window of its own class, named after the
// application file and the title, whose root draws in a child window and is
// flushed by a 40 ms window timer. Everything runs on the thread that made
// the window.

#include "VCtrl/VWindow.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/IWindowKeyHook.h"
#include "VCtrl/VAppMenu.h"
#include "VCtrl/win32/NativeRootViewWin32.h"
#include "win32/WideText.h"

#include "application/VApplication.h"

#include "VFoundation/VModuleLocation.h"

#include <string>

namespace VCtrl {

namespace {

// The value the window's root is made with.
constexpr int kWindowRootValue = 512;
// The timer that flushes the root's invalidations.
constexpr UINT_PTR kFlushTimer = 9999;
// About 25 flushes a second at best: WM_TIMER is only delivered when no other messages wait, so a
// busy thread flushes later.
constexpr UINT kFlushPeriodMs = 40;
// System commands start here; lower ids are the application's own.
constexpr unsigned kFirstSystemCommand = 0xF000;
// Redraw on any size change, double clicks, and a saved screen behind.
constexpr UINT kClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
// What the three framed types add to their frame bits.
constexpr DWORD kFramedExtra = 8;
// Lets files be dropped on the window. Of the known types, only kWindowBorderlessAlt goes without
// it.
constexpr DWORD kDefaultExtendedStyle = WS_EX_ACCEPTFILES;

// Windows finds a class by its name together with its module, so lookup, registration and window
// creation all have to use this same handle.
HINSTANCE ModuleInstance()
{
    if (void* module = VApplication::GetModuleInstance())
        return static_cast<HINSTANCE>(module);
    return static_cast<HINSTANCE>(VFoundation::ThisModuleHandle());
}

// Null until WM_NCCREATE has stored the pointer, and again once WM_DESTROY has cleared it.
VWindow* WindowOf(HWND window)
{
    return reinterpret_cast<VWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Ties the native window to its VWindow. Messages that come before WM_NCCREATE or after WM_DESTROY
// find no owner and get the default handling.
LRESULT CALLBACK Win32_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        void* const* record = static_cast<void* const*>(create->lpCreateParams);
        // The record lives on the stack of CreateVWindow. Reading it here is in time because
        // WM_NCCREATE arrives while CreateWindowExW is still running; only the VWindow pointer is
        // kept.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record[6]));
    }
    if (VWindow* owner = WindowOf(window))
        return owner->HandleWindowMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class unless this module has it; false when that fails.
bool EnsureWindowClass(const std::wstring& name, HICON icon)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class that already exists is used as it is, so the icon passed with a later window of the
    // same name has no effect.
    if (GetClassInfoExW(ModuleInstance(), name.c_str(), &existing))
        return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = kClassStyle;
    windowClass.lpfnWndProc = &Win32_WindowProc;
    windowClass.hInstance = ModuleInstance();
    windowClass.hIcon = icon;
    windowClass.hIconSm = icon;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = name.c_str();
    return RegisterClassExW(&windowClass) != 0;
}

NativeRootViewWin32* ViewOf(CtrlRootVstGui* root)
{
    return root != nullptr ? static_cast<NativeRootViewWin32*>(root->GetNativeView()) : nullptr;
}

} // namespace

// ---- CWindowAttributes

CWindowAttributes::CWindowAttributes(const VString& title, int type, const SRect& rect, int flags)
    : m_flags(flags), m_style(WS_OVERLAPPEDWINDOW | kFramedExtra), m_extendedStyle(kDefaultExtendedStyle)
{
    // Initialise reads m_flags, so the flags have to be set first. For an unknown type it returns
    // early, and the resizable style and default extended style set above remain.
    Initialise(title, type, rect);
}

void CWindowAttributes::Initialise(const VString& title, int type, const SRect& rect)
{
    const DWORD topMost = (m_flags & kFlagTopMost) != 0 ? WS_EX_TOPMOST : 0;
    switch (type) {
    case kWindowResizable: m_style = WS_OVERLAPPEDWINDOW | kFramedExtra; break;
    case kWindowFixed: m_style = WS_CAPTION | WS_SYSMENU | kFramedExtra; break;
    case kWindowFixedAlt: m_style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | kFramedExtra; break;
    case kWindowBorderless: m_style = WS_POPUP | WS_VISIBLE; break;
    case kWindowBorderlessAlt: m_style = WS_POPUP; break;
    default: return;
    }
    // Both borderless types are topmost whatever the flags say; kFlagTopMost only counts for the
    // framed ones. The alternative borderless type also never takes activation when clicked.
    switch (type) {
    case kWindowBorderless: m_extendedStyle = kDefaultExtendedStyle | WS_EX_TOPMOST; break;
    case kWindowBorderlessAlt: m_extendedStyle = WS_EX_NOACTIVATE | WS_EX_TOPMOST; break;
    default: m_extendedStyle = kDefaultExtendedStyle | topMost; break;
    }
    m_title = title;
    m_rect = rect;
}

// ---- VWindow

bool VWindow::CreateVWindow(const CWindowAttributes& attributes)
{
    // The title is part of the class name, so windows with different titles get classes, and
    // therefore icons, of their own.
    const std::wstring className =
        WideText("com.orvandel." + VApplication::GetApplicationFilename() + "." + attributes.m_title);
    if (!EnsureWindowClass(className, static_cast<HICON>(attributes.m_icon)))
        return false;

    const int width = attributes.m_rect.m_size.m_width;
    const int height = attributes.m_rect.m_size.m_height;
    // The requested size is the client area's, and the frame is added around it. With 8 pixel
    // borders and a 31 pixel top, 400 x 300 becomes {-8, -31, 408, 308}, which is shifted to {0,
    // 0, 416, 339}. On a 1920 x 1080 screen that window is placed at 752, 370.
    RECT outer{0, 0, width, height};
    if (AdjustWindowRectEx(&outer, attributes.m_style, m_menuBar != nullptr, attributes.m_extendedStyle))
        outer = RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top};
    const int x = (GetSystemMetrics(SM_CXSCREEN) - outer.right) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - outer.bottom) / 2;

    // WM_NCCREATE finds the window in the last of seven slots.
    void* record[7] = {};
    record[6] = this;
    const std::wstring title = WideText(attributes.m_title);
    // Messages reach HandleWindowMessage before this call returns, while m_windowHandle is not yet
    // set; the handler therefore works with the handle it is passed. WS_CLIPCHILDREN keeps the
    // window's background from painting over the root's child window.
    HWND window = CreateWindowExW(attributes.m_extendedStyle, className.c_str(), title.c_str(),
                                  attributes.m_style | WS_CLIPCHILDREN, x, y, outer.right, outer.bottom,
                                  GetDesktopWindow(), static_cast<HMENU>(m_menuBar), ModuleInstance(), record);
    if (window == nullptr)
        return false;
    if (m_menuBar != nullptr)
        DrawMenuBar(window);
    m_windowHandle = window;
    m_contentView = window;
    m_created = true;
    m_rect = SRect(x, y, outer.right, outer.bottom);

    if ((attributes.m_flags & CWindowAttributes::kFlagPlainContent) == 0) {
        // A root left from an earlier creation is used again, so its size is set anew before it
        // gets its native child window.
        if (m_root == nullptr)
            m_root = new CtrlRootVstGui(SRect(0, 0, width, height), kWindowRootValue);
        m_root->SetRect(0, 0, width, height);
        m_root->GCreateWindow(window, 0, 0, width, height);
        m_root->SetAnimate(true);
    }
    // Set even for plain content without a root; the WM_TIMER case then does nothing.
    SetTimer(window, kFlushTimer, kFlushPeriodMs, nullptr);
    if (m_root != nullptr) {
        // The native window stays when the controls cannot be made.
        if (!CreateControls())
            return false;
        m_root->Invalidate();
    }
    return true;
}

bool VWindow::ShowVWindow()
{
    return Present(nullptr);
}

bool VWindow::ShowModal(void* parentWindow)
{
    if (!m_created || m_windowHandle == nullptr)
        return false;
    // No modal loop: the owner takes no input until HideModal.
    m_modalOwner = parentWindow;
    return Present(parentWindow);
}

bool VWindow::Present(void* disabledOwner)
{
    if (!m_created || m_windowHandle == nullptr)
        return false;
    ShowWindow(static_cast<HWND>(m_windowHandle), SW_SHOW);
    if (m_root != nullptr)
        m_root->Invalidate();
    if (disabledOwner != nullptr)
        EnableWindow(static_cast<HWND>(disabledOwner), FALSE);
    // The delegate may destroy this object during the call. The local copy of the shared flag
    // stays readable then, and members are touched afterwards only if it still holds true.
    const std::shared_ptr<bool> alive = m_alive;
    if (m_delegate != nullptr)
        m_delegate->WindowOpened(this);
    if (*alive)
        m_visible = true;
    return true;
}

bool VWindow::HideVWindow()
{
    if (!m_created || m_windowHandle == nullptr)
        return false;
    // WindowHidden is reported only for a window that was visible. A repeated call still hides the
    // native window but returns false and tells the delegate nothing.
    const bool wasVisible = m_visible;
    m_visible = false;
    ShowWindow(static_cast<HWND>(m_windowHandle), SW_HIDE);
    if (!wasVisible)
        return false;
    if (m_delegate != nullptr)
        m_delegate->WindowHidden(this);
    return true;
}

bool VWindow::HideModal(void* parentWindow)
{
    if (!m_created || m_windowHandle == nullptr)
        return false;
    // Without a named owner, the one ShowModal disabled.
    void* owner = parentWindow != nullptr ? parentWindow : m_modalOwner;
    m_modalOwner = nullptr;
    // The owner is enabled before the window is hidden: Windows cannot activate a disabled owner,
    // and would hand activation to some other window instead.
    if (owner != nullptr)
        EnableWindow(static_cast<HWND>(owner), TRUE);
    return HideVWindow();
}

void VWindow::SetOrigin(int x, int y)
{
    if (!m_created || m_windowHandle == nullptr)
        return;
    SetWindowPos(static_cast<HWND>(m_windowHandle), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

SPoint VWindow::GetOrigin()
{
    if (!m_created || m_windowHandle == nullptr)
        return SPoint(0, 0);
    HWND window = static_cast<HWND>(m_windowHandle);
    // A minimised window's rectangle is the icon's: ask the restored one.
    const bool minimised = IsIconic(window) != FALSE;
    // Restoring and minimising send their messages at once, so the delegate can get WindowMoved
    // and WindowSized calls from inside this getter.
    if (minimised)
        ShowWindow(window, SW_RESTORE);
    RECT rect{};
    GetWindowRect(window, &rect);
    if (minimised)
        ShowWindow(window, SW_MINIMIZE);
    return SPoint(rect.left, rect.top);
}

// Takes the client size, as CreateVWindow does, and adds the frame. Styles and menu are read from
// the live window, since a menu bar may have been attached after creation. The resulting WM_SIZE
// updates m_rect and the root. The window must exist.
void VWindow::SetSize(int width, int height)
{
    HWND window = static_cast<HWND>(m_windowHandle);
    RECT outer{0, 0, width, height};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD extendedStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    AdjustWindowRectEx(&outer, style, GetMenu(window) != nullptr, extendedStyle);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
}

void VWindow::CenterWindow()
{
    if (!m_created || m_windowHandle == nullptr)
        return;
    SetOrigin((GetSystemMetrics(SM_CXSCREEN) - m_rect.m_size.m_width) / 2,
              (GetSystemMetrics(SM_CYSCREEN) - m_rect.m_size.m_height) / 2);
}

void VWindow::DestroyVWindow()
{
    m_visible = false;
    if (m_windowHandle != nullptr) {
        HWND window = static_cast<HWND>(m_windowHandle);
        // Cleared before the call because DestroyWindow runs the WM_DESTROY case before it
        // returns. Methods that check m_windowHandle then already treat the window as gone.
        m_windowHandle = nullptr;
        DestroyWindow(window);
    }
    m_contentView = nullptr;
}

intptr_t VWindow::HandleWindowMessage(void* handle, unsigned int message, uintptr_t wParam, intptr_t lParam)
{
    HWND window = static_cast<HWND>(handle);
    switch (message) {
    case WM_DESTROY: {
        // The menu bar belongs to its menu, not to this window: a window made
        // again after a close gets it back.
        if (m_menuBar != nullptr && GetMenu(window) == m_menuBar)
            SetMenu(window, nullptr);
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        // Nothing of this object is reached through the window any more.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_windowHandle = nullptr;
        m_contentView = nullptr;
        m_created = false;
        return result;
    }
    // LOWORD and HIWORD are unsigned: x = -200 arrives as 65336, and the cast to short turns it
    // back into -200.
    case WM_MOVE:
        // Signed: a screen left of or above the primary one has negative
        // positions.
        m_rect.m_origin = SPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (m_delegate != nullptr)
            m_delegate->WindowMoved(m_rect.m_origin, this);
        return DefWindowProcW(window, message, wParam, lParam);
    // Width and height are the client area's, which the root fills completely; a minimised window
    // reports 0 x 0.
    case WM_SIZE: {
        const int width = LOWORD(lParam);
        const int height = HIWORD(lParam);
        m_rect.m_size = SSize(width, height);
        const std::shared_ptr<bool> alive = m_alive;
        if (m_delegate != nullptr)
            m_delegate->WindowSized(m_rect.m_size, this);
        // The delegate may have destroyed the window object in WindowSized. Nothing of it, not
        // even m_root, may be read then.
        if (!*alive)
            return 0;
        if (m_root != nullptr) {
            m_root->SetRectNoResizeWindow(0, 0, width, height);
            m_root->Invalidate();
        }
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        const RECT area{0, 0, width, height};
        InvalidateRect(window, &area, TRUE);
        return result;
    }
    case WM_SETFOCUS:
        if (m_delegate != nullptr)
            m_delegate->GainedFocus(this);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_KILLFOCUS:
        if (m_delegate != nullptr)
            m_delegate->LostFocus(this);
        return DefWindowProcW(window, message, wParam, lParam);
    // The delegate can refuse the close by returning false. The message then never reaches
    // DefWindowProcW, and the window stays open.
    case WM_CLOSE: {
        const std::shared_ptr<bool> alive = m_alive;
        if (m_delegate != nullptr && !m_delegate->WindowClosed(this))
            return -1;
        if (!*alive)
            return 0;
        // The default handling calls DestroyWindow, so the WM_DESTROY case has run in full by the
        // time this returns. The controls are removed only after that.
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        // The next InitialiseWindow makes the window and its controls anew.
        if (m_delegate != nullptr && m_root != nullptr)
            m_root->RemoveAllChildren();
        m_visible = false;
        m_windowHandle = nullptr;
        m_contentView = nullptr;
        m_created = false;
        return result;
    }
    // The key hook comes first and can swallow the key, then the root's view gets it, and only
    // what both leave goes to the default handling.
    case WM_KEYDOWN:
        if (m_keyHook != nullptr && m_keyHook->HandleWindowKey(static_cast<int>(wParam)))
            return -1;
        // Keys the root leaves are not handed back here: that would bounce
        // them between the two windows for ever.
        if (NativeRootViewWin32* view = ViewOf(m_root))
            if (view->KeyDown(wParam, lParam, false))
                return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_COMMAND:
    case WM_SYSCOMMAND: {
        // The low word is the id in both messages; the high word of WM_COMMAND only tells where
        // the command came from. Id 1001 goes to the delegate, while SC_CLOSE, 0xF060, goes to the
        // default handling, which turns it into WM_CLOSE.
        const unsigned command = LOWORD(wParam);
        if (command < kFirstSystemCommand && m_delegate != nullptr) {
            m_delegate->WindowCommand(this, static_cast<int>(command));
            return -1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_TIMER:
        if (wParam == kFlushTimer && m_root != nullptr)
            m_root->ExtIdle();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace VCtrl
