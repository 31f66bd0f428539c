#pragma once
// What the window manager and the server tell a top-level window, turned
// into the window's notifications: the close button (WM_DELETE_WINDOW),
// moves and sizes (ConfigureNotify), focus, iconify and restore (WM_STATE),
// and keys that may be menu key equivalents. The server calls it needs come
// through X11WindowServices, so tests run it on synthetic events.

#include <X11/Xlib.h>

namespace VCtrl {

class VWindow;

class X11WindowServices
{
public:
    virtual ~X11WindowServices() = default;
    virtual Window TopLevelWindow() = 0;
    virtual Atom InternAtom(const char* name) = 0;
    // The ICCCM state of WM_STATE (1 normal, 3 iconic); -1 when unknown.
    virtual int ReadWmState() = 0;
    // The top-level window's origin on the screen; false when unknown.
    virtual bool RootPosition(int* x, int* y) = 0;
    // XLookupString: characters (not terminated) and keysym; the byte count.
    virtual int LookupString(const XKeyEvent& event, char* buffer, int size, KeySym* keysym) = 0;
};

class X11WindowEvents
{
public:
    X11WindowEvents(X11WindowServices& services, VWindow& window) : m_services(services), m_window(window) {}
    // True when the event was the window's (taken whatever the outcome).
    bool HandleEvent(const XEvent& event);

private:
    X11WindowServices& m_services;
    VWindow& m_window;
};

} // namespace VCtrl
