/*
 * Keeps the X11 side of one top-level window: a top window, a content window inside it, and a menu
 * bar above the content while there are menus. Create takes the shared connection, builds the
 * windows and hands the object to its caller, who deletes it. Calls from the owner go out as X
 * requests, while X events come in through HandleXEvent, which settles the sizes before m_events
 * sees them. Menu choices are queued and carried out later in PaintDamage. Live() compares
 * connection generations, so that requests stop once the connection is gone.
 */
#include "VWindowX11.h"

#include "VCtrl/CtrlAppMenuBar.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/linux/CX11Stage.h"
#include "VCtrl/linux/NativeRootViewX11.h"
#include "VCtrl/linux/X11WindowEvents.h"

#include "application/VXConnection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstring>
#include <string>

namespace VCtrl {

namespace {

// The Motif hints that ask the window manager for no decorations.
constexpr long kMotifDecorationsFlag = 2;
constexpr int kMotifHintCount = 5;

// Plays three parts: the platform window the owner calls, the sink that X events are delivered to,
// and the services that m_events uses to query the window.
class X11Window : public VWindowPlatform, public VApplication::IXWindowSink, public X11WindowServices
{
public:
    // Makes no X request, because a constructor could not report its failure; Build does that
    // work. The generation is noted so that Live() can tell this connection from a later one.
    X11Window(VWindow& owner, Display* display, const CWindowAttributes& attributes)
        : m_owner(owner), m_display(display), m_generation(VApplication::VXConnection::Generation()),
          m_resizable((attributes.m_style & CWindowAttributes::kStyleResizable) != 0),
          m_width(attributes.m_rect.m_size.m_width), m_height(attributes.m_rect.m_size.m_height),
          m_events(*this, owner)
    {
    }

    ~X11Window() override
    {
        *m_alive = false;
        // The bar goes while the top window still exists, since its view is a child of that
        // window.
        DestroyMenuBar();
        if (Display* display = Live()) {
            // Both ids are unregistered before the windows go, so that no later event is sent to a
            // deleted sink. Destroying the top window destroys the content with it.
            VApplication::VXConnection::UnregisterWindow(m_content);
            VApplication::VXConnection::UnregisterWindow(m_top);
            if (m_top != None)
                XDestroyWindow(display, m_top);
            XFlush(display);
            // Gives back the connection that Create acquired, also after a failed Build. It is
            // skipped when that connection is already gone.
            CX11Stage::ReleaseConnection(m_generation);
        }
    }

    // Returns false for an empty size or when the server refuses a window. Nothing is registered
    // before both windows are known to exist.
    bool Build(const CWindowAttributes& attributes)
    {
        Display* display = m_display;
        if (m_width <= 0 || m_height <= 0)
            return false;
        const int screen = DefaultScreen(display);
        XSetWindowAttributes values = {};
        values.background_pixel = 0xECECEC;
        values.border_pixel = 0;
        // Structure events report sizes and destruction, and property events report changes such
        // as that of WM_STATE.
        values.event_mask = StructureNotifyMask | FocusChangeMask | PropertyChangeMask | KeyPressMask;
        // XCreateWindow returns an id even when the server will refuse the request, and errors
        // arrive later. The count is taken first and compared after XSync, which waits until the
        // server has handled both requests.
        const uint64_t errorsBefore = VApplication::VXConnection::ErrorCount();
        const SRect& rect = attributes.m_rect;
        m_top = XCreateWindow(display, RootWindow(display, screen), rect.m_origin.m_x, rect.m_origin.m_y,
                              static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), 0, CopyFromParent,
                              InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask, &values);
        values.event_mask = KeyPressMask;
        m_content = XCreateWindow(display, m_top, 0, 0, static_cast<unsigned>(m_width),
                                  static_cast<unsigned>(m_height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWBackPixel | CWBorderPixel | CWEventMask, &values);
        XSync(display, False);
        if (VApplication::VXConnection::ErrorCount() != errorsBefore || m_top == None || m_content == None) {
            if (m_top != None)
                XDestroyWindow(display, m_top);
            // Cleared so that the destructor, which runs next in Create, does not destroy the top
            // window a second time.
            m_top = m_content = None;
            return false;
        }
        // With this protocol the window manager sends a message when the user closes the window,
        // instead of cutting the client's connection.
        Atom deleteWindow = InternAtom("WM_DELETE_WINDOW");
        XSetWMProtocols(display, m_top, &deleteWindow, 1);
        SetTitle(attributes.m_title.Buffer() != nullptr ? attributes.m_title.Buffer() : "");
        UpdateSizeHints(rect.m_origin.m_x, rect.m_origin.m_y);
        if (attributes.m_style == 0) {
            // Only the decorations field is marked as valid, and its value 0 asks for none. Xlib
            // takes format 32 data as an array of long, even where long has 64 bits.
            long hints[kMotifHintCount] = {kMotifDecorationsFlag, 0, 0, 0, 0};
            const Atom motif = InternAtom("_MOTIF_WM_HINTS");
            XChangeProperty(display, m_top, motif, motif, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(hints), kMotifHintCount);
        }
        // A mapped child stays unseen until its parent is mapped, so the content appears together
        // with the top window in Show.
        XMapWindow(display, m_content);
        VApplication::VXConnection::RegisterWindow(m_top, this);
        VApplication::VXConnection::RegisterWindow(m_content, this);
        XFlush(display);
        return true;
    }

