/*
 * Hosts a root control in a Win32 child window: it creates the window, turns its messages into
 * calls on the root, and paints the root through a back buffer. A message enters at WindowProc,
 * runs inside a crash guard, and reaches the view whose pointer is stored in the window's user
 * data. InvalidateRect collects dirty rectangles, and the next paint draws them into a memory
 * bitmap and copies them to the window. The window classes, the keyboard hook and its owner are
 * process-wide state shared by the views, so acquiring and releasing them must stay balanced. The
 * back buffer lives on between paints, and areas that were not redrawn are copied from it.
 */
#include "VCtrl/win32/NativeRootViewWin32.h"

#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/win32/DragDropWin32.h"

#include "application/VApplication.h"
#include "application/VExceptionHandler.h"
#include "application/VMouse.h"

#include "VFoundation/VException.h"
#include "VFoundation/VModuleLocation.h"
#include "VFoundation/VThread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace VCtrl {

NativeRootView* CreateWin32RootView(void* parent, const SRect& rect, CtrlRootVstGui* root)
{
    return NativeRootViewWin32::Create(parent, rect, root);
}

namespace {

// Process-wide and unlocked: every root lives on the same thread.
int s_classUseCount = 0;
char s_className[2][32];
// The hook follows the keyboard focus: WM_SETFOCUS takes it, and WM_KILLFOCUS, WM_DESTROY or the
// view's destructor gives it back.
HHOOK s_hook = nullptr;
NativeRootViewWin32* s_hookOwner = nullptr;
// Either 0 or 1, since AcquireHook does nothing while a use is held.
int s_hookCount = 0;

// The module this code lives in: its window classes are registered there.
HINSTANCE CodeModule()
{
    return static_cast<HINSTANCE>(VFoundation::ThisModuleHandle());
}

// Puts the low 32 bits of the module handle into both names, so copies of this code loaded at
// different addresses do not clash. A module at 0x7FF612340000 gives "Plugin12340000" and
// "OVWindowClass12340000". The longer name takes 22 bytes with its terminator, which fits the 32
// bytes of an entry.
void FormatClassNames()
{
    const unsigned module = static_cast<unsigned>(reinterpret_cast<uintptr_t>(CodeModule()));
    std::snprintf(s_className[0], sizeof s_className[0], "Plugin%08x", module);
    std::snprintf(s_className[1], sizeof s_className[1], "OVWindowClass%08x", module);
}

// Null until Create has stored the view, and again once WM_DESTROY or the destructor has cleared
// it.
NativeRootViewWin32* ViewOf(HWND window)
{
    return reinterpret_cast<NativeRootViewWin32*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// A RECT holds edges instead of a size, with right and bottom exclusive: origin (10, 20) and size
// 30 by 40 become {10, 20, 40, 60}.
RECT ToRECT(const SRect& rect)
{
    return RECT{rect.m_origin.m_x, rect.m_origin.m_y, rect.m_origin.m_x + rect.m_size.m_width,
                rect.m_origin.m_y + rect.m_size.m_height};
}

// Overlapping or touching, edges included.
bool Touches(const SRect& a, const SRect& b)
{
    return a.m_origin.m_x <= b.m_origin.m_x + b.m_size.m_width && b.m_origin.m_x <= a.m_origin.m_x + a.m_size.m_width &&
           a.m_origin.m_y <= b.m_origin.m_y + b.m_size.m_height && b.m_origin.m_y <= a.m_origin.m_y + a.m_size.m_height;
}

// No area: a zero width or height is enough.
bool Empty(const SRect& rect)
{
    return rect.m_size.m_width <= 0 || rect.m_size.m_height <= 0;
}

// Shared edges count as inside, so a rectangle lies inside itself.
bool Inside(const SRect& inner, const SRect& outer)
{
    return inner.m_origin.m_x >= outer.m_origin.m_x && inner.m_origin.m_y >= outer.m_origin.m_y &&
           inner.m_origin.m_x + inner.m_size.m_width <= outer.m_origin.m_x + outer.m_size.m_width &&
           inner.m_origin.m_y + inner.m_size.m_height <= outer.m_origin.m_y + outer.m_size.m_height;
}

// Where SetOffset put the root in its window (the root's getter negates y).
SPoint RootOffset(CtrlRootVstGui* root)
{
    const SPoint offset = root->GetRootOffsetInWindow();
    return SPoint(offset.m_x, -offset.m_y);
}

// Moves a rectangle from root to window coordinates when given RootOffset's result.
SRect Shifted(const SRect& rect, const SPoint& offset)
{
    return SRect(rect.m_origin.m_x + offset.m_x, rect.m_origin.m_y + offset.m_y, rect.m_size.m_width,
                 rect.m_size.m_height);
}

// The source is read in root coordinates and only the destination is shifted. With area origin
// (10, 10) and offset (0, 5), pixels come from (10, 10) of the back buffer and land at (10, 15) in
// the window.
bool CopyToWindow(HDC windowDc, HDC memoryDc, const SRect& area, const SPoint& offset)
{
    return BitBlt(windowDc, area.m_origin.m_x + offset.m_x, area.m_origin.m_y + offset.m_y, area.m_size.m_width,
                  area.m_size.m_height, memoryDc, area.m_origin.m_x, area.m_origin.m_y, SRCCOPY) != 0;
}

void ValidateArea(HWND window, const SRect& area, const SPoint& offset)
{
    const RECT r = ToRECT(Shifted(area, offset));
    ValidateRect(window, &r);
}

// Option menus live as children while open: taking them out closes them.
void RemoveOptionMenus(Ctrl* control)
{
    // Runs from the last child down, so that removing one does not move those still to be visited.
    for (int i = control->ChildCtrlCount() - 1; i >= 0; --i) {
        // Fetched anew in every round, and the index checked again, because a removal can change
        // the array.
        const CtrlArray* children = control->GetChildCtrlArray();
        if (children == nullptr || i >= control->ChildCtrlCount())
            continue;
        Ctrl* child = children->ObjectAtIndex(i);
        if (child == nullptr)
            continue;
        if (child->IsKindOfClass(CtrlOptionMenu::TheClass()))
            control->RemoveChild(child);
        else
            RemoveOptionMenus(child);
    }
}

// The casts to short keep the sign. While the mouse is captured, a point left of the window has a
// negative x: a low word of 0xFFF6 gives -10, not 65526.
SPoint PointOf(LPARAM lParam)
{
    return SPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
}

intptr_t GuardedHandle(void* argument);

// Carries a message through the guard, whose callback takes a single pointer, and brings the
// result back.
struct MessageCall
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};

V_CRASH_GUARD(WindowProcGuard, L"CtrlRootV_WinEvents : WindowProc")

intptr_t GuardedHandle(void* argument)
{
    MessageCall* call = static_cast<MessageCall*>(argument);
    call->result = HandleWindowMessage(call->window, call->message, call->wParam, call->lParam);
    // This value is for the guard; the answer to the message travels in call->result.
    return 0;
}

} // namespace

