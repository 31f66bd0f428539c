// The text-box gallery under Xvfb: skinview's shot of it, and a text box
// edited for real: a click through XTEST opens the edit field over it, typed
// keys reach the field, Return commits and the box's listener hears
// value-changed with the typed text; Escape, keypad Enter and a click
// elsewhere end an edit; copy and paste go through the X CLIPBOARD, and a
// password field keeps out of it. Every printable character reaches the
// field as typed (punctuation is no editing key), with Latin-1 and other
// characters on keys mapped for the test and one composed through the input
// method; a value box takes a decimal point in any locale. The mouse places
// the caret, drags, double and triple clicks select, Shift+click extends,
// the selection is served as PRIMARY and the middle button pastes PRIMARY.
// Skipped without DISPLAY.
//
// With GALLERY_SHOTS set to a folder, the shots are kept there.

#include "GalleryShot.h"
#include "SelectionClients.h"
#include "SkinView.h"

#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlValueBox.h"

#include "application/VXClipboard.h"

#include "DecimalCommaLocale.h"
#include "XTestKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>


namespace {

using namespace VCtrl;

using gallery::Discard;
using gallery::HaveDisplay;
using gallery::ShotPath;

TEST(TextBoxGallery, SkinviewShotShowsTheBoxes)
{
    if (!HaveDisplay())
        GTEST_SKIP() << "no DISPLAY";
    const std::string shot = ShotPath("textbox-gallery-skinview.png");
    const std::string command = std::string(SKINVIEW_PROGRAM) + " " + TEXTBOX_GALLERY + " --passes 3 --shot " + shot;
    ASSERT_EQ(0, std::system(command.c_str()));
    const gallery::Picture picture(shot);
    EXPECT_GT(picture.ColourCount(), 8u) << "boxes, frames and text";
    EXPECT_EQ(320, picture.Width());
    EXPECT_EQ(200, picture.Height());
    Discard(shot);
}

struct Recorder : ICtrlListener
{
    void ControlEvent(CtrlEvent* event) override
    {
        // Crossing and focus events come from the root: only the edit's count.
        if (event->EventID() == CtrlEvent::kCtrlValCh || event->EventID() == CtrlEvent::kLostFocus ||
            event->EventID() == CtrlEvent::kTabEndedEdit)
            ids.push_back(event->EventID());
        if (event->EventID() == CtrlEvent::kCtrlValCh && event->GetSource() != nullptr)
            texts.push_back(event->GetSource()->GetText().Buffer());
    }
    std::vector<int32_t> ids;
    std::vector<std::string> texts;
};

class TextBoxTyping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveDisplay())
            GTEST_SKIP() << "no DISPLAY";
        for (int attempt = 0; attempt < 20 && m_input == nullptr; ++attempt) {
            m_input = XOpenDisplay(nullptr);
            if (m_input == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_NE(nullptr, m_input);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_input, &eventBase, &errorBase, &major, &minor))
            GTEST_SKIP() << "the server has no XTEST";
        m_keyboard = std::make_unique<brontel::test::XTestKeyboard>(m_input);
        std::string error;
        ASSERT_TRUE(m_viewer.OpenPainted(TEXTBOX_GALLERY, error)) << error;
    }
    void TearDown() override
    {
        m_viewer.Close();
        if (m_input != nullptr) {
            // Keys mapped for a test go back to having no symbol.
            m_keyboard.reset();
            XCloseDisplay(m_input);
        }
    }

    bool RunUntil(const std::function<bool()>& condition) { return m_viewer.RunUntil(condition); }
    void RunPasses(int passes) { m_viewer.RunPasses(passes); }
    template <class T>
    T* Find(const char* name)
    {
        return static_cast<T*>(m_viewer.Root()->GetChildWithNameAndClass(name, T::TheClass(), true));
    }
    void Key(KeySym keysym, bool control = false, bool shift = false)
    {
        const KeyCode code = XKeysymToKeycode(m_input, keysym);
        ASSERT_NE(0, code);
        PressKeycode(code, control, shift);
    }
    // One character typed with real key events (XTestKeyboard finds or maps
    // its key).
    void TypeKeysym(KeySym keysym)
    {
        bool shift = false;
        bool mapped = false;
        const KeyCode code = m_keyboard->CodeFor(keysym, shift, mapped);
        ASSERT_NE(0, code) << std::hex << keysym;
        // The viewer's connection hears of a new mapping before the key.
        if (mapped)
            m_viewer.Turn(10);
        PressKeycode(code, false, shift);
    }
    void PressKeycode(KeyCode code, bool control, bool shift)
    {
        // Faked input must not overtake what the viewer asked of the server
        // (a field destroyed, the focus moved).
        m_viewer.Sync();
        m_keyboard->Press(code, control, shift);
        m_viewer.Turn(10);
    }
    void Type(const std::string& ascii)
    {
        for (char c : ascii)
            TypeKeysym(static_cast<unsigned char>(c));
    }
    // The value box edits on a double click.
    bool OpenValueField(CtrlValueBox* value)
    {
        const SRect& r = value->GetRect();
        for (int i = 0; i < 2; ++i) {
            Press(r.m_origin.m_x + 10, r.m_origin.m_y + 10, 1, true);
            Press(r.m_origin.m_x + 10, r.m_origin.m_y + 10, 1, false);
        }
        const bool open = RunUntil([&] { return value->IsEditing(); });
        RunPasses(1);
        return open;
    }
    // Types "X" over the caret or selection and commits: the box's text
    // then shows where they were.
    std::string TypeXAndCommit(CtrlTextBox* box)
    {
        TypeKeysym(XK_X);
        Key(XK_Return);
        // Until the field's own window is gone too: a click made while it
        // still stands over the box would land on it.
        if (!RunUntil([&] {
                return !box->IsEditing() &&
                       (CtrlTextBox::ms_pPopupEditBox == nullptr || CtrlTextBox::ms_pPopupEditBox->GetField() == nullptr);
            }))
            return "(still editing)";
        RunPasses(1);
        return box->GetText().Buffer();
    }
    // The window's origin on the screen.
    void Origin(int& x, int& y)
    {
        Window child = None;
        XTranslateCoordinates(m_input, m_viewer.TopWindow(), DefaultRootWindow(m_input), 0, 0, &x, &y, &child);
    }
    // Button presses and releases at a point of the window, with keys held.
    void Press(int x, int y, unsigned button, bool down, KeySym held = NoSymbol)
    {
        int originX = 0;
        int originY = 0;
        Origin(originX, originY);
        m_viewer.Sync();
        const KeyCode heldCode = held != NoSymbol ? XKeysymToKeycode(m_input, held) : 0;
        if (heldCode != 0)
            XTestFakeKeyEvent(m_input, heldCode, True, CurrentTime);
        XTestFakeMotionEvent(m_input, DefaultScreen(m_input), originX + x, originY + y, CurrentTime);
        XTestFakeButtonEvent(m_input, button, down, CurrentTime);
        if (heldCode != 0)
            XTestFakeKeyEvent(m_input, heldCode, False, CurrentTime);
        XSync(m_input, False);
        m_viewer.Turn(10);
    }
    void MoveTo(int x, int y)
    {
        int originX = 0;
        int originY = 0;
        Origin(originX, originY);
        m_viewer.Sync();
        XTestFakeMotionEvent(m_input, DefaultScreen(m_input), originX + x, originY + y, CurrentTime);
        XSync(m_input, False);
        m_viewer.Turn(10);
    }
    // A click at a point of the window.
    void Click(int x, int y)
    {
        int originX = 0;
        int originY = 0;
        Window child = None;
        XTranslateCoordinates(m_input, m_viewer.TopWindow(), DefaultRootWindow(m_input), 0, 0, &originX, &originY,
                              &child);
        m_viewer.Sync();
        XTestFakeMotionEvent(m_input, DefaultScreen(m_input), originX + x, originY + y, CurrentTime);
        XTestFakeButtonEvent(m_input, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_input, 1, False, CurrentTime);
        XSync(m_input, False);
        m_viewer.Turn(10);
    }
    // Clicks the box and waits for its field.
    bool OpenField(CtrlTextBox* box)
    {
        const SRect& r = box->GetRect();
        Click(r.m_origin.m_x + 30, r.m_origin.m_y + r.m_size.m_height / 2);
        const bool open = RunUntil([&] {
            return box->IsEditing() && CtrlTextBox::ms_pPopupEditBox != nullptr &&
                   CtrlTextBox::ms_pPopupEditBox->GetField() != nullptr;
        });
        RunPasses(1);
        return open;
    }

    Display* m_input = nullptr;
    skinview::SkinViewer m_viewer;
    std::unique_ptr<brontel::test::XTestKeyboard> m_keyboard;
};