    // VWindowPlatform
    unsigned long TopLevel() const override { return m_top; }
    unsigned long Content() const override { return m_content; }

    void Show() override
    {
        if (Display* display = Live()) {
            XMapRaised(display, m_top);
            XFlush(display);
        }
    }

    // The menu is closed first, as an open list holds the pointer grab. XWithdrawWindow also
    // notifies the window manager, which a plain unmap of an iconified window would not.
    void Hide() override
    {
        CloseMenu();
        if (Display* display = Live()) {
            XWithdrawWindow(display, m_top, DefaultScreen(display));
            XFlush(display);
        }
    }

    // The hint, type and state are written before the window is mapped, because a window manager
    // reads them at that moment. Once a window is mapped, its state is the window manager's to
    // change.
    void ShowAsDialog(unsigned long parent) override
    {
        Display* display = Live();
        if (display == nullptr)
            return;
        if (parent != None)
            XSetTransientForHint(display, m_top, parent);
        Atom type = InternAtom("_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(display, m_top, InternAtom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
        Atom modal = InternAtom("_NET_WM_STATE_MODAL");
        XChangeProperty(display, m_top, InternAtom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&modal), 1);
        XMapRaised(display, m_top);
        XFlush(display);
    }

    // Sends no flush of its own; in HideModal the Hide that follows flushes it.
    void EndDialog() override
    {
        if (Display* display = Live())
            XDeleteProperty(display, m_top, InternAtom("_NET_WM_STATE"));
    }

    bool GetPosition(SPoint& origin) override
    {
        int x = 0;
        int y = 0;
        if (!RootPosition(&x, &y))
            return false;
        origin = SPoint(x, y);
        return true;
    }

    bool ScreenSize(SSize& size) override
    {
        Display* display = Live();
        if (display == nullptr)
            return false;
        const int screen = DefaultScreen(display);
        size = SSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
        return true;
    }

    void FrameExtents(int& left, int& right, int& top, int& bottom) override
    {
        // Zeros are the answer when there is no connection or the window manager has not set the
        // property.
        left = right = top = bottom = 0;
        Display* display = Live();
        if (display == nullptr || m_top == None)
            return;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, m_top, InternAtom("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && count == 4) {
            // The property holds left, right, top, bottom in that order, each in a long, whatever
            // the width of long.
            const long* sides = reinterpret_cast<long*>(data);
            left = static_cast<int>(sides[0]);
            right = static_cast<int>(sides[1]);
            top = static_cast<int>(sides[2]);
            bottom = static_cast<int>(sides[3]);
        }
        if (data != nullptr)
            XFree(data);
    }

    void SetPosition(int x, int y) override
    {
        if (Display* display = Live()) {
            UpdateSizeHints(x, y);
            XMoveWindow(display, m_top, x, y);
            XFlush(display);
        }
    }

    // The size is that of the content. It is stored before the hints are written, since a fixed
    // window's limits come from it: 500 by 350 with a bar 20 high gives limits of 500 by 370, and
    // the old limits could make the window manager refuse the resize.
    void SetContentFrame(int x, int y, int width, int height) override
    {
        Display* display = Live();
        if (display == nullptr || width <= 0 || height <= 0)
            return;
        m_width = width;
        m_height = height;
        UpdateSizeHints(x, y);
        XMoveResizeWindow(display, m_top, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height + m_barHeight));
        XMoveResizeWindow(display, m_content, 0, m_barHeight, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        RebuildMenuBar();
        XFlush(display);
    }

