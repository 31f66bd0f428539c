/*
 * Turns the X events of a view's window into calls on its root control, and gives keysyms and X
 * modifier masks the numeric codes the controls use. HandleEvent is the way in: it checks that
 * there is a root, then hands buttons and keys to private handlers that rely on that check. Keys
 * go to the root first and may then be passed on to the parent window. The click state kept
 * between events pairs presses into double clicks and makes a release match the button its press
 * was reported as. The static lookups use none of that state, so the in-place edit field calls
 * them too.
 */
#include "VCtrl/linux/X11InputTranslator.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/linux/X11ViewServices.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <glib.h>

#include <cstdlib>

namespace VCtrl {

namespace {

// One row of a keysym table. A code of -1 marks a key that is known but has no code: finding it
// ends the search, so the key's text is not tried instead.
struct X11KeyCode
{
    KeySym keysym;
    int code;
};

// Keys named by their keysym. The keypad answers by position, so both of
// each key's keysyms (NumLock on and off) are here.
const X11KeyCode kX11NamedKeys[] = {
    {XK_BackSpace, 8},   {XK_Clear, 8},      {XK_Tab, 9},        {XK_ISO_Left_Tab, 9}, {XK_Return, 13},
    {XK_Escape, 27},     {XK_space, 32},     {XK_Prior, 33},     {XK_Next, 34},        {XK_End, 35},
    {XK_Home, 36},       {XK_Left, 37},      {XK_Up, 38},        {XK_Right, 39},       {XK_Down, 40},
    {XK_Delete, 46},     {XK_Insert, -1},    {XK_Pause, -1},     {XK_Print, -1},       {XK_Select, -1},
    {XK_Help, -1},       {XK_KP_0, 96},      {XK_KP_Insert, 96}, {XK_KP_1, 97},        {XK_KP_End, 97},
    {XK_KP_2, 98},       {XK_KP_Down, 98},   {XK_KP_3, 99},      {XK_KP_Next, 99},     {XK_KP_4, 100},
    {XK_KP_Left, 100},   {XK_KP_5, 101},     {XK_KP_Begin, 101}, {XK_KP_6, 102},       {XK_KP_Right, 102},
    {XK_KP_7, 103},      {XK_KP_Home, 103},  {XK_KP_8, 104},     {XK_KP_Up, 104},      {XK_KP_9, 105},
    {XK_KP_Prior, 105},  {XK_KP_Decimal, 190}, {XK_KP_Separator, 190}, {XK_KP_Delete, 190},
    {XK_KP_Add, 107},    {XK_KP_Subtract, 109}, {XK_KP_Divide, 191}, {XK_KP_Enter, 13}, {XK_KP_Multiply, -1},
};

// Keeps the low seven bits, then turns a small letter into its capital: 'a' (0x61) gives 65, and
// U+00E9 becomes 0x69, which is 'i', and so gives 73. Different characters can therefore share a
// code.
int UpperLowSeven(unsigned long character)
{
    const int low = static_cast<int>(character & 0x7F);
    return low >= 'a' && low <= 'z' ? low - ('a' - 'A') : low;
}

} // namespace

X11InputTranslator::X11InputTranslator(X11ViewServices& services, CtrlRootVstGui* root)
    : m_services(services), m_pRoot(root)
{
}

// Locks and held buttons are dropped; only these four masks count, so Shift with Control gives 1 +
// 2 = 3.
int32_t X11InputTranslator::ModifierBits(unsigned int state)
{
    int32_t bits = 0;
    if (state & ShiftMask)
        bits |= 1;
    if (state & ControlMask)
        bits |= 2;
    if (state & Mod1Mask)
        bits |= 4;
    if (state & Mod4Mask)
        bits |= 8;
    return bits;
}

// The values must stay those of ModifierBits, because HandleKey adds them to or takes them from
// its result. Other keys, Caps Lock among them, give 0 and so change nothing there.
int32_t X11InputTranslator::ModifierBitOfKey(KeySym keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R: return 1;
    case XK_Control_L:
    case XK_Control_R: return 2;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return 4;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R: return 8;
    default: return 0;
    }
}

// The order matters: named keys come first, then function keys, then the character the keysym
// stands for, and the looked-up text only when the keysym settles nothing. The result is -1 when
// no step finds a code.
int X11InputTranslator::KeyCodeFor(KeySym keysym, const char* text, int length)
{
    for (const X11KeyCode& key : kX11NamedKeys)
        if (key.keysym == keysym)
            return key.code;
    // F1 gives 112 and F12 gives 123; F13 to F35 give -1 without a look at the text.
    if (keysym >= XK_F1 && keysym <= XK_F35)
        return keysym <= XK_F12 ? static_cast<int>(112 + (keysym - XK_F1)) : -1;
    // A printable keysym names its character whatever bytes the lookup gave:
    // Latin-1 keysyms are the code point, Unicode ones hold it.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return UpperLowSeven(keysym);
    // Taking off the 0x01000000 marker leaves the code point: 0x01000141 becomes 0x141, whose low
    // seven bits are 0x41, so the code is 65.
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
        return UpperLowSeven(keysym - 0x01000000);
    if (text == nullptr || length <= 0)
        return -1;
    if (length == 1)
        return UpperLowSeven(static_cast<unsigned char>(text[0]));
    // A lookup in a UTF-8 locale gives one character in several bytes.
    const gunichar character = g_utf8_get_char_validated(text, length);
    // GLib answers -1 for invalid bytes and -2 for a character cut short. The last test wants the
    // one character to fill the whole text, so "ab" is refused.
    if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2) ||
        g_utf8_next_char(text) != text + length)
        return -1;
    return UpperLowSeven(character);
}

