#pragma once
// A top-level window that may carry its own control tree. On X11 it is a
// top-level window of the library's connection; the window manager's
// notifications (close button, moves and sizes, focus, iconify) reach its
// delegate. X11 measures from the top of the screen, as the window's
// rectangle does. On Windows it is a top-level window of its own class
// ("com.orvandel.<file>.<title>"), centred on the primary screen, whose
// root draws in a child window; a close the delegate allows destroys the
// native window, and InitialiseWindow makes it anew.

#include "VCtrl/VWindowDelegate.h"

#include "VFoundation/VGeometry.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VString.h"

#include <cstdint>
#include <memory>

namespace VCtrl {

class CtrlAppMenuBar;
class CtrlRootVstGui;
class IWindowKeyHook;
class VAppMenuHandler;
class VWindowPlatform;

class CWindowAttributes
{
public:
    enum EWindowType {
        kWindowResizable = 0,
        kWindowFixed = 1,
        kWindowFixedAlt = 2,
        kWindowBorderless = 3,
        kWindowBorderlessAlt = 4,
    };
    // The platform style bits.
    enum EStyle : unsigned int {
        kStyleTitled = 1,
        kStyleClosable = 2,
        kStyleMiniaturisable = 4,
        kStyleResizable = 8,
    };
    // A plain content window without a control tree (the window that hosts
    // the plug-in's editor).
    static constexpr int kFlagPlainContent = 2;

    CWindowAttributes() = default;
    CWindowAttributes(const VString& title, int type, const SRect& rect, int flags);
    virtual ~CWindowAttributes() = default;

    void Initialise(const VString& title, int type, const SRect& rect);
    void InitializeCocoa(const VString& title, unsigned int style, const SRect& rect);

    VString m_title;
    SRect m_rect;
    int m_flags = 0;
#ifdef _WIN32
    // Top-most (Windows only).
    static constexpr int kFlagTopMost = 1;
    // The Win32 window style and extended style the type sets, and the
    // class icon (HICON, null: none).
    unsigned int m_style;
    unsigned int m_extendedStyle;
    void* m_icon = nullptr;
#else
    unsigned int m_style = 0;
#endif
};

class VWindow : public VObject
{
    V_DECLARE_CLASS(VWindow)
public:
    // The height of the menu bar strip above the content.
    static constexpr int kMenuBarHeight = 20;

    explicit VWindow(IWindowKeyHook* keyHook = nullptr, VClass* pClass = nullptr);
    ~VWindow() override;
    VWindow(const VWindow&) = delete;
    VWindow& operator=(const VWindow&) = delete;
    static VWindow* New() { return new VWindow(); }

    // Subclasses build their controls here.
    virtual bool CreateControls() { return true; }

    bool InitialiseWindow(const CWindowAttributes& attributes, bool show);
    bool CreateVWindow(const CWindowAttributes& attributes);
    bool ShowVWindow();
    bool HideVWindow();
    // A dialog transient for the parent window (modal).
    bool ShowModal(void* parentWindow);
    bool ShowModalVWindow(VWindow* parent);
    bool HideModal(void* parentWindow);
    bool HideModalVWindow(VWindow* parent = nullptr)
    {
        return HideModal(parent != nullptr ? parent->GetWindowHandle() : nullptr);
    }
    void SetOrigin(int x, int y);
    // Keeps the bottom-left corner where it is.
    void SetSize(int width, int height);
    void CenterWindow();
    // SetOrigin, moved as little as needed to show the whole window, its
    // menu strip and the window manager's frame on the screen.
    void SetOriginOnScreen(int x, int y);
    // The origin for a window whose frame adds these sides, moved to lie
    // wholly on a screen of that size (the top-left wins when it cannot).
    static SPoint OriginOnScreen(const SPoint& origin, const SSize& window, const SSize& screen,
                                 const SRect& frameSides);
    SPoint GetOrigin();
    void UpdateSizeAndPosition();
    void SetWindowDelegate(VWindowDelegate* delegate) { m_delegate = delegate; }
    VWindowDelegate* GetWindowDelegate() const { return m_delegate; }
    // The top-level X window id (0 when not created).
    void*& GetWindowHandle() { return m_windowHandle; }
    // The content window: the plain child with flag 2, the parent of the
    // root's view otherwise (0 when not created).
    void* GetContentView() const { return m_contentView; }
    void DestroyVWindow();
    void UninitialiseWindow();

    const SRect& GetRect() const { return m_rect; }
    bool IsCreated() const { return m_created; }
    bool IsVisible() const { return m_visible; }
    CtrlRootVstGui* GetRootControl() const { return m_root; }

    // The menu handler that makes this window's menu bar (owned).
    VAppMenuHandler* GetMenuHandler() const { return m_menuHandler.get(); }
    VAppMenuHandler* SetMenuHandler(std::unique_ptr<VAppMenuHandler> handler);
    // The handler's menus changed: the menu bar follows.
    void MenuBarChanged();
    int MenuBarHeight() const;
    // The strip that shows the menus (null without menus or window).
    CtrlAppMenuBar* GetMenuBar() const;

    // The origin for a window of that size centred on a screen of that size.
    static SPoint CenteredOrigin(const SSize& screen, const SSize& window);
    // The new top-left corner when a window keeps its bottom-left corner
    // while its content changes height.
    static SPoint OriginKeepingBottomLeft(const SPoint& origin, int oldHeight, int newHeight);

    // What the window manager tells (the platform back end calls these;
    // tests call them with synthetic events). The frame is the top-level
    // window's, in screen coordinates; answers whether the window may close.
    void NotifyFrame(const SRect& frame);
    bool NotifyCloseRequest();
    void NotifyFocus(bool gained);
    void NotifyIconified(bool iconified);
    // A key pressed in the window: true when a menu item's key equivalent.
    bool NotifyKey(int key, int modifiers);

#ifdef _WIN32
    // The top-level window's message handling (HWND, message, WPARAM, LPARAM).
    intptr_t HandleWindowMessage(void* window, unsigned int message, uintptr_t wParam, intptr_t lParam);
    // The menu bar (HMENU, not owned) the window is made with; null: none.
    void SetMenuBarHandle(void* menu) { m_menuBar = menu; }
    void* GetMenuBarHandle() const { return m_menuBar; }
#endif

private:
    VWindowDelegate* m_delegate = nullptr;
    IWindowKeyHook* m_keyHook = nullptr;
    SRect m_rect;
    bool m_created = false;
    bool m_visible = false;
    CtrlRootVstGui* m_root = nullptr;
    void* m_windowHandle = nullptr;
    void* m_contentView = nullptr;
    VWindowPlatform* m_platform = nullptr;
    std::unique_ptr<VAppMenuHandler> m_menuHandler;
    bool m_focused = false;
    bool m_iconified = false;
    // Cleared by the destructor: a delegate may destroy the window while it
    // is being told something.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
#ifdef _WIN32
    // Shows the window, disabling the owner first when there is one.
    bool Present(void* disabledOwner);
    void* m_menuBar = nullptr;
    // The window ShowModal disabled, enabled again by HideModal.
    void* m_modalOwner = nullptr;
#endif
};

} // namespace VCtrl