    void SetMenuBar(const std::vector<std::shared_ptr<VAppMenuModel>>& menus) override
    {
        Display* display = Live();
        if (display == nullptr)
            return;
        // Stored before the rebuild, which reads m_menus. The models are shared with the menus
        // that fill them, so this copies the list and not the items.
        m_menus = menus;
        const int barHeight = menus.empty() ? 0 : CtrlAppMenuBar::kStripHeight;
        if (barHeight != m_barHeight) {
            m_barHeight = barHeight;
            // The content keeps its size and coordinates; the window grows.
            UpdateSizeHints(-1, -1);
            // For a content 300 high, a new bar 20 high makes the top window 320 and moves the
            // content down to y 20. The ConfigureNotify that follows gives 320 - 20 = 300, so the
            // content is not resized.
            XResizeWindow(display, m_top, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height + m_barHeight));
            XMoveWindow(display, m_content, 0, m_barHeight);
        }
        RebuildMenuBar();
        XFlush(display);
    }

    int MenuBarHeight() const override { return m_barHeight; }
    CtrlAppMenuBar* MenuBar() const override { return m_bar; }

    // IXWindowSink
    void HandleXEvent(XEvent& event) override
    {
        // The server has already destroyed the windows, so the ids are dropped and the destructor
        // will not use them. m_events does not get this event.
        if (event.type == DestroyNotify && event.xdestroywindow.window == m_top) {
            VApplication::VXConnection::UnregisterWindow(m_top);
            VApplication::VXConnection::UnregisterWindow(m_content);
            m_top = m_content = None;
            return;
        }
        if (event.type == ConfigureNotify && event.xconfigure.window == m_top) {
            // The event gives the whole top window. At 640 by 500 with a bar 20 high, the content
            // becomes 640 by 480. Sizes that leave no content are ignored, as X allows no window
            // of zero size.
            const int height = event.xconfigure.height - m_barHeight;
            if ((event.xconfigure.width != m_width || height != m_height) && height > 0 &&
                event.xconfigure.width > 0) {
                m_width = event.xconfigure.width;
                m_height = height;
                if (Display* display = Live())
                    XResizeWindow(display, m_content, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height));
                RebuildMenuBar();
            }
        }
        // Comes after the resizing, so that whoever is told finds the content and the bar at their
        // new size. Nothing here reads a member afterwards.
        m_events.HandleEvent(event);
    }

    // Runs after every dispatch of the stage: the menu choices made during it.
    void PaintDamage() override
    {
        if (m_pendingCommands.empty())
            return;
        std::vector<int> commands;
        // The queue is emptied before the handlers run, so a choice made during one waits for the
        // next call and the loop never walks a vector that is growing.
        commands.swap(m_pendingCommands);
        const std::shared_ptr<bool> alive = m_alive;
        VWindow& owner = m_owner;
        for (int tag : commands) {
            if (!*alive)
                return;
            // Fetched again for each command, because the one before may have replaced the
            // handler. The flag tested above stops the loop if this object was deleted.
            if (VAppMenuHandler* handler = owner.GetMenuHandler())
                handler->HandleMenuEvent(tag);
        }
    }

    // Generation 0 makes Live() return null from here on, so the destructor neither sends requests
    // nor releases the connection.
    void ConnectionClosing(Display*) override
    {
        m_generation = 0;
        m_top = m_content = None;
    }

    // X11WindowServices
    Window TopLevelWindow() override { return m_top; }

    Atom InternAtom(const char* name) override
    {
        return Live() != nullptr ? VApplication::VXConnection::InternAtom(name) : None;
    }

    // Returns the first field of WM_STATE, for example 1 for a normal and 3 for an iconified
    // window, or -1 when it cannot be read.
    int ReadWmState() override
    {
        Display* display = Live();
        if (display == nullptr || m_top == None)
            return -1;
        const Atom wmState = InternAtom("WM_STATE");
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        int state = -1;
        if (XGetWindowProperty(display, m_top, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                               &data) == Success &&
            type == wmState && format == 32 && count >= 1)
            state = static_cast<int>(reinterpret_cast<long*>(data)[0]);
        if (data != nullptr)
            XFree(data);
        return state;
    }

