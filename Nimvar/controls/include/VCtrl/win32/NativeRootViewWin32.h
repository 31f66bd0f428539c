#pragma once
// The root control's window on Windows: a child of the host's window with
// its own class, whose procedure turns messages into the root's events, a
// per-thread keyboard hook that sees keys before the host's message loop,
// and a double-buffered paint driven by a list of the rectangles handed to
// Windows since the last paint. Everything runs on the thread that made the
// window.

#include "VCtrl/NativeRootView.h"

#include <windows.h>
// The drawing interface has a DrawText of its own, controls a GetObject.
#undef DrawText
#undef GetObject

#include <cstdint>

namespace VCtrl {

class DropTargetWin32;

class NativeRootViewWin32 : public NativeRootView
{
public:
    static constexpr int kMaxPaintRects = 64;

    // The view, or null when the window cannot be made.
    static NativeRootView* Create(void* parent, const SRect& rect, CtrlRootVstGui* root);
    // Destroys the window.
    ~NativeRootViewWin32() override;
    NativeRootViewWin32(const NativeRootViewWin32&) = delete;
    NativeRootViewWin32& operator=(const NativeRootViewWin32&) = delete;

    // NativeRootView
    void InvalidateRect(const SRect& rect) override;
    // Paints what Windows asks to repaint (the handler of WM_PAINT); the
    // rectangle is not used.
    void RepaintRect(const SRect& rect) override;
    int32_t GetModifiers() override;
    void Idle() override;
    void RootResized(int width, int height, bool resizeWindow) override;
    // Runs the system drag of the file (StartFileDragDrop) until it ends; the
    // release it took reaches the root afterwards, as a left-button release
    // at the cursor. False without a window.
    bool StartFileDrag(const VString& path) override;

    // Handles a message of this view's window without the crash guard.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A key pressed in this window or handed on by its top-level window:
    // true when the root handled it. Unhandled keys are posted to the host's
    // window when postUnhandled is set.
    bool KeyDown(WPARAM wParam, LPARAM lParam, bool postUnhandled);
    // Sets the tracked flag of Shift, Control, Alt or the left Windows key;
    // true when a control consumed the change of the modifiers.
    bool TrackModifierKey(int key, bool down);

    HWND GetRootWindow() const { return m_window; }
    HWND GetPreviousFocusWindow() const { return m_previousFocus; }
    void SetPreviousFocusWindow(HWND window) { m_previousFocus = window; }
    int64_t GetLastKeyData() const { return m_lastKeyData; }
    int PendingFullRepaints() const { return m_pendingFullRepaints; }
    int PaintCount() const { return m_paintCount; }
    const SRect& PaintEntry(int index) const { return m_paintList[index]; }
    const SRect& PaintUnion() const { return m_paintUnion; }
    HBITMAP GetBackBuffer() const { return m_backBuffer; }
    // The window's drop target; null without a window.
    DropTargetWin32* GetDropTarget() const { return m_dropTarget; }

    // The root whose window holds the keyboard hook; null for none.
    static CtrlRootVstGui* HookOwner();
    // The window classes' use count.
    static int ClassUseCount();

private:
    NativeRootViewWin32(CtrlRootVstGui* root);
    void Paint();
    void PaintUnguarded();
    void Tint(const SRect& area);
    void ReleaseBackBuffer();
    void AcquireHook();
    void ReleaseHook();
    // With a window: registers the drop target for it (OLE initialised
    // first); with null: revokes the registration while the window exists.
    void RegisterDropTarget(HWND window);

    CtrlRootVstGui* m_root;
    HWND m_window = nullptr;
    HBITMAP m_backBuffer = nullptr;
    SSize m_backBufferSize;
    HWND m_previousFocus = nullptr;
    int64_t m_lastKeyData = 0;
    bool m_shift = false;
    bool m_control = false;
    bool m_alt = false;
    bool m_windowsKey = false;
    bool m_leftButton = false;
    bool m_rightButton = false;
    bool m_thirdButton = false;
    int m_pendingFullRepaints = 0;
    SRect m_paintList[kMaxPaintRects];
    int m_paintCount = 0;
    SRect m_paintUnion;
    DropTargetWin32* m_dropTarget = nullptr;
    bool m_oleInitialized = false;
    bool m_dropRegistered = false;
};

// Registers both window classes on the first use; always true.
bool RegisterWindowClasses();
// Gives back one use; the classes go with the last.
void UnregisterWindowClasses();
// The registered window procedure: HandleWindowMessage under the crash guard.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK Win32_KeyboardProc(int code, WPARAM key, LPARAM keyData);
// The class names for this module: "Plugin%08x" and "OVWindowClass%08x".
const char* RootWindowClassName(int which);

} // namespace VCtrl
