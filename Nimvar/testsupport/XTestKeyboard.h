#pragma once

// Real key events through XTEST for the window tests: the key that carries a
// character (Shift held for the second level), else a key without symbols
// that is mapped to it for the test and given back afterwards. The includer
// links X11 and Xtst.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace brontel::test {

class XTestKeyboard
{
public:
    explicit XTestKeyboard(Display* display) : m_display(display) {}
    ~XTestKeyboard() { GiveBackMappedKeys(); }
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    // The key that types the keysym, 0 when there is none. `mapped` says a
    // key was newly mapped: other connections hear of it with their next
    // events, so the caller lets the program under test turn first.
    KeyCode CodeFor(KeySym keysym, bool& shift, bool& mapped)
    {
        shift = false;
        mapped = false;
        if (m_display == nullptr)
            return 0;
        KeyCode code = XKeysymToKeycode(m_display, keysym);
        if (code != 0 && XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym) {
            shift = XkbKeycodeToKeysym(m_display, code, 0, 1) == keysym;
            if (!shift)
                code = 0;
        }
        if (code == 0) {
            code = MapSpareKey(keysym);
            mapped = code != 0;
        }
        return code;
    }

    // Presses and releases the key with the modifiers held around it.
    void Press(KeyCode code, bool control, bool shift)
    {
        const KeyCode controlCode = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode shiftCode = XKeysymToKeycode(m_display, XK_Shift_L);
        if (control)
            XTestFakeKeyEvent(m_display, controlCode, True, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_display, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_display, shiftCode, False, CurrentTime);
        if (control)
            XTestFakeKeyEvent(m_display, controlCode, False, CurrentTime);
        XSync(m_display, False);
    }

    void GiveBackMappedKeys()
    {
        if (m_display == nullptr)
            return;
        for (KeyCode code : m_mappedKeys) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(m_display, code, 2, none, 1);
        }
        if (!m_mappedKeys.empty())
            XSync(m_display, False);
        m_mappedKeys.clear();
    }

private:
    KeyCode MapSpareKey(KeySym keysym)
    {
        int low = 0;
        int high = 0;
        XDisplayKeycodes(m_display, &low, &high);
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(low), high - low + 1, &perCode);
        if (map == nullptr)
            return 0;
        KeyCode spare = 0;
        for (int code = high; code >= low && spare == 0; --code) {
            bool empty = true;
            for (int k = 0; k < perCode; ++k)
                empty = empty && map[(code - low) * perCode + k] == NoSymbol;
            if (empty)
                spare = static_cast<KeyCode>(code);
        }
        XFree(map);
        if (spare == 0)
            return 0;
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(m_display, spare, 2, both, 1);
        XSync(m_display, False);
        m_mappedKeys.push_back(spare);
        return spare;
    }

    Display* m_display;
    std::vector<KeyCode> m_mappedKeys;
};

} // namespace brontel::test
