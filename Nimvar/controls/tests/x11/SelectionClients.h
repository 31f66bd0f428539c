#pragma once
// Other X clients of a selection, for the tests of ours: one that owns a
// selection in a process of its own (our reads wait for the answer, so the
// owner cannot be this thread), and a read as another client makes it.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace selectiontest {

// Answers a request: the property names the data, None refuses.
inline void Reply(Display* display, const XSelectionRequestEvent& request, Atom property)
{
    XSelectionEvent reply = {};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = property;
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

// Another client in a process of its own: on its own connection and window
// it runs setUp (taking selections), tells the parent it is ready, then
// hands every SelectionRequest to serve (which replies) until killed. -1
// on failure.
inline pid_t StartClientProcess(const std::function<void(Display*, Window)>& setUp,
                                const std::function<void(Display*, Window, const XSelectionRequestEvent&)>& serve)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(ready[1]);
        char byte = 0;
        const bool ok = child > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return ok ? child : -1;
    }
    ::close(ready[0]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        ::_exit(1);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    setUp(display, window);
    XSync(display, False);
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1)
        ::_exit(1);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent request = event.xselectionrequest;
        serve(display, window, request);
        XFlush(display);
    }
}

// Owns the selection ("CLIPBOARD", "PRIMARY") with the text and serves it
// as answerAs (XA_STRING, else UTF8_STRING) until stopped.
inline pid_t StartOwnerProcess(const char* selection, const std::string& text, Atom answerAs)
{
    return StartClientProcess(
        [selection](Display* display, Window window) {
            XSetSelectionOwner(display, XInternAtom(display, selection, False), window, CurrentTime);
        },
        [text, answerAs](Display* display, Window, const XSelectionRequestEvent& request) {
            const Atom wanted = answerAs == XA_STRING ? XA_STRING : XInternAtom(display, "UTF8_STRING", False);
            if (request.target != wanted) {
                Reply(display, request, None);
                return;
            }
            XChangeProperty(display, request.requestor, request.property, wanted, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            Reply(display, request, request.property);
        });
}

inline void StopProcess(pid_t child)
{
    if (child <= 0)
        return;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Asks for the selection in the target on the other client's connection;
// serve runs our side (one dispatch) between looks for the answer. False
// when refused or unanswered; 32-bit items come as longs, as Xlib gives them.
inline bool OtherClientReads(Display* other, const char* selection, Atom target, const std::function<void()>& serve,
                             std::string& text, Atom& type)
{
    const Window requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(other, "TEST_PROPERTY", False);
    XConvertSelection(other, XInternAtom(other, selection, False), target, property, requestor, CurrentTime);
    XSync(other, False);
    bool answered = false;
    bool ok = false;
    for (int i = 0; i < 200 && !answered; ++i) {
        serve();
        XEvent event;
        if (XCheckTypedWindowEvent(other, requestor, SelectionNotify, &event)) {
            answered = true;
            if (event.xselection.property != None) {
                int format = 0;
                unsigned long count = 0;
                unsigned long after = 0;
                unsigned char* bytes = nullptr;
                XGetWindowProperty(other, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                   &count, &after, &bytes);
                if (bytes != nullptr) {
                    text.assign(reinterpret_cast<char*>(bytes), format == 32 ? count * sizeof(long) : count);
                    XFree(bytes);
                    ok = true;
                }
            }
        } else {
            ::usleep(5000);
        }
    }
    XDestroyWindow(other, requestor);
    return ok;
}

} // namespace selectiontest
