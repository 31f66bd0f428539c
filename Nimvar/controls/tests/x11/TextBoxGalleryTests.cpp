// The text-box gallery under Xvfb: skinview's shot of it, and a text box
// edited for real: a click through XTEST opens the edit field over it, typed
// keys reach the field, Return commits and the box's listener hears
// value-changed with the typed text; Escape, keypad Enter and a click
// elsewhere end an edit; copy and paste go through the X CLIPBOARD, and a
// password field keeps out of it. Skipped without DISPLAY.
//
// With GALLERY_SHOTS set to a folder, the shots are kept there.

#include "GalleryShot.h"
#include "SkinView.h"

#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlValueBox.h"

#include "application/VXClipboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "SkinViewSanitizerHooks.h"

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
    // The viewer's own leak check is its own tests' business, not this one's
    // (it reports cairo's per-display data of the root view's surface).
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const std::string command = "ASAN_OPTIONS='" + options + "' " + SKINVIEW_PROGRAM + " " + TEXTBOX_GALLERY +
                                " --passes 3 --shot " + shot;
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
        std::string error;
        ASSERT_TRUE(m_viewer.OpenPainted(TEXTBOX_GALLERY, error)) << error;
    }
    void TearDown() override
    {
        m_viewer.Close();
        if (m_input != nullptr)
            XCloseDisplay(m_input);
    }

    bool RunUntil(const std::function<bool()>& condition) { return m_viewer.RunUntil(condition); }
    void RunPasses(int passes) { m_viewer.RunPasses(passes); }
    template <class T>
    T* Find(const char* name)
    {
        return static_cast<T*>(m_viewer.Root()->GetChildWithNameAndClass(name, T::TheClass(), true));
    }
    void Key(KeySym keysym, bool control = false)
    {
        const KeyCode code = XKeysymToKeycode(m_input, keysym);
        const KeyCode controlCode = XKeysymToKeycode(m_input, XK_Control_L);
        ASSERT_NE(0, code);
        // Faked input must not overtake what the viewer asked of the server
        // (a field destroyed, the focus moved).
        m_viewer.Sync();
        if (control)
            XTestFakeKeyEvent(m_input, controlCode, True, CurrentTime);
        XTestFakeKeyEvent(m_input, code, True, CurrentTime);
        XTestFakeKeyEvent(m_input, code, False, CurrentTime);
        if (control)
            XTestFakeKeyEvent(m_input, controlCode, False, CurrentTime);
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

} // namespace