// Here the keypad's navigation keys count as the plain ones: XK_KP_Left gives 37, where KeyCodeFor
// gives 100. The keypad's digits are left out, so with NumLock on they are typed as text.
int X11InputTranslator::EditingKeyFor(KeySym keysym)
{
    static const X11KeyCode kEditingKeys[] = {
        {XK_BackSpace, 8},  {XK_Tab, 9},        {XK_ISO_Left_Tab, 9}, {XK_Return, 13},   {XK_KP_Enter, 13},
        {XK_Escape, 27},    {XK_Prior, 33},     {XK_KP_Prior, 33},    {XK_Next, 34},     {XK_KP_Next, 34},
        {XK_End, 35},       {XK_KP_End, 35},    {XK_Home, 36},        {XK_KP_Home, 36},  {XK_Left, 37},
        {XK_KP_Left, 37},   {XK_Up, 38},        {XK_KP_Up, 38},       {XK_Right, 39},    {XK_KP_Right, 39},
        {XK_Down, 40},      {XK_KP_Down, 40},   {XK_Delete, 46},      {XK_KP_Delete, 46},
    };
    for (const X11KeyCode& key : kEditingKeys)
        if (key.keysym == keysym)
            return key.code;
    return -1;
}

// The active layout's keysym is tried first, then the key's first-group one, so shortcuts work
// under a non-Latin layout: Cyrillic ef on a key whose first group has XK_a gives 'A', 65. Both
// cases give the capital.
int X11InputTranslator::ShortcutLetterFor(KeySym keysym, KeySym firstGroupKeysym)
{
    for (const KeySym candidate : {keysym, firstGroupKeysym}) {
        if (candidate >= XK_a && candidate <= XK_z)
            return static_cast<int>('A' + (candidate - XK_a));
        if (candidate >= XK_A && candidate <= XK_Z)
            return static_cast<int>(candidate);
    }
    return -1;
}

// Asks for the state at the time of the call, not that of the last event handled.
int32_t X11InputTranslator::GetModifiers()
{
    return ModifierBits(m_services.QueryPointerState());
}

// True means the event is of a kind handled here, even if there is no root or the crossing is
// ignored; false leaves it to the caller.
bool X11InputTranslator::HandleEvent(const XEvent& event)
{
    switch (event.type) {
    case ButtonPress:
        if (m_pRoot != nullptr)
            HandleButtonPress(event.xbutton);
        return true;
    case ButtonRelease:
        if (m_pRoot != nullptr)
            HandleButtonRelease(event.xbutton);
        return true;
    case MotionNotify:
        if (m_pRoot != nullptr) {
            m_services.NotePointerEvent();
            // A drag keeps coming through the implicit grab while a button is held.
            m_pRoot->OnMouseMove(SPoint(event.xmotion.x, event.xmotion.y), ModifierBits(event.xmotion.state));
        }
        return true;
    case EnterNotify:
    case LeaveNotify: {
        const XCrossingEvent& crossing = event.xcrossing;
        // Crossings made by grabs starting or ending are not the pointer moving.
        if (m_pRoot == nullptr || crossing.mode != NotifyNormal)
            return true;
        const SPoint point(crossing.x, crossing.y);
        if (event.type == EnterNotify) {
            m_services.NotePointerEvent();
            m_pRoot->OnMouseEntered(point, ModifierBits(crossing.state));
        } else {
            m_pRoot->OnMouseExited(point, ModifierBits(crossing.state));
        }
        return true;
    }
    case KeyPress:
    case KeyRelease:
        if (m_pRoot != nullptr)
            HandleKey(event.xkey, event.type == KeyPress);
        return true;
    default: return false;
    }
}

