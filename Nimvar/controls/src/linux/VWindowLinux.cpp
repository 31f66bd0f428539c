// The top-level window on X11, through VWindowPlatform.
#include "VCtrl/VWindow.h"

#include "VCtrl/CtrlAppMenuBar.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/VAppMenu.h"
#include "linux/VWindowX11.h"

#include <cstdint>

namespace VCtrl {

namespace {

// The value the window's root is made with.
constexpr int kWindowRootValue = 512;

// X names a window by an integer, which is widened here to travel as an opaque pointer. It is an
// id and must not be dereferenced; ShowModal turns such a handle back into an id.
void* AsHandle(unsigned long window)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}

} // namespace

// ---- CWindowAttributes

CWindowAttributes::CWindowAttributes(const VString& title, int type, const SRect& rect, int flags) : m_flags(flags)
{
    Initialise(title, type, rect);
}

// An unlisted type returns early and leaves title, style and rect as they were. Both borderless
// types give style 0, which the X11 window takes as the wish for no decorations.
void CWindowAttributes::Initialise(const VString& title, int type, const SRect& rect)
{
    unsigned int style = 0;
    switch (type) {
    case kWindowResizable: style = kStyleTitled | kStyleClosable | kStyleMiniaturisable | kStyleResizable; break;
    case kWindowFixed:
    case kWindowFixedAlt: style = kStyleTitled | kStyleClosable | kStyleMiniaturisable; break;
    case kWindowBorderless:
    case kWindowBorderlessAlt: style = 0; break;
    default: return;
    }
    InitializeCocoa(title, style, rect);
}

void CWindowAttributes::InitializeCocoa(const VString& title, unsigned int style, const SRect& rect)
{
    m_title = title;
    m_style = style;
    m_rect = rect;
}

// Works from the outside in: platform window, menu strip, root view, then the controls. A second
// call on a created window returns true and does nothing.
bool VWindow::CreateVWindow(const CWindowAttributes& attributes)
{
    if (m_created)
        return true;
    m_platform = VWindowPlatform::Create(*this, attributes, 0);
    if (m_platform == nullptr)
        return false;
    // Must come before GetOrigin is called below, which answers (0, 0) as long as m_created is
    // false.
    m_created = true;
    m_windowHandle = AsHandle(m_platform->TopLevel());
    m_contentView = AsHandle(m_platform->Content());
    // A menu handler can be set before the window exists, so its menus are handed over here. Later
    // changes go through MenuBarChanged.
    if (m_menuHandler && !m_menuHandler->Menus().empty())
        m_platform->SetMenuBar(m_menuHandler->Menus());
    const SSize size = attributes.m_rect.m_size;
    m_rect = SRect(GetOrigin(), size);
    // With this flag the content window stays bare: no root view is made and CreateControls is not
    // called.
    if ((attributes.m_flags & CWindowAttributes::kFlagPlainContent) != 0)
        return true;
    if (m_root == nullptr) {
        m_root = new CtrlRootVstGui(SRect(), kWindowRootValue);
        m_root->SetRect(0, 0, size.m_width, size.m_height);
    }
    m_root->GCreateWindow(m_contentView, 0, 0, size.m_width, size.m_height);
    if (!CreateControls())
        return false;
    m_root->Invalidate();
    return true;
}

// The delegate hears WindowOpened before m_visible turns true, but after the request to map the
// window.
bool VWindow::ShowVWindow()
{
    if (!m_created || m_platform == nullptr)
        return false;
    m_platform->Show();
    if (m_delegate != nullptr)
        m_delegate->WindowOpened(this);
    m_visible = true;
    return true;
}

bool VWindow::HideVWindow()
{
    if (!m_created || m_platform == nullptr)
        return false;
    m_visible = false;
    m_platform->Hide();
    if (m_delegate != nullptr)
        m_delegate->WindowHidden(this);
    return true;
}

// Does not wait for the dialog to end. Unlike in ShowVWindow, the delegate is told before the
// window is mapped. A null parent becomes id 0, for which the platform sets no transient hint.
bool VWindow::ShowModal(void* parentWindow)
{
    if (!m_created || m_platform == nullptr)
        return false;
    if (m_delegate != nullptr)
        m_delegate->WindowOpened(this);
    m_visible = true;
    m_platform->ShowAsDialog(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parentWindow)));
    return true;
}

// The modal state is taken off first, then HideVWindow withdraws the window and tells the
// delegate.
bool VWindow::HideModal(void*)
{
    if (!m_created || m_platform == nullptr)
        return false;
    m_platform->EndDialog();
    return HideVWindow();
}

void VWindow::SetOrigin(int x, int y)
{
    if (!m_created || m_platform == nullptr)
        return;
    m_platform->SetPosition(x, y);
}

// Width and height are those of the content, without the menu bar. m_rect takes the new values at
// once, so a later NotifyFrame with the same rectangle finds no change and does not tell the
// delegate again.
void VWindow::SetSize(int width, int height)
{
    if (!m_created || m_platform == nullptr)
        return;
    const SPoint origin = OriginKeepingBottomLeft(GetOrigin(), m_rect.m_size.m_height, height);
    m_platform->SetContentFrame(origin.m_x, origin.m_y, width, height);
    m_rect = SRect(origin, SSize(width, height));
}

