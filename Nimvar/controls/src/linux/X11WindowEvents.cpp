#include "VCtrl/linux/X11WindowEvents.h"

#include "VCtrl/VWindow.h"
#include "VCtrl/linux/X11InputTranslator.h"

#include <X11/Xutil.h>

namespace VCtrl {

namespace {

constexpr int kWmStateNormal = 1;
constexpr int kWmStateIconic = 3;

} // namespace

bool X11WindowEvents::HandleEvent(const XEvent& event)
{
    switch (event.type) {
    case ClientMessage: {
        const XClientMessageEvent& message = event.xclient;
        if (message.format == 32 && message.message_type == m_services.InternAtom("WM_PROTOCOLS") &&
            static_cast<Atom>(message.data.l[0]) == m_services.InternAtom("WM_DELETE_WINDOW")) {
            m_window.NotifyCloseRequest();
            return true;
        }
        return false;
    }
    case ConfigureNotify: {
        const XConfigureEvent& configure = event.xconfigure;
        if (configure.window != m_services.TopLevelWindow())
            return false;
        // A reparenting window manager's real events are relative to its
        // frame; its synthetic ones, and those without one, give the screen.
        int x = configure.x;
        int y = configure.y;
        if (!configure.send_event) {
            int rootX = 0;
            int rootY = 0;
            if (m_services.RootPosition(&rootX, &rootY)) {
                x = rootX;
                y = rootY;
            }
        }
        m_window.NotifyFrame(SRect(x, y, configure.width, configure.height));
        return true;
    }
    case FocusIn:
    case FocusOut: {
        const XFocusChangeEvent& focus = event.xfocus;
        // Focus moving to or from our own child windows, or following the
        // pointer, does not change the window's focus.
        if (focus.detail == NotifyInferior || focus.detail == NotifyPointer || focus.detail == NotifyPointerRoot ||
            focus.detail == NotifyDetailNone)
            return true;
        if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab)
            return true;
        m_window.NotifyFocus(event.type == FocusIn);
        return true;
    }
    case PropertyNotify: {
        if (event.xproperty.atom != m_services.InternAtom("WM_STATE"))
            return false;
        const int state = m_services.ReadWmState();
        if (state == kWmStateIconic)
            m_window.NotifyIconified(true);
        else if (state == kWmStateNormal)
            m_window.NotifyIconified(false);
        return true;
    }
    case KeyPress: {
        // Characters as the key gives them without Control and Alt, so that
        // Ctrl+S is still S.
        XKeyEvent plain = event.xkey;
        plain.state &= ~static_cast<unsigned int>(ControlMask | Mod1Mask | Mod4Mask);
        char text[8];
        KeySym keysym = NoSymbol;
        int length = m_services.LookupString(plain, text, static_cast<int>(sizeof text), &keysym);
        if (length < 0 || length > static_cast<int>(sizeof text))
            length = 0;
        if (IsModifierKey(keysym))
            return true;
        const int key = X11InputTranslator::KeyCodeFor(keysym, text, length);
        m_window.NotifyKey(key, X11InputTranslator::ModifierBits(event.xkey.state));
        return true;
    }
    default: return false;
    }
}

} // namespace VCtrl
