/*
 * Embeds a child X11 window in a host's window and shows a control tree in it. Create borrows the
 * shared connection, Build makes the window, back buffer and Cairo surface, and the destructor
 * gives them back. Incoming events are offered to the painter, the drag source and the drop target
 * before the translator. Damage collects in the painter until PaintDamage draws it into the back
 * buffer and copies it to the window. The connection's generation and the window-gone flag are the
 * shared state that guards calls to the server, because the host or the connection may go away
 * first.
 */
#include "VCtrl/linux/NativeRootViewX11.h"

#include "VCtrl/CDialogRunner.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/linux/CX11Stage.h"

#include "application/VMouse.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdint>

namespace VCtrl {

NativeRootView* CreateX11RootView(void* parent, const SRect& rect, CtrlRootVstGui* root)
{
    return NativeRootViewX11::Create(parent, rect, root);
}

NativeRootView* NativeRootViewX11::Create(void* parent, const SRect& rect, CtrlRootVstGui* root)
{
    // The pointer carries an X window id as its value; it is not an address and must not be
    // dereferenced.
    const Window parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    // X refuses windows with a zero side, and a negative one would turn huge in the later cast to
    // unsigned: -1 becomes 4294967295 with 32-bit integers.
    if (parentWindow == None || rect.m_size.m_width <= 0 || rect.m_size.m_height <= 0)
        return nullptr;
    Display* display = CX11Stage::AcquireConnection();
    if (display == nullptr)
        return nullptr;
    NativeRootViewX11* view = new NativeRootViewX11(display, VApplication::VXConnection::Generation(), root);
    // Deleting the half-built view also returns the connection acquired above, so a failed Build
    // needs no release of its own here.
    if (!view->Build(parentWindow, rect)) {
        delete view;
        return nullptr;
    }
    return view;
}

NativeRootViewX11::NativeRootViewX11(Display* display, uint32_t generation, CtrlRootVstGui* root)
    : m_display(display), m_generation(generation), m_root(root), m_translator(*this, root),
      m_dropTarget(*this, root), m_dragSource(*this)
{
}

bool NativeRootViewX11::Build(Window parent, const SRect& rect)
{
    Display* display = m_display;
    // A round trip: a parent the host has destroyed fails here (the error is
    // the connection's handler's, not the host's).
    XWindowAttributes parentAttributes;
    if (XGetWindowAttributes(display, parent, &parentAttributes) == 0)
        return false;
    m_parent = parent;
    m_width = rect.m_size.m_width;
    m_height = rect.m_size.m_height;
    XSetWindowAttributes attributes = {};
    // No background: the server never clears what we are about to paint.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    // The window takes the parent's depth and visual, so its colormap must belong to that same
    // visual; a mismatch makes the server refuse the window with BadMatch.
    attributes.colormap = parentAttributes.colormap;
    // StructureNotifyMask is what brings the DestroyNotify on which HandleXEvent marks the window
    // as gone.
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                            StructureNotifyMask;
    // Xlib hands out ids for the window, pixmap and graphics context before the server has seen
    // the requests, so the ids prove nothing. Failure shows only as a raised error count.
    const uint64_t errorsBefore = VApplication::VXConnection::ErrorCount();
    m_window = XCreateWindow(display, parent, rect.m_origin.m_x, rect.m_origin.m_y, static_cast<unsigned>(m_width),
                             static_cast<unsigned>(m_height), 0, parentAttributes.depth, InputOutput,
                             parentAttributes.visual, CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask,
                             &attributes);
    m_backBuffer = XCreatePixmap(display, m_window, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height),
                                 static_cast<unsigned>(parentAttributes.depth));
    m_gc = XCreateGC(display, m_window, 0, nullptr);
    // Waits until the server has processed the three requests, so that their errors are counted
    // before the comparison below.
    XSync(display, False);
    if (VApplication::VXConnection::ErrorCount() != errorsBefore) {
        FreeResources(display);
        return false;
    }
    m_surface = cairo_xlib_surface_create(display, m_backBuffer, parentAttributes.visual, m_width, m_height);
    // Xlib reads format 32 property data as an array of long, even where long has 64 bits, so this
    // must not become an int.
    const long version = XdndTarget::kVersion;
    XChangeProperty(display, m_window, InternAtom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    VApplication::VXConnection::RegisterWindow(m_window, this);
    XMapWindow(display, m_window);
    // The first paint fills the back buffer before the first copy.
    m_painter.AddDamage(SRect(0, 0, m_width, m_height));
    return true;
}

NativeRootViewX11::~NativeRootViewX11()
{
    m_dropTarget.SetRoot(nullptr);
    m_dragSource.Cancel(Live());
    // Cleared only if it still names this window; another view may have set its own since.
    if (VApplication::VMouse::GetCursorWindow() == m_window && m_window != None)
        VApplication::VMouse::SetCursorWindow(0);
    // After ConnectionClosing this is null: the resources are already freed and there is no
    // connection left to hand back.
    if (Display* display = Live()) {
        FreeResources(display);
        CX11Stage::ReleaseConnection(m_generation);
    }
}

// May run twice, as when Build fails and the destructor follows. Handles are therefore reset as
// they are freed, while m_window keeps its id and m_windowGone prevents a second destroy.
void NativeRootViewX11::FreeResources(Display* display)
{
    if (m_window != None)
        VApplication::VXConnection::UnregisterWindow(m_window);
    // The Cairo surface draws on the pixmap, so it has to be finished before the pixmap is freed.
    if (m_surface != nullptr) {
        cairo_surface_finish(m_surface);
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    if (m_gc != nullptr)
        XFreeGC(display, m_gc);
    m_gc = nullptr;
    if (m_backBuffer != None)
        XFreePixmap(display, m_backBuffer);
    m_backBuffer = None;
    if (m_window != None && !m_windowGone)
        XDestroyWindow(display, m_window);
    m_windowGone = true;
    XFlush(display);
}

void NativeRootViewX11::ConnectionClosing(Display* display)
{
    m_dropTarget.SetRoot(nullptr);
    m_dragSource.Cancel(display);
    FreeResources(display);
    // Live() answers null from now on.
    m_generation = 0;
}

Display* NativeRootViewX11::Live() const
{
    // The pointer alone would not do: a reopened connection may get the address of the old one,
    // and only the generation tells them apart. Zero marks a view whose connection has closed.
    if (m_generation == 0 || m_generation != VApplication::VXConnection::Generation())
        return nullptr;
    Display* display = VApplication::VXConnection::Get();
    return display == m_display ? display : nullptr;
}

bool NativeRootViewX11::StartFileDrag(const VString& path)
{
    Display* display = Live();
    if (display == nullptr || m_windowGone)
        return false;
    return m_dragSource.Start(display, path.Buffer(), m_lastEventTime);
}

void NativeRootViewX11::InvalidateRect(const SRect& rect)
{
    m_painter.AddDamage(rect);
}

void NativeRootViewX11::RepaintRect(const SRect& rect)
{
    m_painter.AddDamage(rect);
    PaintDamage();
}

int32_t NativeRootViewX11::GetModifiers()
{
    return m_translator.GetModifiers();
}

void NativeRootViewX11::HandleXEvent(XEvent& event)
{
    if (event.type == DestroyNotify && event.xdestroywindow.window == m_window) {
        // Our window went with the host's parent: later calls must not name it.
        m_windowGone = true;
        VApplication::VXConnection::UnregisterWindow(m_window);
        return;
    }
    if (event.type == ButtonPress || event.type == KeyPress)
        CDialogRunner::NoteUsedView(m_window);
    // The time of the latest input event is kept because StartFileDrag passes it on to the drag
    // source. It is taken before the handlers below, which may consume the event.
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease: m_lastEventTime = event.xbutton.time; break;
    case MotionNotify: m_lastEventTime = event.xmotion.time; break;
    case KeyPress:
    case KeyRelease: m_lastEventTime = event.xkey.time; break;
    default: break;
    }
    // The order matters: the first handler to return true ends the search, and the translator sees
    // only what all three declined.
    if (m_painter.HandleEvent(event) || m_dragSource.HandleEvent(Live(), event) || m_dropTarget.HandleEvent(event))
        return;
    m_translator.HandleEvent(event);
}

void NativeRootViewX11::PaintDamage()
{
    Display* display = Live();
    // Every pass of the stage comes here: a drop whose answer is overdue ends.
    if (display != nullptr)
        m_dragSource.Poll(display);
    if (display == nullptr || m_surface == nullptr || m_windowGone || !m_painter.HasDamage())
        return;
    const SRect painted = m_painter.Paint(m_surface, m_root);
    if (painted.m_size.m_width <= 0 || painted.m_size.m_height <= 0)
        return;
    // The copy below goes to Xlib directly, so Cairo must first send what it still holds back, or
    // stale pixels would be copied.
    cairo_surface_flush(m_surface);
    XCopyArea(display, m_backBuffer, m_window, m_gc, painted.m_origin.m_x, painted.m_origin.m_y, static_cast<unsigned>(painted.m_size.m_width),
              static_cast<unsigned>(painted.m_size.m_height), painted.m_origin.m_x, painted.m_origin.m_y);
}

// Zero can mean that no button or modifier is down, but also that the view is dead or the pointer
// is on another screen.
unsigned int NativeRootViewX11::QueryPointerState()
{
    Display* display = Live();
    if (display == nullptr || m_windowGone)
        return 0;
    Window root = None;
    Window child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, m_window, &root, &child, &rootX, &rootY, &x, &y, &mask))
        return 0;
    return mask;
}

