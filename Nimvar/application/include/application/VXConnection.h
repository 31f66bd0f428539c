#pragma once
// The library's own connection to the X server, one per process.
//
// It opens (XOpenDisplay on $DISPLAY) when the first native window acquires
// it and closes when the last one releases it, or when the library unloads.
// Xlib is used without XInitThreads: every call on this connection is made
// under the process-wide UI lock on a thread the access check allows (the
// control library installs a check that refuses the timer's library thread),
// and the host's own connections are never touched.
//
// While open it keeps an error handler that records and ignores the errors
// of this connection (a window the host destroyed under us) and passes the
// errors of other connections to the handler installed before it.
//
// Native windows register an event sink by window id; the stage's idle pass
// dispatches queued events to them and asks them to paint.

#include <cstdint>

// Xlib's own types, named without its header (and its macros) so that any
// source may include this one.
typedef struct _XDisplay Display;
typedef unsigned long Window;
typedef unsigned long Atom;
typedef union _XEvent XEvent;

namespace VApplication {

class IXWindowSink
{
public:
    virtual ~IXWindowSink() = default;
    // An event for the registered window.
    virtual void HandleXEvent(XEvent& event) = 0;
    // Paints what has been damaged since the last call.
    virtual void PaintDamage() {}
    // The connection is about to close (library unload): free what was
    // made on it; the window's later calls must not use it.
    virtual void ConnectionClosing(Display*) {}
};

class VXConnection
{
public:
    // Opens the connection when needed and counts one more user; null
    // without a display or when the calling thread may not use it.
    static Display* Acquire();
    // One user less: the last one closes the connection. A user acquired
    // before a forced close (generation changed) is not counted again.
    static void Release(uint32_t generation);
    // Closes the connection whatever the number of users (library unload).
    static void Shutdown();
    // Frees what the connection keeps between uses (atoms, hooks) once it is
    // closed: the library's last shut-down.
    static void ReleaseState();
    // Counts every opening: a user keeps the value it acquired under.
    static uint32_t Generation();
    static int UserCount();

    // The open connection, or null when closed or the calling thread may not
    // use it.
    static Display* Get();
    static bool IsOpen();
    // The connection's descriptor for poll; -1 when closed.
    static int FileDescriptor();

    // Which threads may use the connection (besides holding the UI lock,
    // which the check should test). Null allows every caller.
    typedef bool (*AccessCheck)();
    static void SetAccessCheck(AccessCheck check);

    // Errors caught on this connection since the process started; Sync
    // first to count those of requests just made.
    static uint64_t ErrorCount();
    static int LastErrorCode();
    static void Sync();
    static void Flush();

    // An atom of the connection, interned once per opening; None when closed.
    static Atom InternAtom(const char* name);
    // A hidden window of the connection for selections and other
    // window-less requests; None when closed.
    static Window ServiceWindow();

    // Event delivery by window. Unregistering drops the window's later
    // events; a closing connection forgets every registration.
    static void RegisterWindow(Window window, IXWindowSink* sink);
    static void UnregisterWindow(Window window);
    static IXWindowSink* FindSink(Window window);
    // Events waiting for dispatch (read from the socket without blocking);
    // 0 when closed or not usable.
    static int PendingEvents();
    // Dispatches the events queued now (not those that arrive meanwhile);
    // answers how many reached a sink.
    static int DispatchPending();
    // Asks every registered sink to paint its damage.
    static void PaintAll();

    // Called just before the connection closes (the display still usable)
    // and just after it has closed (the display gone). At most a few.
    typedef void (*CloseHook)(Display* display);
    static void AddCloseHooks(CloseHook beforeClose, CloseHook afterClose);
};

} // namespace VApplication
