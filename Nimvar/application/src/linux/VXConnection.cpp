/*
 * Keeps one X11 display connection shared by reference count: the first Acquire opens it, and the
 * Release that brings the count to zero, or Shutdown at whatever count, closes it. While it is
 * open, DispatchPending takes events off the queue and passes them to the clipboard or to the sink
 * registered for their window; an event with neither is dropped. Holders hand back the generation
 * they acquired under, so a late Release cannot count against a newer connection. On closing, the
 * clipboard, the hooks and the sinks are told while the display still works, and only then do the
 * window and the connection go.
 */
#include "application/VXConnection.h"

#include "VFoundation/VLibraryStatic.h"

#include <X11/Xlib.h>

#include "application/VXClipboard.h"

#include "VFoundation/VLog.h"

#include <X11/XKBlib.h>

#include <map>
#include <string>
#include <vector>

namespace VApplication {

namespace {

struct ConnectionState
{
    Display* display = nullptr;
    int users = 0;
    bool closing = false;
    // Goes up with each successful opening and is not reset by Close: the first connection is 1,
    // and one opened after a shut-down is 2.
    uint32_t generation = 0;
    Window serviceWindow = None;
    VXConnection::AccessCheck accessCheck = nullptr;
    std::map<std::string, Atom> atoms;
    // Sinks are not owned: each must be unregistered before it is destroyed, or events would go to
    // a dead object.
    std::map<Window, IXWindowSink*> sinks;
    // Pairs of before and after hooks, either of which may be null. They outlive a closing and run
    // again at the next one.
    std::vector<std::pair<VXConnection::CloseHook, VXConnection::CloseHook>> closeHooks;
};

// Not destroyed at exit (a host may unload us during its own static
// destruction); freed by the library's last shut-down once closed.
VLibraryStatic<ConnectionState> s_state;

ConnectionState& State()
{
    return s_state.Get();
}

// The error handler's data. The previous handler is kept after closing: a
// handler installed over ours may still chain to it.
Display* s_errorDisplay = nullptr;
XErrorHandler s_previousErrorHandler = nullptr;
uint64_t s_errorCount = 0;
int s_lastErrorCode = 0;

int OnConnectionError(Display* display, XErrorEvent* event)
{
    // Xlib has one error handler for the whole process, so errors of the host's own displays
    // arrive here too and must be passed on.
    if (display != nullptr && display == s_errorDisplay) {
        ++s_errorCount;
        s_lastErrorCode = event->error_code;
        return 0;
    }
    // Xlib's default handler ends the process: the host chose it, not us.
    return s_previousErrorHandler != nullptr ? s_previousErrorHandler(display, event) : 0;
}

IXWindowSink* FindSinkOf(ConnectionState& state, Window window)
{
    const auto found = state.sinks.find(window);
    return found != state.sinks.end() ? found->second : nullptr;
}

// With no check set, access is allowed.
bool MayUse()
{
    const VXConnection::AccessCheck check = State().accessCheck;
    return check == nullptr || check();
}

void Open(ConnectionState& state)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    state.display = display;
    ++state.generation;
    s_errorDisplay = display;
    s_previousErrorHandler = XSetErrorHandler(&OnConnectionError);
    // A held key then gives repeated presses and a single release.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    XSetWindowAttributes attributes = {};
    attributes.event_mask = PropertyChangeMask;
    // An InputOnly window needs depth 0 and border 0. It is never mapped; it exists to receive the
    // property and selection events that DispatchPending gives to the clipboard.
    state.serviceWindow = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
}

void Close(ConnectionState& state)
{
    Display* display = state.display;
    if (display == nullptr || state.closing)
        return;
    // Set before any callback runs: a Release or Shutdown made from a hook or sink then returns at
    // once instead of closing a second time.
    state.closing = true;
    VXClipboard::BeforeClose(display, state.serviceWindow);
    for (const auto& hooks : state.closeHooks)
        if (hooks.first != nullptr)
            hooks.first(display);
    // Copied: a sink unregisters itself as it lets go.
    const std::map<Window, IXWindowSink*> sinks = state.sinks;
    // Looked up again because an earlier sink may have unregistered this one, or put another in
    // its place, since the copy was made.
    for (const auto& entry : sinks)
        if (FindSinkOf(state, entry.first) == entry.second)
            entry.second->ConnectionClosing(display);
    state.sinks.clear();
    if (state.serviceWindow != None)
        XDestroyWindow(display, state.serviceWindow);
    state.serviceWindow = None;
    // Brings in errors from the requests so far while s_errorDisplay still matches, so they are
    // counted here rather than passed to the previous handler.
    XSync(display, False);
    state.display = nullptr;
    state.users = 0;
    state.closing = false;
    // Atoms hold only for the server they came from, and the next opening may reach another one.
    state.atoms.clear();
    XCloseDisplay(display);
    s_errorDisplay = nullptr;
    // Put the previous handler back unless someone installed one over ours
    // (theirs stays; it may chain to ours, which then passes errors on).
    const XErrorHandler current = XSetErrorHandler(s_previousErrorHandler);
    if (current != &OnConnectionError)
        XSetErrorHandler(current);
    VXClipboard::AfterClose();
    // The display is closed by now, so these hooks may compare the pointer but must not make Xlib
    // calls with it.
    for (const auto& hooks : state.closeHooks)
        if (hooks.second != nullptr)
            hooks.second(display);
}

} // namespace