void X11InputTranslator::HandleButtonPress(const XButtonEvent& event)
{
    m_services.NotePointerEvent();
    const SPoint point(event.x, event.y);
    const int32_t modifiers = ModifierBits(event.state);
    switch (event.button) {
    case Button1: {
        m_services.TakeFocus(event.time);
        // Unsigned arithmetic keeps the test right across the server clock's wrap.
        const bool quick = m_bClickPending &&
                           static_cast<uint32_t>(event.time - m_lastClickTime) <= kDoubleClickMilliseconds &&
                           std::abs(event.x - m_lastClickX) <= kDoubleClickPixels &&
                           std::abs(event.y - m_lastClickY) <= kDoubleClickPixels;
        // With the last press at 0xFFFFFFF0 and this one at 0x10, the 32-bit difference is 32
        // milliseconds, not a huge number.
        if (quick) {
            // The pair is used up: a third quick press starts a new one.
            m_bClickPending = false;
            m_bLastDownWasRight = false;
            m_pRoot->OnMouseLButtonDblClick(point, modifiers);
        } else if ((event.state & ControlMask) && m_pRoot->GetRemapCtrlLeftClickToRightClick()) {
            // The root is told of a right press, and the flag keeps the release a right one even
            // if Control is let go first. With no click pending, two Control clicks stay two right
            // presses.
            m_bClickPending = false;
            m_bLastDownWasRight = true;
            m_pRoot->OnMouseRButtonDown(point, modifiers);
        } else {
            // Only a plain first press arms the pair and records the time and place the next one
            // is measured from.
            m_bClickPending = true;
            m_lastClickTime = event.time;
            m_lastClickX = event.x;
            m_lastClickY = event.y;
            m_bLastDownWasRight = false;
            m_pRoot->OnMouseLButtonDown(point, modifiers);
        }
        break;
    }
    case Button2:
        // The middle button takes the focus and breaks a pending pair, but the root is not told of
        // it.
        m_services.TakeFocus(event.time);
        m_bClickPending = false;
        break;
    case Button3:
        m_services.TakeFocus(event.time);
        m_bClickPending = false;
        m_pRoot->OnMouseRButtonDown(point, modifiers);
        break;
    // Wheel steps: 4 and 5 vertical, 6 and 7 horizontal.
    case 4:
    // Each wheel step arrives as a button press worth one unit. It neither takes the focus nor
    // breaks a pending double click.
    case 6: m_pRoot->OnMouseWheel(point, 1.0f, modifiers); break;
    case 5:
    case 7: m_pRoot->OnMouseWheel(point, -1.0f, modifiers); break;
    default: break;
    }
}

// Only the first and third buttons are reported, so the releases that follow wheel steps go no
// further.
void X11InputTranslator::HandleButtonRelease(const XButtonEvent& event)
{
    m_services.NotePointerEvent();
    const SPoint point(event.x, event.y);
    const int32_t modifiers = ModifierBits(event.state);
    if (event.button == Button1) {
        const bool controlAsRight = (event.state & ControlMask) && m_pRoot->GetRemapCtrlLeftClickToRightClick();
        if (m_bLastDownWasRight || controlAsRight)
            m_pRoot->OnMouseRButtonUp(point, modifiers);
        else
            m_pRoot->OnMouseLButtonUp(point, modifiers);
    } else if (event.button == Button3) {
        m_pRoot->OnMouseRButtonUp(point, modifiers);
    }
}

void X11InputTranslator::HandleKey(const XKeyEvent& event, bool press)
{
    // Characters as the key gives them without Control, Alt and Super, so
    // that Control+A is still A.
    XKeyEvent plain = event;
    plain.state &= ~static_cast<unsigned int>(ControlMask | Mod1Mask | Mod4Mask);
    char text[8];
    KeySym keysym = NoSymbol;
    int length = m_services.LookupString(plain, text, static_cast<int>(sizeof text), &keysym);
    // An unusable length counts as no text, which keeps KeyCodeFor from reading past the buffer;
    // the keysym alone then decides.
    if (length < 0 || length > static_cast<int>(sizeof text))
        length = 0;
    const int32_t modifiers = ModifierBits(event.state);
    if (IsModifierKey(keysym)) {
        // The event's state is the one before the key: apply the key to it.
        const int32_t bit = ModifierBitOfKey(keysym);
        // Pressing Shift alone arrives with state 0 and reports 0 | 1 = 1; letting it go arrives
        // with 1 and reports 0.
        m_pRoot->OnModifiersChanged(press ? (modifiers | bit) : (modifiers & ~bit));
    } else {
        // A key without a code still reaches the root, as -1.
        const int code = KeyCodeFor(keysym, text, length);
        if (press)
            m_pRoot->OnKeyDown(code, modifiers);
        else
            m_pRoot->OnKeyUp(code, modifiers);
    }
    // The host sees the key too, as from any child window that does not keep
    // it; keys typed into a field, a menu or a modal dialog stay here.
    const Window parent = m_services.ParentWindow();
    // Asked after the root has had the key, so the answer reflects whatever that key opened or
    // closed.
    if (parent == 0 || m_pRoot->HoldsKeysFromHost())
        return;
    XEvent forwarded{};
    // The original event is copied, not the one stripped for the lookup, so the parent still sees
    // Control, Alt and Super.
    forwarded.xkey = event;
    forwarded.xkey.window = parent;
    forwarded.xkey.subwindow = 0;
    m_services.SendEvent(parent, press ? KeyPressMask : KeyReleaseMask, forwarded);
}

} // namespace VCtrl