void VWindow::CenterWindow()
{
    if (!m_created || m_platform == nullptr)
        return;
    SSize screen;
    if (!m_platform->ScreenSize(screen)) {
        SetOrigin(m_rect.m_origin.m_x, m_rect.m_origin.m_y);
        return;
    }
    // m_rect leaves the menu bar out, so its height is added back: a content 300 high under a bar
    // 20 high is centred as 320.
    const SSize frame(m_rect.m_size.m_width, m_rect.m_size.m_height + MenuBarHeight());
    const SPoint origin = CenteredOrigin(screen, frame);
    SetOrigin(origin.m_x, origin.m_y);
}

void VWindow::SetOriginOnScreen(int x, int y)
{
    if (!m_created || m_platform == nullptr)
        return;
    SSize screen;
    if (!m_platform->ScreenSize(screen)) {
        SetOrigin(x, y);
        return;
    }
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    m_platform->FrameExtents(left, right, top, bottom);
    const SSize window(m_rect.m_size.m_width, m_rect.m_size.m_height + MenuBarHeight());
    // The last argument is no real rectangle: it carries the four frame extents, with right and
    // bottom in the places of width and height.
    const SPoint origin = OriginOnScreen(SPoint(x, y), window, screen, SRect(left, top, right, bottom));
    SetOrigin(origin.m_x, origin.m_y);
}

// Asks the platform each time instead of using m_rect. A failure gives (0, 0), which a caller
// cannot tell from a window really placed there.
SPoint VWindow::GetOrigin()
{
    SPoint origin;
    if (!m_created || m_platform == nullptr || !m_platform->GetPosition(origin))
        return SPoint(0, 0);
    return origin;
}

void VWindow::UpdateSizeAndPosition()
{
    if (!m_created || m_platform == nullptr)
        return;
    m_rect.m_origin = GetOrigin();
}

int VWindow::MenuBarHeight() const
{
    return m_platform != nullptr ? m_platform->MenuBarHeight() : 0;
}

CtrlAppMenuBar* VWindow::GetMenuBar() const
{
    return m_platform != nullptr ? m_platform->MenuBar() : nullptr;
}

// The window owns the handler, and the pointer returned is good only until the next call replaces
// it. A null handler leaves the window with no menu strip.
VAppMenuHandler* VWindow::SetMenuHandler(std::unique_ptr<VAppMenuHandler> handler)
{
    // The strip keeps the old handler's menus until it is given the new ones.
    if (m_platform != nullptr)
        m_platform->SetMenuBar({});
    m_menuHandler = std::move(handler);
    MenuBarChanged();
    return m_menuHandler.get();
}

void VWindow::MenuBarChanged()
{
    if (m_platform == nullptr)
        return;
    if (m_menuHandler)
        m_platform->SetMenuBar(m_menuHandler->Menus());
    else
        m_platform->SetMenuBar({});
}

void VWindow::DestroyVWindow()
{
    // The root's view lives in the content window: it goes first.
    if (m_root != nullptr)
        m_root->GDestroyWindow();
    // The platform object is owned here, and its destructor destroys the X windows. The handles
    // are cleared with it, since they would name windows that are gone.
    delete m_platform;
    m_platform = nullptr;
    m_windowHandle = nullptr;
    m_contentView = nullptr;
}

// ---- notifications

void VWindow::NotifyFrame(const SRect& frame)
{
    // The frame reported includes the menu bar, m_rect does not: 400 by 320 with a bar 20 high is
    // stored as 400 by 300.
    const SSize size(frame.m_size.m_width, frame.m_size.m_height - MenuBarHeight());
    const bool sized = !(size == m_rect.m_size);
    const bool moved = !(frame.m_origin == m_rect.m_origin);
    m_rect = SRect(frame.m_origin, size);
    if (m_delegate == nullptr)
        return;
    // The delegate may delete this window inside WindowSized. The local copy of the flag outlives
    // the object, so it can be tested before another member is read.
    const std::shared_ptr<bool> alive = m_alive;
    if (sized)
        m_delegate->WindowSized(size, this);
    if (moved && *alive && m_delegate != nullptr)
        m_delegate->WindowMoved(m_rect.m_origin, this);
}

// False means that the delegate refused and the window stays as it is. If the delegate destroyed
// the window while answering, true is returned without touching its members.
bool VWindow::NotifyCloseRequest()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_delegate != nullptr && !m_delegate->WindowClosed(this))
        return false;
    if (!*alive)
        return true;
    // Closed, as the close button does: hidden, ready to be shown again.
    m_visible = false;
    if (m_platform != nullptr)
        m_platform->Hide();
    return true;
}

// Repeated reports of the same state are dropped, so the delegate hears of changes only.
void VWindow::NotifyFocus(bool gained)
{
    if (gained == m_focused)
        return;
    m_focused = gained;
    // An open menu list closes with the window's focus.
    if (!gained && GetMenuBar() != nullptr)
        GetMenuBar()->Close();
    if (m_delegate == nullptr)
        return;
    if (gained)
        m_delegate->GainedFocus(this);
    else
        m_delegate->LostFocus(this);
}

void VWindow::NotifyIconified(bool iconified)
{
    if (iconified == m_iconified)
        return;
    m_iconified = iconified;
    if (m_delegate == nullptr)
        return;
    // WindowMaximised here means that the window came back from its icon, not that it fills the
    // screen.
    if (iconified)
        m_delegate->WindowMinimised(this);
    else
        m_delegate->WindowMaximised(this);
}

bool VWindow::NotifyKey(int key, int modifiers)
{
    // An open menu list takes the keys itself.
    if (m_platform != nullptr && m_platform->MenuBar() != nullptr && m_platform->MenuBar()->OpenMenu() >= 0)
        return false;
    return m_menuHandler != nullptr && m_menuHandler->HandleKeyEquivalent(key, modifiers);
}

} // namespace VCtrl