// Formats the names again, so it can be called before any class is registered. Any value of which
// other than 0 selects the second name.
const char* RootWindowClassName(int which)
{
    FormatClassNames();
    return s_className[which != 0 ? 1 : 0];
}

// Counts one use per view, and only the first use registers. The matching UnregisterWindowClasses
// is in the view's destructor, so a view must not be constructed without this call before it.
bool RegisterWindowClasses()
{
    if (s_classUseCount++ != 0)
        return true;
    FormatClassNames();
    for (int i = 0; i < 2; ++i) {
        WNDCLASSA windowClass = {};
        // Create uses the second class. Without CS_DBLCLKS Windows would send it no
        // WM_LBUTTONDBLCLK.
        windowClass.style = i == 0 ? CS_GLOBALCLASS : CS_DBLCLKS;
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.hInstance = CodeModule();
        // No cursor: the library sets its own.
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = s_className[i];
        RegisterClassA(&windowClass);
    }
    return true;
}

// Windows refuses to unregister a class that still has windows, so the last view calls this after
// its window is destroyed.
void UnregisterWindowClasses()
{
    if (s_classUseCount <= 0 || --s_classUseCount != 0)
        return;
    UnregisterClassA(s_className[0], CodeModule());
    UnregisterClassA(s_className[1], CodeModule());
}