TEST_F(TextBoxTyping, TypedTextIsCommittedWithReturn)
{
    CtrlTextBox* text = Find<CtrlTextBox>("text");
    CtrlSearchTextBox* search = Find<CtrlSearchTextBox>("search");
    CtrlTextBox* password = Find<CtrlTextBox>("password");
    CtrlValueBox* value = Find<CtrlValueBox>("value");
    CtrlTextBox* tiled = Find<CtrlTextBox>("tiled");
    ASSERT_TRUE(text != nullptr && search != nullptr && password != nullptr && value != nullptr && tiled != nullptr);
    text->SetText("old text");
    search->SetText("kick");
    password->SetIsPassword(true);
    password->SetText("secret");
    value->SetMinMax(0, 10);
    value->SetValue(2.5);
    tiled->SetText("tiled frame");
    Recorder recorder;
    text->SetListener(&recorder);
    // The viewer's timer passes do not hand the root's invalid rectangles
    // to the window by themselves (only input does): hand them over here.
    m_viewer.Root()->ExtIdle();
    RunPasses(2);
    const std::string gallery = ShotPath("textbox-gallery.png");
    std::string error;
    ASSERT_TRUE(m_viewer.Shot(gallery, error)) << error;
    Discard(gallery);

    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(m_input, m_viewer.TopWindow(), DefaultRootWindow(m_input), 0, 0, &x, &y, &child);
    m_viewer.Sync();
    XTestFakeMotionEvent(m_input, DefaultScreen(m_input), x + 20 + 30, y + 16 + 12, CurrentTime);
    XTestFakeButtonEvent(m_input, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_input, 1, False, CurrentTime);
    XSync(m_input, False);
    ASSERT_TRUE(RunUntil([&] { return text->IsEditing(); })) << "a single click opens the field";
    ASSERT_NE(nullptr, CtrlTextBox::ms_pPopupEditBox->GetField());
    RunPasses(1);
    // Everything is selected when the field opens: typing replaces it.
    for (KeySym k : {XK_s, XK_n, XK_a, XK_r, XK_e})
        Key(k);
    RunPasses(2);
    const std::string editing = ShotPath("textbox-gallery-editing.png");
    ASSERT_TRUE(m_viewer.Shot(editing, error)) << error;
    Discard(editing);
    EXPECT_TRUE(recorder.ids.empty()) << "nothing is sent while typing";
    Key(XK_Return);
    EXPECT_TRUE(RunUntil([&] { return !recorder.ids.empty(); }));
    EXPECT_EQ(std::vector<int32_t>{CtrlEvent::kCtrlValCh}, recorder.ids);
    EXPECT_EQ(std::vector<std::string>{"snare"}, recorder.texts);
    EXPECT_STREQ("snare", text->GetText().Buffer());
    EXPECT_FALSE(text->IsEditing());
    EXPECT_EQ(nullptr, CtrlTextBox::ms_pPopupEditBox->GetField());
    text->SetListener(nullptr);
}