int NativeRootViewX11::LookupString(const XKeyEvent& event, char* buffer, int size, KeySym* keysym)
{
    XKeyEvent copy = event;
    return XLookupString(&copy, buffer, size, keysym, nullptr);
}

void NativeRootViewX11::TakeFocus(Time time)
{
    // The server ignores a request whose time is older than the last focus change, so a late call
    // cannot take the focus back from a newer owner.
    if (Display* display = Live())
        if (!m_windowGone)
            // The keyboard goes back to the pointer's window when the view
            // goes with its editor, not nowhere.
            XSetInputFocus(display, m_window, RevertToPointerRoot, time);
}

void NativeRootViewX11::SendEvent(Window destination, long eventMask, const XEvent& event)
{
    // m_windowGone is not tested, since the event goes to the given destination and not to our own
    // window.
    Display* display = Live();
    if (display == nullptr || destination == None)
        return;
    XEvent copy = event;
    XSendEvent(display, destination, False, eventMask, &copy);
}

Atom NativeRootViewX11::InternAtom(const char* name)
{
    return Live() != nullptr ? VApplication::VXConnection::InternAtom(name) : None;
}

void NativeRootViewX11::ConvertSelection(Atom selection, Atom target, Atom property, Time time)
{
    // The reply comes later as a SelectionNotify event; the data then lies in the given property
    // of our window, where ReadProperty can fetch it.
    if (Display* display = Live())
        if (!m_windowGone)
            XConvertSelection(display, selection, target, property, m_window, time);
}