    // Translates the top window's own corner to root coordinates. This also holds when a window
    // manager has put the window inside a frame, where its plain position would be relative to
    // that frame.
    bool RootPosition(int* x, int* y) override
    {
        Display* display = Live();
        if (display == nullptr || m_top == None)
            return false;
        Window child = None;
        return XTranslateCoordinates(display, m_top, DefaultRootWindow(display), 0, 0, x, y, &child) != 0;
    }

    int LookupString(const XKeyEvent& event, char* buffer, int size, KeySym* keysym) override
    {
        // XLookupString takes a pointer to an event that is not const, hence the copy.
        XKeyEvent copy = event;
        return XLookupString(&copy, buffer, size, keysym, nullptr);
    }

private:
    // Gives the connection only while it is the one the windows were made on. The generation is
    // checked as well as the pointer, since a new connection could be given the same address.
    Display* Live() const
    {
        if (m_generation == 0 || m_generation != VApplication::VXConnection::Generation())
            return nullptr;
        Display* display = VApplication::VXConnection::Get();
        return display == m_display ? display : nullptr;
    }

    void SetTitle(const char* title)
    {
        const Atom utf8 = InternAtom("UTF8_STRING");
        const auto* bytes = reinterpret_cast<const unsigned char*>(title);
        const int length = static_cast<int>(std::strlen(title));
        // _NET_WM_NAME is for window managers that follow the newer hints, WM_NAME for the others.
        // The length counts bytes, not characters, and the title must not be null.
        XChangeProperty(m_display, m_top, InternAtom("_NET_WM_NAME"), utf8, 8, PropModeReplace, bytes, length);
        XChangeProperty(m_display, m_top, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, length);
    }

    // Fixed windows have equal minimum and maximum sizes. A negative corner
    // keeps the position out of the hints.
    void UpdateSizeHints(int x, int y)
    {
        XSizeHints* hints = XAllocSizeHints();
        if (hints == nullptr)
            return;
        // The position is left out only if both values are negative: (-1, -1) skips it, while (-5,
        // 20) is written.
        if (x >= 0 || y >= 0) {
            hints->flags |= USPosition | PPosition;
            hints->x = x;
            hints->y = y;
        }
        // A position given or read is the client area's, not the frame's:
        // a window placed where it was read stays there under a window manager.
        hints->flags |= PWinGravity;
        hints->win_gravity = StaticGravity;
        if (!m_resizable) {
            hints->flags |= PMinSize | PMaxSize;
            hints->min_width = hints->max_width = m_width;
            hints->min_height = hints->max_height = m_height + m_barHeight;
        }
        // Replaces the whole property, so a call without a position also removes the one written
        // before. Callers must have checked the connection, as m_display is used directly.
        XSetWMNormalHints(m_display, m_top, hints);
        XFree(hints);
    }

    // Closes the list while m_barRoot is still set, because MenuOpened needs the bar's window to
    // let go of the grab. The pointers are cleared before the view is destroyed, so a call that
    // comes back here finds no bar.
    void DestroyMenuBar()
    {
        CloseMenu();
        if (m_barRoot != nullptr) {
            CtrlRootVstGui* root = m_barRoot;
            m_barRoot = nullptr;
            m_bar = nullptr;
            root->GDestroyWindow();
            root->Release();
        }
    }

    Window BarWindow() const
    {
        auto* view = m_barRoot != nullptr ? dynamic_cast<NativeRootViewX11*>(m_barRoot->GetNativeView()) : nullptr;
        return view != nullptr ? view->ViewWindow() : None;
    }