TEST_F(TextBoxTyping, EscapeKeypadEnterAndAClickElsewhereEndTheEdit)
{
    CtrlTextBox* text = Find<CtrlTextBox>("text");
    ASSERT_NE(nullptr, text);
    Recorder recorder;
    text->SetListener(&recorder);
    const struct
    {
        const char* name;
        std::function<void()> end;
        int32_t event;
        const char* text;
    } cases[] = {
        {"Escape", [this] { Key(XK_Escape); }, CtrlEvent::kLostFocus, "kept"},
        {"keypad Enter", [this] { Key(XK_KP_Enter); }, CtrlEvent::kCtrlValCh, "hat"},
        {"a click elsewhere", [this] { Click(300, 190); }, CtrlEvent::kCtrlValCh, "hat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text->SetText("kept");
        recorder.ids.clear();
        ASSERT_TRUE(OpenField(text));
        for (KeySym k : {XK_h, XK_a, XK_t})
            Key(k);
        c.end();
        EXPECT_TRUE(RunUntil([&] { return !recorder.ids.empty(); }));
        EXPECT_EQ(std::vector<int32_t>{c.event}, recorder.ids);
        EXPECT_STREQ(c.text, text->GetText().Buffer());
        EXPECT_FALSE(text->IsEditing());
        EXPECT_EQ(nullptr, CtrlTextBox::ms_pPopupEditBox->GetField());
    }
    text->SetListener(nullptr);
}

TEST_F(TextBoxTyping, CopyAndPasteGoThroughTheClipboardButAPasswordStaysOut)
{
    CtrlTextBox* text = Find<CtrlTextBox>("text");
    CtrlTextBox* password = Find<CtrlTextBox>("password");
    ASSERT_TRUE(text != nullptr && password != nullptr);
    text->SetText("copied words");
    password->SetIsPassword(true);
    password->SetText("secret");

    ASSERT_TRUE(OpenField(text));
    Key(XK_c, true);
    Key(XK_Return);
    // The library's connection is used under the UI lock, as the stage does.
    const auto readClipboard = [] {
        CUILockScope lock;
        std::string text;
        return VApplication::VXClipboard::GetText(text) ? text : std::string("(none)");
    };
    EXPECT_EQ("copied words", readClipboard());

    ASSERT_TRUE(OpenField(password));
    Key(XK_a, true);
    Key(XK_c, true);
    Key(XK_x, true);
    EXPECT_EQ("copied words", readClipboard()) << "a password never reaches the clipboard";
    Key(XK_v, true);
    Key(XK_Return);
    RunUntil([&] { return !password->IsEditing(); });
    EXPECT_STREQ("copied words", password->GetText().Buffer()) << "pasting into a password field works";
}

// Every printable ASCII character, and characters of other layouts, typed
// with real key events: none of them is taken for an editing key ('.' is
// not Delete, '%' not Left), and the field holds exactly what was typed.
TEST_F(TextBoxTyping, EveryPrintableCharacterIsTypedAsItIs)
{
    CtrlTextBox* text = Find<CtrlTextBox>("text");
    CtrlTextBox* search = Find<CtrlSearchTextBox>("search");
    ASSERT_TRUE(text != nullptr && search != nullptr);
    Recorder recorder;
    text->SetListener(&recorder);
    search->SetListener(&recorder);
    std::string ascii;
    for (char c = 0x20; c <= 0x7E; ++c)
        ascii += c;
    const struct
    {
        const char* name;
        CtrlTextBox* box;
        std::vector<KeySym> keys;
        std::string expected;
    } cases[] = {
        {"a name with punctuation", text, {}, "kick 1.5's"},
        {"a search with punctuation", search, {}, "#1 $5 50% 'hat'."},
        {"every printable ASCII character", text, {}, ascii},
        {"characters of other layouts", text, {XK_eacute, XK_ssharp, XK_EuroSign, XK_Cyrillic_ef, 0x1006F22},
         "\xc3\xa9\xc3\x9f\xe2\x82\xac\xd1\x84\xe6\xbc\xa2"},
        {"an accent composed through the input method", text, {XK_dead_acute, XK_e}, "\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.box->SetText("old");
        recorder.ids.clear();
        ASSERT_TRUE(OpenField(c.box));
        if (c.keys.empty())
            Type(c.expected);
        for (KeySym k : c.keys)
            TypeKeysym(k);
        // The last keys may still be on their way to the viewer.
        VString typed;
        RunUntil([&] {
            IPopupEditField* field = CtrlTextBox::ms_pPopupEditBox->GetField();
            return field != nullptr && field->GetText(typed) && c.expected == typed.Buffer();
        });
        EXPECT_EQ(c.expected, typed.Buffer()) << "the field, before Return";
        Key(XK_Return);
        EXPECT_TRUE(RunUntil([&] { return !recorder.ids.empty(); }));
        EXPECT_EQ(c.expected, c.box->GetText().Buffer());
    }
    text->SetListener(nullptr);
    search->SetListener(nullptr);
}

// Word and line keys with real key events, then a typed X shows where the
// caret and selection were: Control moves and deletes by words, Home and
// End (and their keypad forms) go to the line's ends, Shift extends.
TEST_F(TextBoxTyping, WordAndLineKeysFollowLinuxConventions)
{
    CtrlTextBox* text = Find<CtrlTextBox>("text");
    ASSERT_NE(nullptr, text);
    struct Press
    {
        KeySym key;
        bool control;
        bool shift;
    };
    const struct
    {
        const char* name;
        std::vector<Press> keys;
        const char* result;
    } cases[] = {
        {"ctrl+backspace deletes a word", {{XK_End, false, false}, {XK_BackSpace, true, false}}, "kick drum X"},
        {"ctrl+right and ctrl+delete",
         {{XK_Home, false, false}, {XK_Right, true, false}, {XK_Delete, true, false}},
         "kickX snare"},
        {"ctrl+left twice", {{XK_End, false, false}, {XK_Left, true, false}, {XK_Left, true, false}},
         "kick Xdrum snare"},
        {"shift+ctrl+left selects a word", {{XK_End, false, false}, {XK_Left, true, true}}, "kick drum X"},
        {"shift+ctrl+right extends by words",
         {{XK_Home, false, false}, {XK_Right, true, true}, {XK_Right, true, true}},
         "X snare"},
        {"shift+home selects to the start", {{XK_End, false, false}, {XK_Left, false, false}, {XK_Home, false, true}},
         "Xe"},
        {"ctrl+a selects all", {{XK_Home, false, false}, {XK_a, true, false}}, "X"},
        {"keypad home and delete", {{XK_KP_Home, false, false}, {XK_KP_Delete, false, false}}, "Xick drum snare"},
        {"keypad end and left", {{XK_KP_End, false, false}, {XK_KP_Left, false, false}}, "kick drum snarXe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text->SetText("kick drum snare");
        ASSERT_TRUE(OpenField(text));
        for (const Press& p : c.keys)
            Key(p.key, p.control, p.shift);
        EXPECT_EQ(c.result, TypeXAndCommit(text));
    }
}

// Where the boundaries of a text lie in a box's edit field, measured with
// Pango and the field's own font, in window coordinates.
std::vector<int> BoundaryXs(CtrlTextBox* box, const std::string& text)
{
    const PopupEditFieldLook look = PopupEditFieldLook::For(box);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, look.font->GetPlatformFont());
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    // The field's text starts 2 pixels in, or is centred when the style
    // says so.
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    const int left = look.centred ? (static_cast<int>(box->GetRect().m_size.m_width) - width) / 2 : 2;
    std::vector<int> xs;
    for (size_t i = 0; i <= text.size(); ++i) {
        PangoRectangle position;
        pango_layout_index_to_pos(layout, static_cast<int>(i), &position);
        xs.push_back(static_cast<int>(box->AbsRect().m_origin.m_x) + left + PANGO_PIXELS(position.x));
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return xs;
}

// A value box of range 0 to 10 takes 1.25 typed with real keys as 1.25,
// in the C locale and in a decimal-comma one alike.
TEST_F(TextBoxTyping, AValueBoxTakesADecimalPointInAnyLocale)
{
    CtrlValueBox* value = Find<CtrlValueBox>("value");
    ASSERT_NE(nullptr, value);
    value->SetMinMax(0, 10);
    for (const bool comma : {false, true}) {
        brontel::test::DecimalCommaLocale locale;
        if (!comma)
            locale.Restore();
        else if (!locale.IsActive())
            GTEST_SKIP() << "no decimal-comma locale installed";
        SCOPED_TRACE(comma ? "decimal-comma locale" : "C locale");
        value->SetValue(7.0);
        ASSERT_TRUE(OpenValueField(value));
        Type("1.25");
        Key(XK_Return);
        ASSERT_TRUE(RunUntil([&] { return !value->IsEditing(); }));
        EXPECT_DOUBLE_EQ(1.25, value->DoubleValue());
        EXPECT_STREQ("1.250", value->GetText().Buffer());
    }
}

// The value box's field centres its text: a click at a measured boundary
// of "7.000" puts the caret there, and a digit typed there makes the value.
TEST_F(TextBoxTyping, AClickInACentredValueFieldPlacesTheCaret)
{
    CtrlValueBox* value = Find<CtrlValueBox>("value");
    ASSERT_NE(nullptr, value);
    value->SetMinMax(0, 100);
    const std::vector<int> xs = BoundaryXs(value, "7.000");
    const int y = static_cast<int>(value->AbsRect().m_origin.m_y) + 13;
    const struct
    {
        size_t boundary;
        double value;
    } cases[] = {{1, 75.0}, {2, 7.5}, {0, 57.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boundary);
        value->SetValue(7.0);
        ASSERT_TRUE(OpenValueField(value));
        Press(xs[c.boundary], y, 1, true);
        Press(xs[c.boundary], y, 1, false);
        RunPasses(1);
        if (c.boundary == 2) {
            const std::string shot = ShotPath("valuebox-click.png");
            std::string error;
            EXPECT_TRUE(m_viewer.Shot(shot, error)) << error;
            Discard(shot);
        }
        TypeKeysym(XK_5);
        Key(XK_Return);
        ASSERT_TRUE(RunUntil([&] { return !value->IsEditing(); }));
        EXPECT_DOUBLE_EQ(c.value, value->DoubleValue());
        // Clear of the next case's double click.
        Press(300, 190, 1, true);
        Press(300, 190, 1, false);
    }
}

// Clicks at measured character boundaries: the caret lands there, drags
// and double and triple clicks select, Shift+click extends; what is
// selected is then replaced by a typed "X", which shows where the caret
// and the selection were. Each case leaves a shot of the field.
TEST_F(TextBoxTyping, TheMousePlacesTheCaretAndSelects)
{
    CtrlTextBox* text = Find<CtrlTextBox>("text");
    ASSERT_NE(nullptr, text);
    const std::string start = "kick drum snare";
    const std::vector<int> xs = BoundaryXs(text, start);
    const int y = static_cast<int>(text->AbsRect().m_origin.m_y) + 12;
    // Clicks in a row at x, quick enough to count as a double or triple click.
    const auto clicks = [&](int x, int count, KeySym held = NoSymbol) {
        for (int i = 0; i < count; ++i) {
            Press(x, y, 1, true, held);
            Press(x, y, 1, false, held);
        }
    };
    const auto middleOf = [&](size_t a, size_t b) { return (xs[a] + xs[b]) / 2; };
    const struct
    {
        const char* name;
        const char* shot;
        std::function<void()> act;
        const char* result;  // after typing X
    } cases[] = {
        {"a click places the caret", "textbox-click.png", [&] { clicks(xs[4], 1); }, "kickX drum snare"},
        {"a click near a boundary takes the nearest", "textbox-click-near.png", [&] { clicks(xs[6] - 2, 1); },
         "kick dXrum snare"},
        {"a drag selects", "textbox-drag.png",
         [&] {
             Press(xs[5], y, 1, true);
             MoveTo(xs[7], y);
             MoveTo(xs[9], y);
             Press(xs[9], y, 1, false);
         },
         "kick X snare"},
        {"a double click selects a word", "textbox-double.png", [&] { clicks(middleOf(6, 7), 2); },
         "kick X snare"},
        {"a drag after a double click extends by words", "textbox-double-drag.png",
         [&] {
             clicks(middleOf(6, 7), 1);
             Press(middleOf(6, 7), y, 1, true);
             MoveTo(middleOf(11, 12), y);
             Press(middleOf(11, 12), y, 1, false);
         },
         "kick X"},
        {"a triple click selects the line", "textbox-triple.png", [&] { clicks(middleOf(6, 7), 3); }, "X"},
        {"shift+click extends from the caret", "textbox-shift-click.png",
         [&] {
             clicks(xs[4], 1);
             clicks(xs[10], 1, XK_Shift_L);
         },
         "kickXsnare"},
    };
    const int farRight = static_cast<int>(text->AbsRect().m_origin.m_x + text->GetRect().m_size.m_width) - 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        text->SetText(start.c_str());
        ASSERT_TRUE(OpenField(text));
        // A click far from the others, so the case's first click is a
        // single one however soon it follows.
        clicks(farRight, 1);
        c.act();
        RunPasses(2);
        const std::string shot = ShotPath(c.shot);
        std::string error;
        ASSERT_TRUE(m_viewer.Shot(shot, error)) << error;
        Discard(shot);
        EXPECT_EQ(c.result, TypeXAndCommit(text));
    }
}

// A selection made with the mouse or the keys is served as PRIMARY to other clients
// (UTF8_STRING, STRING and TARGETS); the middle button pastes PRIMARY
// where it is pressed.
TEST_F(TextBoxTyping, SelectionsAreOfferedAsPrimaryAndTheMiddleButtonPastesIt)
{
    CtrlTextBox* text = Find<CtrlTextBox>("text");
    ASSERT_NE(nullptr, text);
    const std::string start = "kick caf\xc3\xa9 snare";
    const std::vector<int> xs = BoundaryXs(text, start);
    const int y = static_cast<int>(text->AbsRect().m_origin.m_y) + 12;
    text->SetText(start.c_str());
    ASSERT_TRUE(OpenField(text));
    Press(xs[5], y, 1, true);
    MoveTo(xs[10], y);
    Press(xs[10], y, 1, false);
    RunPasses(1);

    // Read as another client would, while the viewer serves.
    const auto request = [&](const char* target, std::string& bytes) {
        Atom type = None;
        return selectiontest::OtherClientReads(m_input, "PRIMARY", XInternAtom(m_input, target, False),
                                               [&] { m_viewer.Turn(5); }, bytes, type);
    };
    std::string bytes;
    ASSERT_TRUE(request("UTF8_STRING", bytes));
    EXPECT_EQ("caf\xc3\xa9", bytes);
    ASSERT_TRUE(request("STRING", bytes));
    EXPECT_EQ("caf\xe9", bytes) << "Latin-1";
    ASSERT_TRUE(request("TARGETS", bytes));
    ASSERT_EQ(3 * sizeof(Atom), bytes.size());
    std::set<Atom> targets;
    for (size_t i = 0; i < 3; ++i)
        targets.insert(reinterpret_cast<const Atom*>(bytes.data())[i]);
    EXPECT_EQ((std::set<Atom>{XInternAtom(m_input, "UTF8_STRING", False), XA_STRING,
                              XInternAtom(m_input, "TARGETS", False)}),
              targets);
    // A selection made with the keys too.
    Key(XK_End);
    Key(XK_Left, true, true);
    ASSERT_TRUE(request("UTF8_STRING", bytes));
    EXPECT_EQ("snare", bytes);
    Key(XK_Escape);
    ASSERT_TRUE(RunUntil([&] { return !text->IsEditing(); }));

    // Another client's PRIMARY, pasted with the middle button at a boundary.
    text->SetText("kick snare");
    const std::vector<int> plain = BoundaryXs(text, "kick snare");
    const pid_t server = selectiontest::StartOwnerProcess("PRIMARY", "clap ", None);
    ASSERT_GT(server, 0);
    ASSERT_TRUE(OpenField(text));
    Press(plain[5], y, 2, true);
    Press(plain[5], y, 2, false);
    RunPasses(2);
    const std::string shot = ShotPath("textbox-middle-paste.png");
    std::string error;
    EXPECT_TRUE(m_viewer.Shot(shot, error)) << error;
    Discard(shot);
    selectiontest::StopProcess(server);
    Key(XK_Return);
    ASSERT_TRUE(RunUntil([&] { return !text->IsEditing(); }));
    EXPECT_STREQ("kick clap snare", text->GetText().Buffer());
}

} // namespace
