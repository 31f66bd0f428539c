#pragma once
// Turns the X11 pointer and keyboard events of a root view's window into the
// root control's event calls: clicks, double clicks, the Control-click that
// stands for a right click, wheel steps, moves, crossings, key codes in the
// Windows virtual-key numbering and modifier changes. Key events travel on to
// the parent window afterwards, as the host expects of a child window.

#include <X11/Xlib.h>

#include <cstdint>

namespace VCtrl {

class CtrlRootVstGui;
class X11ViewServices;

class X11InputTranslator
{
public:
    // A second press within this time and distance of the first is a double click.
    static constexpr unsigned long kDoubleClickMilliseconds = 400;
    static constexpr int kDoubleClickPixels = 5;

    // The root is not owned and may be null (events are then ignored).
    X11InputTranslator(X11ViewServices& services, CtrlRootVstGui* root);
    void SetRoot(CtrlRootVstGui* root) { m_pRoot = root; }

    // Button, motion, crossing and key events of the view's window; false
    // for every other event, which is left to the caller.
    bool HandleEvent(const XEvent& event);

    // The modifier keys held now (Shift 1, Control 2, Alt 4, Super 8), read
    // from the server: what the view's GetModifiers answers.
    int32_t GetModifiers();

    // The library's modifier bits of an X11 key and button state.
    static int32_t ModifierBits(unsigned int state);
    // The library's key code of a key whose keysym and characters (as the
    // lookup gives them without Control, Alt and Super) are these: named
    // keys by keysym, others by their character's low seven bits in upper
    // case, -1 when there is no single character.
    static int KeyCodeFor(KeySym keysym, const char* text, int length);
    // The key code of an editing key in a text field: BackSpace, Delete, the
    // arrows, Home, End, Page Up and Down, Return, Tab and Escape, and their
    // keypad forms (NumLock off). -1 for every other keysym, so a printable
    // character is always typed, never taken for the key whose code its
    // character shares ('.' is not Delete).
    static int EditingKeyFor(KeySym keysym);
    // The letter (A to Z) a Control shortcut means: the keysym's own, else
    // that of the key's first group (a non-Latin layout's key still copies
    // with Control+C); -1 when neither is a Latin letter.
    static int ShortcutLetterFor(KeySym keysym, KeySym firstGroupKeysym);
    // The modifier bit a modifier key stands for (0 for Caps Lock and the
    // like, which only change the state).
    static int32_t ModifierBitOfKey(KeySym keysym);

private:
    void HandleButtonPress(const XButtonEvent& event);
    void HandleButtonRelease(const XButtonEvent& event);
    void HandleKey(const XKeyEvent& event, bool press);

    X11ViewServices& m_services;
    CtrlRootVstGui* m_pRoot;
    // The last plain left press that may begin a double click.
    bool m_bClickPending = false;
    Time m_lastClickTime = 0;
    int m_lastClickX = 0;
    int m_lastClickY = 0;
    // The last left press went to the tree as a right press: its release
    // does too, whatever the Control key does meanwhile.
    bool m_bLastDownWasRight = false;
};

} // namespace VCtrl