int NativeRootViewWin32::ClassUseCount()
{
    return s_classUseCount;
}

CtrlRootVstGui* NativeRootViewWin32::HookOwner()
{
    return s_hookOwner != nullptr ? s_hookOwner->m_root : nullptr;
}

// Takes only the size from rect; the window is placed at (0, 0) of its parent. Returns null when
// the window cannot be created, and deleting the view then also gives back the class use counted
// here.
NativeRootView* NativeRootViewWin32::Create(void* parent, const SRect& rect, CtrlRootVstGui* root)
{
    RegisterWindowClasses();
    HWND parentWindow = static_cast<HWND>(parent);
    const DWORD style = (parentWindow != nullptr ? WS_CHILD : 0) | WS_VISIBLE | WS_CLIPCHILDREN;
    NativeRootViewWin32* view = new NativeRootViewWin32(root);
    // Stored before the window exists: creation already sends messages.
    view->m_window = CreateWindowExA(0, s_className[1], "Window", style, 0, 0, rect.m_size.m_width,
                                     rect.m_size.m_height, parentWindow, nullptr, CodeModule(), nullptr);
    if (view->m_window == nullptr) {
        // Without a window every call of the root does nothing.
        delete view;
        return nullptr;
    }
    // From here on messages reach the view. Those sent during creation found no pointer and took
    // the path without a view in HandleWindowMessage.
    SetWindowLongPtrA(view->m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    // Makes the first two Idle calls invalidate the whole root.
    view->m_pendingFullRepaints = 2;
    view->RegisterDropTarget(view->m_window);
    if (CtrlToolTip* toolTip = root->GetToolTip())
        toolTip->Initialise(root, view->m_window);
    return view;
}

NativeRootViewWin32::NativeRootViewWin32(CtrlRootVstGui* root) : m_root(root) {}

NativeRootViewWin32::~NativeRootViewWin32()
{
    // Skipped when WM_DESTROY came first: that handler has already done these steps and set
    // m_window to null.
    if (m_window != nullptr) {
        if (CtrlToolTip* toolTip = m_root->GetToolTip())
            toolTip->HideToolTip();
        ReleaseHook();
        RegisterDropTarget(nullptr);
        // Cleared before DestroyWindow, so the messages it sends no longer reach an object that is
        // being destroyed. That is also why the hook and the drop target are released by hand
        // above.
        SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_dropTarget != nullptr) {
        // OLE may still hold it: from now on it reaches no root.
        m_dropTarget->Detach();
        m_dropTarget->Release();
        m_dropTarget = nullptr;
    }
    // Balances the successful OleInitialize, after the view has let go of its drop target.
    if (m_oleInitialized)
        OleUninitialize();
    // An owner whose hook could not be installed must not outlive the view.
    if (s_hookOwner == this)
        s_hookOwner = nullptr;
    // Also after a failed creation: the classes were counted.
    UnregisterWindowClasses();
    ReleaseBackBuffer();
}

// A window registers it for drops; null revokes the registration. Revoking needs m_window, so it
// must happen before that member is cleared.
void NativeRootViewWin32::RegisterDropTarget(HWND window)
{
    if (window == nullptr) {
        if (m_dropRegistered && m_window != nullptr)
            RevokeDragDrop(m_window);
        m_dropRegistered = false;
        return;
    }
    if (!m_oleInitialized) {
        // Not at the library's start: that runs under the loader lock.
        const HRESULT result = OleInitialize(nullptr);
        m_oleInitialized = SUCCEEDED(result);
    }
    if (m_dropTarget == nullptr) {
        m_dropTarget = new DropTargetWin32(m_root, window);
        // The view's own reference, kept across a revoke and given back in the destructor.
        m_dropTarget->AddRef();
    }
    // Fails without OLE: the window then takes no drops.
    m_dropRegistered = m_oleInitialized && SUCCEEDED(RegisterDragDrop(window, m_dropTarget));
}

bool NativeRootViewWin32::StartFileDrag(const VString& path)
{
    if (m_window == nullptr)
        return false;
    StartFileDragDrop(path);
    // The drag's own loop took the button's release. The root gets it once
    // the mapper has ended the drag, or it would drop the object here.
    m_leftButton = false;
    POINT cursor = {};
    GetCursorPos(&cursor);
    // Tested again because the drag ran a message loop, in which WM_DESTROY may have cleared
    // m_window.
    if (m_window != nullptr) {
        ScreenToClient(m_window, &cursor);
        PostMessageA(m_window, WM_LBUTTONUP, 0, MAKELPARAM(cursor.x, cursor.y));
    }
    return true;
}

// The bitmap must not be selected into a device context at this point, or GDI would not delete it.
// PaintUnguarded deselects it at the end of each paint.
void NativeRootViewWin32::ReleaseBackBuffer()
{
    if (m_backBuffer != nullptr)
        DeleteObject(m_backBuffer);
    m_backBuffer = nullptr;
}

// Gives the window and its direct parent the same new size, leaving position, stacking order and
// activation alone. The back buffer goes in either case, and the next paint creates one in the
// root's current size.
void NativeRootViewWin32::RootResized(int width, int height, bool resizeWindow)
{
    if (resizeWindow && m_window != nullptr) {
        const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
        SetWindowPos(m_window, nullptr, 0, 0, width, height, flags);
        if (HWND parent = GetParent(m_window))
            SetWindowPos(parent, nullptr, 0, 0, width, height, flags);
    }
    ReleaseBackBuffer();
}

// Reads the keys live but takes the mouse buttons from the flags kept by HandleMessage. Shift with
// the left button held gives 1 + 16 = 17.
int32_t NativeRootViewWin32::GetModifiers()
{
    int32_t bits = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        bits |= 1;
    if (GetKeyState(VK_CONTROL) < 0)
        bits |= 2;
    if (GetKeyState(VK_MENU) < 0)
        bits |= 4;
    if (GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0)
        bits |= 8;
    if (m_leftButton)
        bits |= 16;
    if (m_rightButton)
        bits |= 32;
    if (m_thirdButton)
        bits |= 64;
    return bits;
}

// Reports to the root only when the combined state changes, so auto-repeat or a second report of
// the same key does nothing. Pressing Control while Shift is held goes from 1 to 3 and calls
// OnModifiersChanged(3). The bits match the lowest four of GetModifiers. Returns what the root
// answered, or false without a change.
bool NativeRootViewWin32::TrackModifierKey(int key, bool down)
{
    const auto bitsOf = [this] {
        return (m_shift ? 1 : 0) | (m_control ? 2 : 0) | (m_alt ? 4 : 0) | (m_windowsKey ? 8 : 0);
    };
    const int before = bitsOf();
    switch (key) {
    case VK_SHIFT:
        m_shift = down;
        break;
    case VK_CONTROL:
        m_control = down;
        break;
    case VK_MENU:
        m_alt = down;
        break;
    case VK_LWIN:
        m_windowsKey = down;
        break;
    default:
        return false;
    }
    const int after = bitsOf();
    return after != before ? m_root->OnModifiersChanged(after) : false;
}

// Called when the window gets the focus. Windows sends WM_KILLFOCUS to the old window first, so a
// view that had the hook has released it by then. The hook covers the current thread only.
void NativeRootViewWin32::AcquireHook()
{
    if (s_hookCount != 0)
        return;
    s_hookCount = 1;
    if (s_hookOwner != this) {
        s_hookOwner = this;
        s_hook = SetWindowsHookExA(WH_KEYBOARD, &Win32_KeyboardProc, CodeModule(),
                                   static_cast<DWORD>(reinterpret_cast<uintptr_t>(VThread::GetCurrentThreadID())));
    }
}

void NativeRootViewWin32::ReleaseHook()
{
    // Only the owner gives the use back: another root closing must not leave
    // the owner's hook installed once the owner loses the focus.
    if (s_hookCount <= 0 || s_hookOwner != this)
        return;
    --s_hookCount;
    if (s_hook != nullptr)
        UnhookWindowsHookEx(s_hook);
    s_hook = nullptr;
    s_hookOwner = nullptr;
}

LRESULT CALLBACK Win32_KeyboardProc(int code, WPARAM key, LPARAM keyData)
{
    // Windows requires a negative code to be passed on without handling it.
    if (code < 0)
        return CallNextHookEx(s_hook, code, key, keyData);
    NativeRootViewWin32* owner = s_hookOwner;
    if (owner == nullptr)
        return 0;
    CtrlRootVstGui* root = NativeRootViewWin32::HookOwner();
    const char* const name = "CtrlRootVstGui::Win32_KeyboardProc";
    try {
        const int virtualKey = static_cast<int>(key);
        // Bit 31 is set for a key going up and bit 30 if the key was down before. A first press
        // has neither, an auto-repeat has bit 30 only, and a release has both.
        const bool released = (keyData & (1 << 30)) != 0 && (keyData & (1u << 31)) != 0;
        owner->TrackModifierKey(virtualKey, !released);
        const bool handled = released ? root->OnKeyUp(virtualKey, root->GetModifiers())
                                      : root->OnKeyDown(virtualKey, root->GetModifiers());
        CallNextHookEx(s_hook, code, key, keyData);
        // A nonzero result keeps the key message from reaching the window that has the focus.
        return handled ? 1 : 0;
    } catch (VException& exception) {
        // Exceptions end here, since they must not travel through Windows' hook dispatch.
        exception.AppendStackTrace(name, -1);
        VExceptionManager::ReportException(exception);
    } catch (...) {
        VException exception(4, root, name, -1);
        VExceptionManager::ReportException(exception);
    }
    return 0;
}

void NativeRootViewWin32::Idle()
{
    if (m_pendingFullRepaints > 0) {
        --m_pendingFullRepaints;
        m_root->Invalidate();
    }
}

// Passes the rectangle to Windows and, unless consolidation is off, records it for the next paint.
void NativeRootViewWin32::InvalidateRect(const SRect& rect)
{
    // An empty rectangle is dropped early: Touches accepts shared edges, so it could otherwise
    // widen a neighbour's entry.
    if (m_window == nullptr || Empty(rect))
        return;
    // Root coordinates: the offset is not added.
    const RECT area = ToRECT(rect);
    ::InvalidateRect(m_window, &area, FALSE);
    if (m_root->GetNoConsolidate())
        return;
    // The union restarts with the first rectangle after a paint. PaintUnguarded compares it with
    // the area Windows asks for.
    m_paintUnion = m_paintCount == 0 ? rect : m_paintUnion.UnionWithRect(rect);
    if (m_paintCount >= kMaxPaintRects)
        return;
    for (int i = 0; i < m_paintCount; ++i) {
        if (m_paintList[i] == rect)
            return;
        // Joins the first entry it touches. (0, 0) sized 10 by 10 and (10, 0) sized 5 by 10 share
        // the edge x = 10 and become (0, 0) sized 15 by 10.
        if (Touches(m_paintList[i], rect)) {
            m_paintList[i] = m_paintList[i].UnionWithRect(rect);
            return;
        }
    }
    m_paintList[m_paintCount++] = rect;
}

// The rectangle is ignored: Paint works from the recorded list and from the update area Windows
// reports.
void NativeRootViewWin32::RepaintRect(const SRect&)
{
    Paint();
}

// Adds its name to the stack trace of a VException and wraps anything else in one, so callers see
// a single exception type.
void NativeRootViewWin32::Paint()
{
    const char* const name = "CtrlRootVstGui::ExtDraw";
    try {
        PaintUnguarded();
    } catch (VException& exception) {
        exception.AppendStackTrace(name, -1);
        throw;
    } catch (...) {
        throw VException(4, m_root, name, -1);
    }
}

void NativeRootViewWin32::Tint(const SRect& area)
{
    const int alpha = m_root->GetRedrawDebugMode();
    if (alpha == 0)
        return;
    // The Microsoft runtime's rand() goes up to 32767, which maps to 255; the product stays well
    // within an int.
    const auto channel = [] { return static_cast<uint8_t>(std::rand() * 255 / 32767); };
    const uint8_t red = channel();
    const uint8_t green = channel();
    const uint8_t blue = channel();
    // A paint without the list tints at a fixed alpha; the mode only switches it on.
    const int tintAlpha = m_root->GetNoConsolidate() ? 80 : std::min(alpha, 255);
    m_root->GetGraphicsContext()->DrawRectSolid(area, SColour(red, green, blue, tintAlpha));
}

void NativeRootViewWin32::PaintUnguarded()
{
    if (m_window == nullptr)
        return;
    // Everything bound below is let go again even when a control throws.
    struct Binding
    {
        HWND window;
        PAINTSTRUCT paint = {};
        HDC windowDc = nullptr;
        HDC memoryDc = nullptr;
        HGDIOBJ previousBitmap = nullptr;
        GraphicsContext* context = nullptr;
        ~Binding()
        {
            // The order matters: the back buffer is taken out so that it survives the device
            // context, and the graphics context lets go of the device context before that is
            // deleted.
            if (memoryDc != nullptr) {
                SelectObject(memoryDc, previousBitmap);
                if (context != nullptr)
                    context->Uninitialize();
                DeleteDC(memoryDc);
            }
            EndPaint(window, &paint);
        }
    };
    DWORD blitError = 0;
    {
        // The inner block ends the paint before the alert below; blitError is declared outside it
        // to carry the result there.
        Binding binding{m_window};
        binding.windowDc = BeginPaint(m_window, &binding.paint);
        const SRect update(binding.paint.rcPaint.left, binding.paint.rcPaint.top,
                           binding.paint.rcPaint.right - binding.paint.rcPaint.left,
                           binding.paint.rcPaint.bottom - binding.paint.rcPaint.top);
        binding.memoryDc = CreateCompatibleDC(binding.windowDc);
        const SSize size = m_root->GetRect().m_size;
        // A buffer of the right size is kept, because its pixels from earlier paints are needed
        // for areas that are not redrawn.
        if (m_backBuffer != nullptr && !(m_backBufferSize == size))
            ReleaseBackBuffer();
        if (m_backBuffer == nullptr) {
            m_backBuffer = CreateCompatibleBitmap(binding.windowDc, size.m_width, size.m_height);
            m_backBufferSize = size;
        }
        binding.previousBitmap = SelectObject(binding.memoryDc, m_backBuffer);
        GraphicsContext* context = m_root->GetGraphicsContext();
        binding.context = context;
        // Bound to the memory device context, so the controls draw into the back buffer and the
        // window changes only through CopyToWindow.
        context->InitializeWithWindowsContext(m_window, binding.memoryDc);
        context->ContextSize() = size;
        context->SetFont(Ctrl::GetDefaultFont());
        const SPoint offset = RootOffset(m_root);
        const SRect rootRect(SPoint(0, 0), size);

        if (m_root->GetNoConsolidate()) {
            context->SetUpdateRectAbsolute(update);
            context->SaveState();
            context->SetClipRect(update);
            m_root->Draw(*context);
            Tint(update);
            CopyToWindow(binding.windowDc, binding.memoryDc, update, offset);
            context->RestoreState();
            context->SetFont(Ctrl::GetDefaultFont());
        } else {
            const int count = std::min(m_paintCount, static_cast<int>(kMaxPaintRects));
            for (int i = 0; i < count; ++i) {
                // Cut to the root, since controls may invalidate areas that reach beyond it.
                const SRect area = m_paintList[i].IntersectionWithRect(rootRect);
                context->SetUpdateRectAbsolute(area);
                context->SaveState();
                context->SetClipRect(area);
                // Merging can leave an entry inside an earlier one. With entries at x 0 to 10 and
                // 20 to 30 in the same rows, a new one from 5 to 45 widens the first to 0 to 45,
                // and the second is then skipped as already drawn.
                bool covered = false;
                for (int j = 0; j < i && !covered; ++j)
                    covered = Inside(m_paintList[i], m_paintList[j]);
                if (!covered) {
                    m_root->Draw(*context);
                    Tint(area);
                    CopyToWindow(binding.windowDc, binding.memoryDc, area, offset);
                    ValidateArea(m_window, area, offset);
                }
                context->RestoreState();
            }
            context->SetFont(Ctrl::GetDefaultFont());
            // An area Windows wants without a dirty rectangle (uncovered) comes
            // from the back buffer as it is.
            if (!(update == m_paintUnion) && !Empty(update)) {
                Tint(update);
                ValidateArea(m_window, update, offset);
                if (!CopyToWindow(binding.windowDc, binding.memoryDc, update, offset))
                    blitError = GetLastError() != 0 ? GetLastError() : 1;
            }
            m_paintCount = 0;
            m_paintUnion = SRect();
        }
    }
    // Not inside the paint: the alert's modal loop could paint this window again.
    if (blitError != 0)
        VApplication::AlertBox("CtrlRootV_WinEvents::ExtDraw: BitBlt failed, err = %d", static_cast<int>(blitError));
}

// Offers the key to the root and, if neither the root nor a modifier change used it, posts it to
// the grandparent window, or to the parent if there is none. Posting instead of sending lets this
// call finish first.
bool NativeRootViewWin32::KeyDown(WPARAM wParam, LPARAM lParam, bool postUnhandled)
{
    m_lastKeyData = static_cast<int64_t>(lParam);
    const int key = static_cast<int>(wParam);
    const bool consumedModifier = TrackModifierKey(key, true);
    const bool handled = m_root->OnKeyDown(key, GetModifiers());
    HWND parent = m_window != nullptr ? GetParent(m_window) : nullptr;
    const bool helpKey = key == VK_F1 && (lParam & (1 << 26)) == 0;
    if (postUnhandled && !handled && !consumedModifier && !helpKey && parent != nullptr) {
        HWND grandParent = GetParent(parent);
        PostMessageA(grandParent != nullptr ? grandParent : parent, WM_KEYDOWN, wParam, lParam);
    }
    return handled;
}

// Cases that return give Windows their own answer; those that break go on to DefWindowProcA.
LRESULT NativeRootViewWin32::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CtrlRootVstGui* root = m_root;
    switch (message) {
    case WM_DESTROY:
        if (CtrlToolTip* toolTip = root->GetToolTip())
            toolTip->HideToolTip();
        ReleaseHook();
        // Must come before m_window is cleared, because the revoke uses it.
        RegisterDropTarget(nullptr);
        m_window = nullptr;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        break;
    case WM_SETFOCUS:
        // Keys may have changed while another window had the focus, so the old flags are dropped.
        m_control = m_alt = m_windowsKey = false;
        m_shift = GetKeyState(VK_SHIFT) < 0;
        AcquireHook();
        break;
    case WM_KILLFOCUS: {
        RemoveOptionMenus(root);
        if (CtrlToolTip* toolTip = root->GetToolTip())
            toolTip->HideToolTip();
        Ctrl::SetModalCtrl(nullptr);
        ReleaseHook();
        // For WM_KILLFOCUS, wParam is the window that gets the focus, or null. When the focus goes
        // to another window, the remembered previous one is forgotten, so unhandled keys are no
        // longer posted to it.
        HWND next = reinterpret_cast<HWND>(wParam);
        if (next != nullptr && next != window) {
            Ctrl::SetModalCtrl(nullptr);
            VApplication::VMouse::ShowCursor();
            m_previousFocus = nullptr;
        }
        break;
    }
    case WM_PAINT:
        root->ExtDraw(SRect(), nullptr);
        // Must not reach DefWindowProcA, which would run a paint of its own.
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, so the class brush is not painted before the back
        // buffer is copied, which would flicker.
        return 1;
    case WM_KEYDOWN:
        return KeyDown(wParam, lParam, true) ? 1 : 0;
    case WM_KEYUP: {
        const int key = static_cast<int>(wParam);
        TrackModifierKey(key, false);
        const bool handled = root->OnKeyUp(key, GetModifiers());
        if (!handled && m_previousFocus != nullptr && m_previousFocus != window)
            PostMessageA(m_previousFocus, WM_KEYUP, wParam, lParam);
        return handled ? 1 : 0;
    }
    case WM_CHAR:
        if (!root->OnChar(static_cast<unsigned>(wParam)) && m_previousFocus != nullptr && m_previousFocus != window)
            PostMessageA(m_previousFocus, WM_CHAR, wParam, lParam);
        return 0;
    case WM_TIMER:
        root->OnTimer(static_cast<int>(wParam));
        break;
    case WM_MOUSEMOVE:
        if (root->GetAutoSyncCursor())
            VApplication::VMouse::RestoreCursor();
        root->OnMouseMove(PointOf(lParam), GetModifiers());
        break;
    case WM_LBUTTONDOWN:
    // The flag is set before the root is called, so GetModifiers already includes the button.
    case WM_RBUTTONDOWN: {
        (message == WM_LBUTTONDOWN ? m_leftButton : m_rightButton) = true;
        // SetFocus returns the window that had the focus; unhandled key releases and characters
        // are posted there. It also sends WM_SETFOCUS at once, so the modifier flags are up to
        // date before the root sees the click.
        if (GetFocus() != window)
            m_previousFocus = SetFocus(window);
        // With the capture, moves and the release still arrive when the pointer leaves the window.
        SetCapture(window);
        if (message == WM_LBUTTONDOWN)
            root->OnMouseLButtonDown(PointOf(lParam), GetModifiers());
        else
            root->OnMouseRButtonDown(PointOf(lParam), GetModifiers());
        break;
    }
    // The flag is cleared first, so the root sees the modifiers without the released button.
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        (message == WM_LBUTTONUP ? m_leftButton : m_rightButton) = false;
        if (message == WM_LBUTTONUP)
            root->OnMouseLButtonUp(PointOf(lParam), GetModifiers());
        else
            root->OnMouseRButtonUp(PointOf(lParam), GetModifiers());
        ReleaseCapture();
        break;
    case WM_LBUTTONDBLCLK: {
        const int mods = GetModifiers();
        root->OnMouseLButtonDblClick(PointOf(lParam), mods);
        // Bit 32 is the right button: while it is held, its drag keeps the capture.
        if ((mods & 32) == 0)
            ReleaseCapture();
        return 1;
    }
    case WM_MOUSEWHEEL: {
        RECT windowRect = {};
        GetWindowRect(window, &windowRect);
        // The wheel message carries screen coordinates, unlike the other mouse messages. Screen
        // point (500, 300) over a window at (400, 250) becomes (100, 50).
        const SPoint screen = PointOf(lParam);
        const SPoint point(screen.m_x - windowRect.left, screen.m_y - windowRect.top);
        // One notch is 120 and the sign gives the direction: 240 becomes 2.0 and -60 becomes -0.5.
        const float delta = static_cast<short>(HIWORD(wParam)) / 120.0f;
        root->OnMouseWheel(point, delta, GetModifiers());
        return 1;
    }
    case WM_MOUSELEAVE:
        // While a control is modal, the tool tip stays when the pointer leaves.
        if (Ctrl::ModalCtrl() == nullptr)
            if (CtrlToolTip* toolTip = root->GetToolTip())
                toolTip->HideToolTip();
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    NativeRootViewWin32* view = ViewOf(window);
    // Reached while the window is being created and after its view has been detached. Nothing here
    // may touch a view or a root.
    if (view == nullptr) {
        if (message == WM_ERASEBKGND || message == WM_MOUSEWHEEL)
            return 1;
        if (message == WM_CHAR)
            return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return view->HandleMessage(window, message, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The result starts at 0, which is what Windows gets if the handler ends before storing one.
    MessageCall call{window, message, wParam, lParam, 0};
    WindowProcGuard(&GuardedHandle, &call);
    return call.result;
}

} // namespace VCtrl
