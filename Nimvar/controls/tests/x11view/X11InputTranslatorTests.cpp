// The X11 input translator: synthetic pointer and key events of the view's
// window become the root's event calls (clicks, double clicks, Control-click
// as right click, wheel, moves, crossings, key codes, modifier keys), keys
// travel on to the parent and presses take the focus.

#include "FakeX11ViewServices.h"

#include "CtrlTestSupport.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/linux/X11InputTranslator.h"

#include <X11/keysym.h>

namespace x11viewtest {
namespace X11InputTranslatorTests_ {

using namespace ctrltest;

// Checks the translator by exact call logs: hand-built X events go into HandleEvent, RecordingRoot
// writes down the calls that come out, and the fake services record focus, forwarded events and
// key lookups. An entry such as LBD(10,10)/0 holds the call, the point and the modifier bits,
// where Shift is 1, Control 2, Alt 4 and Super 8. The pointer table runs in order through one
// translator, which remembers earlier presses, so moving a row can change what later rows expect.
// The key code tests call static functions and need neither root nor translator.
std::string Call(const char* kind, const SPoint& p, int modifiers)
{
    return std::string(kind) + "(" + std::to_string(p.m_x) + "," + std::to_string(p.m_y) + ")/" +
           std::to_string(modifiers);
}

// Logs every entry point the translator calls, then lets the root route it.
class RecordingRoot : public CtrlRootVstGui
{
public:
    RecordingRoot() : CtrlRootVstGui(SRect(0, 0, 200, 100)) {}
    bool OnMouseLButtonDown(const SPoint& p, int m) override
    {
        // The comma runs Note first, while m_depth is still the caller's, and returns what Nested
        // gives. The overrides down to OnMouseExited share this pattern.
        return Note("LBD", p, m), Nested([&] { return CtrlRootVstGui::OnMouseLButtonDown(p, m); });
    }
    bool OnMouseLButtonUp(const SPoint& p, int m) override
    {
        return Note("LBU", p, m), Nested([&] { return CtrlRootVstGui::OnMouseLButtonUp(p, m); });
    }
    bool OnMouseLButtonDblClick(const SPoint& p, int m) override
    {
        return Note("LDC", p, m), Nested([&] { return CtrlRootVstGui::OnMouseLButtonDblClick(p, m); });
    }
    bool OnMouseRButtonDown(const SPoint& p, int m) override
    {
        return Note("RBD", p, m), Nested([&] { return CtrlRootVstGui::OnMouseRButtonDown(p, m); });
    }
    bool OnMouseRButtonUp(const SPoint& p, int m) override
    {
        return Note("RBU", p, m), Nested([&] { return CtrlRootVstGui::OnMouseRButtonUp(p, m); });
    }
    bool OnMouseMove(const SPoint& p, int m) override
    {
        return Note("Move", p, m), Nested([&] { return CtrlRootVstGui::OnMouseMove(p, m); });
    }
    bool OnMouseEntered(const SPoint& p, int m) override
    {
        return Note("Enter", p, m), Nested([&] { return CtrlRootVstGui::OnMouseEntered(p, m); });
    }
    bool OnMouseExited(const SPoint& p, int m) override
    {
        return Note("Exit", p, m), Nested([&] { return CtrlRootVstGui::OnMouseExited(p, m); });
    }
    bool OnMouseWheel(const SPoint& p, float delta, int m) override
    {
        // The sign picks the label, and a delta that is not exactly one step gains a mark: 3.0
        // would log Wheel+1(60,30)/0! and fail the comparison.
        if (m_depth == 0)
            calls.push_back(Call(delta > 0 ? "Wheel+1" : "Wheel-1", p, m) + (std::abs(delta) == 1.0f ? "" : "!"));
        return Nested([&] { return CtrlRootVstGui::OnMouseWheel(p, delta, m); });
    }
    bool OnKeyDown(int key, int m) override
    {
        if (m_depth == 0)
            calls.push_back("KeyDown " + std::to_string(key) + "/" + std::to_string(m));
        return Nested([&] { return CtrlRootVstGui::OnKeyDown(key, m); });
    }
    bool OnKeyUp(int key, int m) override
    {
        if (m_depth == 0)
            calls.push_back("KeyUp " + std::to_string(key) + "/" + std::to_string(m));
        return Nested([&] { return CtrlRootVstGui::OnKeyUp(key, m); });
    }
    bool OnModifiersChanged(int m) override
    {
        if (m_depth == 0)
            calls.push_back("Mods " + std::to_string(m));
        return Nested([&] { return CtrlRootVstGui::OnModifiersChanged(m); });
    }
    bool OnChar(unsigned int c) override
    {
        // No expected list holds a Char entry, so a character call from the translator would show
        // up as a mismatch.
        if (m_depth == 0)
            calls.push_back("Char " + std::to_string(c));
        return Nested([&] { return CtrlRootVstGui::OnChar(c); });
    }
    std::vector<std::string> Take()
    {
        // Swapping empties the log, so the next step compares just its own calls.
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    std::vector<std::string> calls;

private:
    // Only the translator's calls count, not those the root makes of itself.
    void Note(const char* kind, const SPoint& p, int m)
    {
        if (m_depth == 0)
            calls.push_back(Call(kind, p, m));
    }
    template <class F>
    bool Nested(F call)
    {
        // A counter rather than a flag, because the root's handling may enter several overrides,
        // one inside another. The count is back at 0 when the outermost returns, so entries logged
        // at 0 are the calls made from outside the root.
        ++m_depth;
        const bool handled = call();
        --m_depth;
        return handled;
    }
    int m_depth = 0;
};

XEvent Button(int type, unsigned int button, int x, int y, Time time, unsigned int state = 0)
{
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.window = FakeX11ViewServices::kView;
    event.xbutton.button = button;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.time = time;
    event.xbutton.state = state;
    return event;
}

XEvent Press(unsigned int button, int x, int y, Time time, unsigned int state = 0)
{
    return Button(ButtonPress, button, x, y, time, state);
}

XEvent Release(unsigned int button, int x, int y, Time time, unsigned int state = 0)
{
    return Button(ButtonRelease, button, x, y, time, state);
}

XEvent Motion(int x, int y, unsigned int state)
{
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.window = FakeX11ViewServices::kView;
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.state = state;
    return event;
}

XEvent Crossing(int type, int x, int y, int mode)
{
    XEvent event{};
    event.xcrossing.type = type;
    event.xcrossing.window = FakeX11ViewServices::kView;
    event.xcrossing.x = x;
    event.xcrossing.y = y;
    event.xcrossing.mode = mode;
    return event;
}

XEvent Key(int type, unsigned int keycode, unsigned int state)
{
    XEvent event{};
    event.xkey.type = type;
    event.xkey.window = FakeX11ViewServices::kView;
    event.xkey.keycode = keycode;
    event.xkey.state = state;
    // A fixed time that the key test looks for in the event sent on to the parent.
    event.xkey.time = 77;
    return event;
}

class X11InputTranslatorTest : public CtrlSuite
{
protected:
    void SetUp() override
    {
        root = Make<RecordingRoot>();
        translator = std::make_unique<VCtrl::X11InputTranslator>(services, root.Get());
    }
    void TearDown() override
    {
        // The translator goes first, since it was given a bare pointer to the root. The root's
        // reference is dropped before the suite's own clean-up.
        translator.reset();
        root = VObjectRef<RecordingRoot>();
        CtrlSuite::TearDown();
    }