// A null result has taken no use and needs no Release. That happens when the access check refuses
// or the display cannot be opened.
Display* VXConnection::Acquire()
{
    ConnectionState& state = State();
    if (!MayUse())
        return nullptr;
    if (state.display == nullptr)
        Open(state);
    if (state.display == nullptr)
        return nullptr;
    ++state.users;
    return state.display;
}

// Does not ask the access check, so a holder can still let go when the check refuses. A holder
// from generation 1 that releases during generation 2 changes nothing.
void VXConnection::Release(uint32_t generation)
{
    ConnectionState& state = State();
    if (state.display == nullptr || state.closing || generation != state.generation || state.users <= 0)
        return;
    if (--state.users == 0)
        Close(state);
}

void VXConnection::Shutdown()
{
    Close(State());
}

// GetIfMade avoids creating the state just to free it. While the connection is open the state
// stays.
void VXConnection::ReleaseState()
{
    ConnectionState* state = s_state.GetIfMade();
    if (state != nullptr && state->display == nullptr)
        s_state.Release();
}

uint32_t VXConnection::Generation()
{
    return State().generation;
}

int VXConnection::UserCount()
{
    return State().users;
}

// The display for use, null while the access check refuses. IsOpen and FileDescriptor skip the
// check and tell only whether a connection exists.
Display* VXConnection::Get()
{
    Display* display = State().display;
    return display != nullptr && MayUse() ? display : nullptr;
}

bool VXConnection::IsOpen()
{
    return State().display != nullptr;
}

int VXConnection::FileDescriptor()
{
    Display* display = State().display;
    return display != nullptr ? ConnectionNumber(display) : -1;
}

void VXConnection::SetAccessCheck(AccessCheck check)
{
    State().accessCheck = check;
}

uint64_t VXConnection::ErrorCount()
{
    return s_errorCount;
}

int VXConnection::LastErrorCode()
{
    return s_lastErrorCode;
}

void VXConnection::Sync()
{
    if (Display* display = Get())
        XSync(display, False);
}

void VXConnection::Flush()
{
    if (Display* display = Get())
        XFlush(display);
}

Atom VXConnection::InternAtom(const char* name)
{
    Display* display = Get();
    if (display == nullptr || name == nullptr)
        return None;
    ConnectionState& state = State();
    const auto found = state.atoms.find(name);
    if (found != state.atoms.end())
        return found->second;
    // Asking the server costs a round trip, hence the cache. False creates the atom when the
    // server does not know the name.
    const Atom atom = XInternAtom(display, name, False);
    state.atoms.emplace(name, atom);
    return atom;
}

Window VXConnection::ServiceWindow()
{
    return Get() != nullptr ? State().serviceWindow : None;
}

void VXConnection::RegisterWindow(Window window, IXWindowSink* sink)
{
    if (window == None || sink == nullptr || !IsOpen())
        return;
    // A second registration for the same window replaces the first sink.
    State().sinks[window] = sink;
}

void VXConnection::UnregisterWindow(Window window)
{
    State().sinks.erase(window);
}

IXWindowSink* VXConnection::FindSink(Window window)
{
    return FindSinkOf(State(), window);
}

int VXConnection::PendingEvents()
{
    Display* display = Get();
    return display != nullptr ? XPending(display) : 0;
}

int VXConnection::DispatchPending()
{
    Display* display = Get();
    if (display == nullptr)
        return 0;
    // Only what is queued now: a sink that makes more events must not keep
    // the pass here.
    int queued = XEventsQueued(display, QueuedAfterReading);
    int delivered = 0;
    const uint32_t generation = Generation();
    // A handler may close the connection, or close and reopen it. IsOpen alone would miss the
    // second case, and the local display pointer would then be stale.
    while (queued-- > 0 && IsOpen() && generation == Generation()) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xany.window == State().serviceWindow) {
            VXClipboard::HandleEvent(event);
            ++delivered;
            continue;
        }
        // Looked up per event: a sink may unregister windows, its own too.
        if (IXWindowSink* sink = FindSink(event.xany.window)) {
            sink->HandleXEvent(event);
            ++delivered;
        }
    }
    return delivered;
}

void VXConnection::PaintAll()
{
    if (Get() == nullptr)
        return;
    // Only the window ids are copied, as painting may change the map; each sink is looked up again
    // just before its turn.
    std::vector<Window> windows;
    for (const auto& entry : State().sinks)
        windows.push_back(entry.first);
    for (Window window : windows)
        if (IXWindowSink* sink = FindSink(window))
            sink->PaintDamage();
}

void VXConnection::AddCloseHooks(CloseHook beforeClose, CloseHook afterClose)
{
    auto& hooks = State().closeHooks;
    // The same pair added twice is kept once, so its hooks run once per closing.
    for (const auto& entry : hooks)
        if (entry.first == beforeClose && entry.second == afterClose)
            return;
    hooks.emplace_back(beforeClose, afterClose);
}

} // namespace VApplication