bool NativeRootViewX11::ReadProperty(Atom property, std::size_t maxBytes, Atom* type, std::string* data)
{
    Display* display = Live();
    if (display == nullptr || m_windowGone || property == None)
        return false;
    // The length is asked for in units of four bytes, rounded up: a limit of 10 gives 13 / 4 = 3
    // units, or 12 bytes. That is why count is still compared with maxBytes below.
    const long maxLongs = static_cast<long>((maxBytes + 3) / 4);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* bytes = nullptr;
    // With the delete argument True the server removes the property only when it was read to its
    // end, so an oversized one stays behind and is deleted further down.
    const int status = XGetWindowProperty(display, m_window, property, 0, maxLongs, True, AnyPropertyType,
                                          &actualType, &format, &count, &after, &bytes);
    bool ok = status == Success && actualType != None && format == 8 && after == 0 && count <= maxBytes &&
              actualType != InternAtom("INCR");
    if (ok) {
        if (type != nullptr)
            *type = actualType;
        if (data != nullptr)
            data->assign(reinterpret_cast<const char*>(bytes), count);
    }
    if (bytes != nullptr)
        XFree(bytes);
    // Left over by a refused read, it must not stay on our window.
    if (status == Success && !ok)
        XDeleteProperty(display, m_window, property);
    return ok;
}

bool NativeRootViewX11::TranslateFromRoot(int rootX, int rootY, int* x, int* y)
{
    Display* display = Live();
    if (display == nullptr || m_windowGone)
        return false;
    Window child = None;
    int outX = 0;
    int outY = 0;
    // With the window's corner at root position (100, 50), the root point (130, 70) becomes (30,
    // 20). The outputs are written only on success, and either may be null.
    if (!XTranslateCoordinates(display, DefaultRootWindow(display), m_window, rootX, rootY, &outX, &outY, &child))
        return false;
    if (x != nullptr)
        *x = outX;
    if (y != nullptr)
        *y = outY;
    return true;
}

// Records this window as the one under the cursor; the destructor takes the record back.
void NativeRootViewX11::NotePointerEvent()
{
    if (!m_windowGone)
        VApplication::VMouse::SetCursorWindow(m_window);
}

} // namespace VCtrl