    // Declared before the translator, so it outlives the object that works on it.
    FakeX11ViewServices services;
    VObjectRef<RecordingRoot> root;
    std::unique_ptr<VCtrl::X11InputTranslator> translator;
};

struct MouseStep
{
    const char* what;
    XEvent event;
    // The complete list expected; empty means that the event must produce no call at all.
    std::vector<std::string> calls;
    bool takesFocus;
};

TEST_F(X11InputTranslatorTest, PointerEventsBecomeTheRootsMouseCalls)
{
    // Lock, Mod2 and Mod5 are in the mask to show that they add no bit: the expected 15 is 1 + 2 +
    // 4 + 8.
    const unsigned int all = ShiftMask | ControlMask | Mod1Mask | Mod4Mask | LockMask | Mod2Mask | Mod5Mask;
    // The rows pin the double-click limits. From 1000 to 1400 is 400 ms, with an offset of (2,5):
    // a double. From 1500 to 1901 is 401 ms, and from x 12 to 18 is 6 pixels: both plain. The
    // press at 1500 comes 100 ms after a double and still counts as a first click. The release at
    // 3050 carries no Control yet stays a right release, so the choice made at the press has to be
    // remembered.
    const MouseStep steps[] = {
        {"first click", Press(1, 10, 10, 1000), {"LBD(10,10)/0"}, true},
        {"its release", Release(1, 10, 10, 1050), {"LBU(10,10)/0"}, false},
        {"second press near and soon", Press(1, 12, 15, 1400), {"LDC(12,15)/0"}, true},
        {"its release", Release(1, 12, 15, 1450), {"LBU(12,15)/0"}, false},
        {"third quick press is plain", Press(1, 12, 15, 1500), {"LBD(12,15)/0"}, true},
        {"its release", Release(1, 12, 15, 1550), {"LBU(12,15)/0"}, false},
        {"too late for a double", Press(1, 12, 15, 1901), {"LBD(12,15)/0"}, true},
        {"its release", Release(1, 12, 15, 1950), {"LBU(12,15)/0"}, false},
        {"too far for a double", Press(1, 18, 15, 2000), {"LBD(18,15)/0"}, true},
        {"its release", Release(1, 18, 15, 2010), {"LBU(18,15)/0"}, false},
        {"Control-click is a right press", Press(1, 40, 40, 3000, ControlMask), {"RBD(40,40)/2"}, true},
        {"Control let go first: still a right release", Release(1, 40, 40, 3050), {"RBU(40,40)/0"}, false},
        {"a right click does not begin a double", Press(1, 40, 40, 3100), {"LBD(40,40)/0"}, true},
        {"its release", Release(1, 40, 40, 3150), {"LBU(40,40)/0"}, false},
        {"button 3", Press(3, 50, 20, 4000), {"RBD(50,20)/0"}, true},
        {"button 3 release", Release(3, 50, 20, 4010), {"RBU(50,20)/0"}, false},
        {"button 2", Press(2, 50, 20, 4100), {}, true},
        {"button 2 release", Release(2, 50, 20, 4110), {}, false},
        {"wheel up", Press(4, 60, 30, 5000, ShiftMask), {"Wheel+1(60,30)/1"}, false},
        {"wheel up release", Release(4, 60, 30, 5000), {}, false},
        {"wheel down", Press(5, 60, 30, 5010), {"Wheel-1(60,30)/0"}, false},
        {"wheel down release", Release(5, 60, 30, 5010), {}, false},
        {"wheel left", Press(6, 60, 30, 5020), {"Wheel+1(60,30)/0"}, false},
        {"wheel right", Press(7, 60, 30, 5030), {"Wheel-1(60,30)/0"}, false},
        {"wheel right release", Release(7, 60, 30, 5030), {}, false},
        {"move", Motion(70, 80, 0), {"Move(70,80)/0"}, false},
        {"drag with button 1 held", Motion(300, -20, Button1Mask | ControlMask), {"Move(300,-20)/2"}, false},
        {"enter", Crossing(EnterNotify, 0, 5, NotifyNormal), {"Enter(0,5)/0"}, false},
        {"leave", Crossing(LeaveNotify, 199, 5, NotifyNormal), {"Exit(199,5)/0"}, false},
        {"grab crossing", Crossing(LeaveNotify, 199, 5, NotifyGrab), {}, false},
        {"ungrab crossing", Crossing(EnterNotify, 199, 5, NotifyUngrab), {}, false},
        {"every modifier", Press(3, 1, 2, 6000, all), {"RBD(1,2)/15"}, true},
        {"every modifier release", Release(3, 1, 2, 6010, all), {"RBU(1,2)/15"}, false},
    };
    for (const MouseStep& step : steps) {
        const int focusBefore = services.focusTaken;
        // Events that produce no call, such as button 2 and the grab crossings, must still be
        // reported as handled.
        EXPECT_TRUE(translator->HandleEvent(step.event)) << step.what;
        EXPECT_EQ(step.calls, root->Take()) << step.what;
        // Presses of buttons 1 to 3 take the focus once; wheel buttons, releases, moves and
        // crossings leave it alone.
        EXPECT_EQ(step.takesFocus ? focusBefore + 1 : focusBefore, services.focusTaken) << step.what;
    }
    // Pointer events (all but the leaves) tell the pointer which view has it.
    EXPECT_EQ(static_cast<int>(std::size(steps)) - 3, services.pointerNotes);
    EXPECT_TRUE(services.sent.empty());
}

TEST_F(X11InputTranslatorTest, WithoutTheRemapFlagControlClickStaysLeft)
{
    // The remap is on by default, as the Control-click rows above show. With it off the press
    // stays left, and the Control bit, 2, still goes with it.
    root->SetRemapCtrlLeftClickToRightClick(false);
    translator->HandleEvent(Press(1, 5, 5, 100, ControlMask));
    translator->HandleEvent(Release(1, 5, 5, 120, ControlMask));
    EXPECT_EQ((std::vector<std::string>{"LBD(5,5)/2", "LBU(5,5)/2"}), root->Take());
}

TEST_F(X11InputTranslatorTest, TheServerClockWrappingStillGivesADoubleClick)
{
    // In 32 bits the second press comes 0x40 - 0xFFFFFF00 = 0x140, or 320 ms, after the first,
    // inside the 400 ms limit. Time is an unsigned long, 64 bits wide on 64-bit Linux, where a
    // plain subtraction would give a huge gap and lose the double click.
    translator->HandleEvent(Press(1, 5, 5, 0xFFFFFF00));
    translator->HandleEvent(Release(1, 5, 5, 0xFFFFFF10));
    translator->HandleEvent(Press(1, 5, 5, 0x40));
    EXPECT_EQ((std::vector<std::string>{"LBD(5,5)/0", "LBU(5,5)/0", "LDC(5,5)/0"}), root->Take());
}

TEST_F(X11InputTranslatorTest, OtherEventsAndAMissingRootAreLeftAlone)
{
    XEvent expose{};
    expose.type = Expose;
    EXPECT_FALSE(translator->HandleEvent(expose));
    translator->SetRoot(nullptr);
    // The fake knows this key, so the empty logs below come from the missing root and not from a
    // failed lookup. The press and the key still count as handled, but nothing is forwarded and
    // the focus is not taken.
    services.keys[38] = {XK_a, "a"};
    EXPECT_TRUE(translator->HandleEvent(Press(1, 5, 5, 100)));
    EXPECT_TRUE(translator->HandleEvent(Key(KeyPress, 38, 0)));
    EXPECT_TRUE(root->Take().empty());
    EXPECT_TRUE(services.sent.empty());
    EXPECT_EQ(0, services.focusTaken);
}

TEST_F(X11InputTranslatorTest, ModifiersAreReadLiveFromThePointerState)
{
    // Shift 1 and Super 8 make 9; the held button and the locks add nothing. Control 2 and Alt 4
    // then make 6. No event has been sent, so the answer has to come from the services.
    services.pointerState = ShiftMask | Mod4Mask | Button1Mask | Mod2Mask | LockMask;
    EXPECT_EQ(9, translator->GetModifiers());
    services.pointerState = ControlMask | Mod1Mask;
    EXPECT_EQ(6, translator->GetModifiers());
}

struct KeyCase
{
    KeySym keysym;
    const char* text;
    // The code KeyCodeFor must return, -1 where the key has none.
    int code;
};

TEST(X11KeyCodes, KeysymsAndCharactersGiveWindowsKeyCodes)
{
    // XK_Cyrillic_ef shows what the text adds: -1 without it, 68 with its UTF-8 bytes. Those
    // decode to U+0444, whose low seven bits are 0x44, 'D', or 68. The accented e is 0xE9, low
    // seven bits 0x69, 'i', whose capital is 73. With NoSymbol, two characters, malformed UTF-8
    // and empty text all give -1.
    const KeyCase cases[] = {
        {XK_BackSpace, "\b", 8}, {XK_Clear, "", 8}, {XK_Tab, "\t", 9}, {XK_ISO_Left_Tab, "", 9},
        {XK_Return, "\r", 13}, {XK_Escape, "\x1b", 27}, {XK_space, " ", 32}, {XK_Prior, "", 33},
        {XK_Next, "", 34}, {XK_End, "", 35}, {XK_Home, "", 36}, {XK_Left, "", 37}, {XK_Up, "", 38},
        {XK_Right, "", 39}, {XK_Down, "", 40}, {XK_Delete, "\x7f", 46}, {XK_F1, "", 112}, {XK_F5, "", 116},
        {XK_F12, "", 123}, {XK_F13, "", -1}, {XK_F24, "", -1}, {XK_Insert, "", -1}, {XK_Pause, "", -1},
        {XK_Print, "", -1}, {XK_Select, "", -1}, {XK_Help, "", -1},
        // The keypad by position, NumLock on or off.
        {XK_KP_0, "0", 96}, {XK_KP_Insert, "", 96}, {XK_KP_1, "1", 97}, {XK_KP_End, "", 97},
        {XK_KP_5, "5", 101}, {XK_KP_Begin, "", 101}, {XK_KP_9, "9", 105}, {XK_KP_Prior, "", 105},
        {XK_KP_Decimal, ".", 190}, {XK_KP_Delete, "", 190}, {XK_KP_Add, "+", 107}, {XK_KP_Subtract, "-", 109},
        {XK_KP_Divide, "/", 191}, {XK_KP_Enter, "\r", 13}, {XK_KP_Multiply, "*", -1},
        // Everything else by its character.
        {XK_a, "a", 65}, {XK_A, "A", 65}, {XK_1, "1", 49}, {XK_comma, ",", 44}, {XK_eacute, "\xe9", 73},
        {0x1000444, "", 68}, {XK_Cyrillic_ef, "", -1}, {XK_dead_acute, "", -1}, {XK_a, "", 65},
        {NoSymbol, "-", 45}, {XK_Cyrillic_ef, "\xd1\x84", 68}, {NoSymbol, "ab", -1}, {NoSymbol, "\xd1\xd1", -1},
        {NoSymbol, "", -1},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(c.code, VCtrl::X11InputTranslator::KeyCodeFor(c.keysym, c.text, static_cast<int>(strlen(c.text))))
            << std::hex << c.keysym;
}

// A text field's editing keys come from the keys that are those keys: no
// printable character, whatever code the root view gives it, edits.
TEST(X11KeyCodes, OnlyEditingKeysEditATextField)
{
    using VCtrl::X11InputTranslator;
    // In this range a keysym equals its ASCII code, and some of these equal the codes of editing
    // keys: the period is 46 like Delete, and the characters 37 to 40 match the arrows. So the
    // answer has to rest on the keysym, not on the key code.
    for (KeySym printable = 0x20; printable <= 0x7E; ++printable)
        EXPECT_EQ(-1, X11InputTranslator::EditingKeyFor(printable)) << static_cast<char>(printable);
    // Keypad keys that type a character do not edit: XK_KP_4 gives -1, while XK_KP_Left, the same
    // key without NumLock, gives 37 in the table below.
    for (KeySym other : {static_cast<KeySym>(XK_eacute), static_cast<KeySym>(XK_ssharp),
                         static_cast<KeySym>(XK_EuroSign), static_cast<KeySym>(0x1006F22),
                         static_cast<KeySym>(XK_KP_Decimal), static_cast<KeySym>(XK_KP_4),
                         static_cast<KeySym>(XK_KP_Separator), static_cast<KeySym>(NoSymbol)})
        EXPECT_EQ(-1, X11InputTranslator::EditingKeyFor(other)) << std::hex << other;
    // For the keypad these codes differ from those of KeyCodeFor: XK_KP_Delete is 46 here and 190
    // there, XK_KP_End 35 here and 97 there. Here the key's function counts, there its position.
    const struct
    {
        KeySym keysym;
        int code;
    } keys[] = {
        {XK_BackSpace, 8}, {XK_Delete, 46}, {XK_KP_Delete, 46}, {XK_Left, 37}, {XK_KP_Left, 37},
        {XK_Right, 39},    {XK_KP_Right, 39}, {XK_Home, 36},  {XK_KP_Home, 36}, {XK_End, 35},
        {XK_KP_End, 35},   {XK_Return, 13}, {XK_KP_Enter, 13}, {XK_Escape, 27}, {XK_Tab, 9},
        {XK_ISO_Left_Tab, 9}, {XK_Up, 38},  {XK_KP_Down, 40},
    };
    for (const auto& k : keys)
        EXPECT_EQ(k.code, X11InputTranslator::EditingKeyFor(k.keysym)) << std::hex << k.keysym;

    // Either argument can supply the letter: Cyrillic es together with XK_c gives 'C'. The result
    // is upper case, and -1 when neither is a Latin letter.
    EXPECT_EQ('A', X11InputTranslator::ShortcutLetterFor(XK_a, XK_a));
    EXPECT_EQ('Z', X11InputTranslator::ShortcutLetterFor(XK_Z, XK_z));
    EXPECT_EQ('C', X11InputTranslator::ShortcutLetterFor(XK_Cyrillic_es, XK_c)) << "a Cyrillic layout's C key";
    EXPECT_EQ(-1, X11InputTranslator::ShortcutLetterFor(XK_period, XK_period));
    EXPECT_EQ(-1, X11InputTranslator::ShortcutLetterFor(XK_Cyrillic_es, XK_Cyrillic_es));
}

struct KeyStep
{
    const char* what;
    int type;
    unsigned int keycode;
    // The mask as X reports it, from before the event, so a modifier's own press is not in it yet
    // and its release still is.
    unsigned int state;
    std::vector<std::string> calls;
};

TEST_F(X11InputTranslatorTest, KeyEventsReachTheRootAndTravelOnToTheParent)
{
    // Keycode 200 is left out on purpose: the fake then answers NoSymbol and no text, and the root
    // must still get a key call, with code -1.
    services.keys = {{38, {XK_a, "a"}},       {50, {XK_Shift_L, ""}}, {105, {XK_Control_R, ""}},
                     {64, {XK_Alt_L, ""}},    {133, {XK_Super_L, ""}}, {66, {XK_Caps_Lock, ""}},
                     {87, {XK_KP_End, ""}},   {96, {XK_F12, ""}}};
    // A modifier key gives a Mods call in place of a key call, with its own change worked in:
    // Shift pressed at state 0 gives 1, and Control released at state 3 (Shift and Control) gives
    // 1. With Control, Alt and Super held, a keeps its code 65 and the bits are 2 + 4 + 8 = 14.
    const KeyStep steps[] = {
        {"a", KeyPress, 38, 0, {"KeyDown 65/0"}},
        {"a repeated (detectable auto-repeat)", KeyPress, 38, 0, {"KeyDown 65/0"}},
        {"a up", KeyRelease, 38, 0, {"KeyUp 65/0"}},
        {"Control+a is still A", KeyPress, 38, ControlMask | Mod1Mask | Mod4Mask, {"KeyDown 65/14"}},
        {"Shift down", KeyPress, 50, 0, {"Mods 1"}},
        {"Control down with Shift", KeyPress, 105, ShiftMask, {"Mods 3"}},
        {"Control up", KeyRelease, 105, ShiftMask | ControlMask, {"Mods 1"}},
        {"Shift up", KeyRelease, 50, ShiftMask, {"Mods 0"}},
        {"Alt down", KeyPress, 64, 0, {"Mods 4"}},
        {"Super down", KeyPress, 133, 0, {"Mods 8"}},
        {"Caps Lock changes no bit", KeyPress, 66, ShiftMask, {"Mods 1"}},
        {"keypad 1 without NumLock", KeyPress, 87, 0, {"KeyDown 97/0"}},
        {"F12", KeyPress, 96, 0, {"KeyDown 123/0"}},
        {"unknown key", KeyPress, 200, 0, {"KeyDown -1/0"}},
    };
    for (const KeyStep& step : steps) {
        // Cleared for each step, so the size checks below mean one lookup and one forwarded event
        // for this very key.
        services.sent.clear();
        services.lookedUpStates.clear();
        const XEvent event = Key(step.type, step.keycode, step.state);
        EXPECT_TRUE(translator->HandleEvent(event)) << step.what;
        EXPECT_EQ(step.calls, root->Take()) << step.what;
        // Characters are looked up without Control, Alt and Super.
        ASSERT_EQ(1u, services.lookedUpStates.size()) << step.what;
        // Shift stays in the expected state because it chooses the character, while Control would
        // turn a into the control character 0x01.
        EXPECT_EQ(step.state & ~static_cast<unsigned int>(ControlMask | Mod1Mask | Mod4Mask),
                  services.lookedUpStates[0])
            << step.what;
        // The host gets the event as it came, addressed to its window.
        ASSERT_EQ(1u, services.sent.size()) << step.what;
        const SentEvent& sent = services.sent[0];
        EXPECT_EQ(FakeX11ViewServices::kParent, sent.destination) << step.what;
        EXPECT_EQ(step.type == KeyPress ? KeyPressMask : KeyReleaseMask, sent.mask) << step.what;
        // The window is the one field expected to change; type, keycode, state and time must come
        // through as they were.
        EXPECT_EQ(step.type, sent.event.xkey.type) << step.what;
        EXPECT_EQ(FakeX11ViewServices::kParent, sent.event.xkey.window) << step.what;
        EXPECT_EQ(step.keycode, sent.event.xkey.keycode) << step.what;
        EXPECT_EQ(step.state, sent.event.xkey.state) << step.what;
        EXPECT_EQ(77u, sent.event.xkey.time) << step.what;
    }
    EXPECT_EQ(0, services.focusTaken);
}

} // namespace X11InputTranslatorTests_
} // namespace x11viewtest