    // The bar's view spans the window so that its list can open over the
    // content; it is shaped to the strip and the open list.
    void RebuildMenuBar()
    {
        // The bar is kept while its size is unchanged and there are menus to show; otherwise it is
        // destroyed and made anew.
        const SRect wanted(0, 0, m_width, m_height + m_barHeight);
        if (m_barRoot != nullptr && !m_menus.empty() && m_barRoot->GetRect() == wanted) {
            // Kept (it may be handling the event that changed its menus).
            m_bar->SetMenus(m_menus);
            return;
        }
        DestroyMenuBar();
        if (m_menus.empty() || Live() == nullptr)
            return;
        const SRect rect(0, 0, m_width, m_height + m_barHeight);
        auto* bar = new CtrlAppMenuBar(rect);
        m_barRoot = CtrlAppMenuBar::NewRoot(rect, bar);
        bar->SetParent(m_barRoot);
        // Gives up the reference from new. The root must hold the bar from here on, and m_bar is a
        // plain pointer that is valid only as long as m_barRoot.
        bar->Release();
        m_bar = bar;
        m_bar->SetMenus(m_menus);
        // The delegate may destroy the window, and with it the bar's view
        // that is handling the choice: it is told after the dispatch.
        m_bar->SetCommandHandler([this](int tag) { m_pendingCommands.push_back(tag); });
        m_bar->SetOpenHandler([this](const SRect& list) { MenuOpened(list); });
        // Being created after the content window, the view lies above it in the stacking order, as
        // an open list needs.
        m_barRoot->GCreateWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(m_top)), 0, 0, rect.m_size.m_width,
                                 rect.m_size.m_height);
        m_barRoot->Invalidate();
        // An empty list shapes the view to the strip alone. Without this the view would cover the
        // content and take its clicks.
        Shape(SRect());
    }

    void Shape(const SRect& list)
    {
        Display* display = Live();
        const Window window = BarWindow();
        if (display == nullptr || window == None)
            return;
        // With a window 640 wide, a bar 20 high and a list of 150 by 200 at (10, 20), the view is
        // cut to (0, 0, 640, 20) and (10, 20, 150, 200). The bounding shape limits what is seen,
        // the input shape what takes the pointer.
        XRectangle rectangles[2] = {{0, 0, static_cast<unsigned short>(m_width), static_cast<unsigned short>(m_barHeight)},
                                    {static_cast<short>(list.m_origin.m_x), static_cast<short>(list.m_origin.m_y),
                                     static_cast<unsigned short>(list.m_size.m_width),
                                     static_cast<unsigned short>(list.m_size.m_height)}};
        const int count = list.m_size.m_width > 0 ? 2 : 1;
        XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, rectangles, count, ShapeSet, Unsorted);
        XShapeCombineRectangles(display, window, ShapeInput, 0, 0, rectangles, count, ShapeSet, Unsorted);
    }

    // While a list is open the bar takes the pointer and the keys, so that a
    // press anywhere else closes it.
    void MenuOpened(const SRect& list)
    {
        Shape(list);
        Display* display = Live();
        const Window window = BarWindow();
        if (display == nullptr || window == None)
            return;
        const bool open = list.m_size.m_width > 0;
        // Going from one open list to another only changes the shape. The focus is saved at the
        // first opening, as a second reading would find the bar itself.
        if (open && !m_grabbed) {
            int revert = 0;
            XGetInputFocus(display, &m_previousFocus, &revert);
            m_grabbed = XGrabPointer(display, window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
        } else if (!open && m_grabbed) {
            XUngrabPointer(display, CurrentTime);
            m_grabbed = false;
            // None and PointerRoot are not windows, so in those cases the focus is not handed
            // back.
            if (m_previousFocus != None && m_previousFocus != PointerRoot)
                XSetInputFocus(display, m_previousFocus, RevertToParent, CurrentTime);
            m_previousFocus = None;
        }
        if (m_barRoot != nullptr)
            m_barRoot->Invalidate();
    }

    void CloseMenu()
    {
        if (m_bar != nullptr)
            m_bar->Close();
    }

    VWindow& m_owner;
    Display* m_display;
    // 0 once the connection has closed.
    uint32_t m_generation;
    bool m_resizable;
    // Size of the content only; the top window is higher by m_barHeight.
    int m_width;
    int m_height;
    int m_barHeight = 0;
    Window m_top = None;
    Window m_content = None;
    X11WindowEvents m_events;
    std::vector<std::shared_ptr<VAppMenuModel>> m_menus;
    // Holds the reference that DestroyMenuBar releases.
    CtrlRootVstGui* m_barRoot = nullptr;
    CtrlAppMenuBar* m_bar = nullptr;
    bool m_grabbed = false;
    // Tags chosen in the bar, in order, until PaintDamage takes them.
    std::vector<int> m_pendingCommands;
    // Turned false by the destructor; PaintDamage keeps a copy to learn whether a handler deleted
    // the object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Window m_previousFocus = None;
};

} // namespace

// Returns null if there is no connection or the windows cannot be built. Deleting the failed
// object also gives the connection back.
VWindowPlatform* VWindowPlatform::Create(VWindow& owner, const CWindowAttributes& attributes, int)
{
    Display* display = CX11Stage::AcquireConnection();
    if (display == nullptr)
        return nullptr;
    auto* window = new X11Window(owner, display, attributes);
    if (!window->Build(attributes)) {
        delete window;
        return nullptr;
    }
    return window;
}

} // namespace VCtrl
