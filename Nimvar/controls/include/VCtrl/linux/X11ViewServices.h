#pragma once
// The server calls the root view's event, key and drop logic needs from the
// X11 window that owns it. The window implements them on the library's
// display connection (under the UI lock); tests implement them with a fake,
// so the logic runs on synthetic XEvents without a server.

#include <X11/Xlib.h>

#include <cstddef>
#include <string>

namespace VCtrl {

class X11ViewServices
{
public:
    virtual ~X11ViewServices() = default;

    // The view's own child window and the host's window it lives in.
    virtual Window ViewWindow() = 0;
    virtual Window ParentWindow() = 0;

    // The key and button mask XQueryPointer reports now; 0 when it fails.
    virtual unsigned int QueryPointerState() = 0;
    // XLookupString of the event: its characters into buffer (at most size
    // bytes, not terminated; Latin-1, or UTF-8 from a UTF-8 lookup) and the
    // keysym; answers the byte count.
    virtual int LookupString(const XKeyEvent& event, char* buffer, int size, KeySym* keysym) = 0;
    // Gives the view's window the keyboard focus (XSetInputFocus).
    virtual void TakeFocus(Time time) = 0;
    // XSendEvent with propagate false.
    virtual void SendEvent(Window destination, long eventMask, const XEvent& event) = 0;
    virtual Atom InternAtom(const char* name) = 0;
    // XConvertSelection with the view's window as requestor: the owner's
    // answer arrives as a SelectionNotify for the view's window.
    virtual void ConvertSelection(Atom selection, Atom target, Atom property, Time time) = 0;
    // Reads a property of the view's window holding 8-bit data and deletes
    // it. False (the property deleted all the same) when it is missing, not
    // of format 8, of type INCR, or longer than maxBytes.
    virtual bool ReadProperty(Atom property, std::size_t maxBytes, Atom* type, std::string* data) = 0;
    // Screen (root window) coordinates into the view's window coordinates;
    // false when they cannot be translated.
    virtual bool TranslateFromRoot(int rootX, int rootY, int* x, int* y) = 0;
    // The view had the latest pointer event: cursor changes and the hidden
    // pointer act on its window from now on.
    virtual void NotePointerEvent() = 0;
};

} // namespace VCtrl
