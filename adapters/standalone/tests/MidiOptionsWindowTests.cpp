// The MIDI options window: its control tree against a recording delegate,
// what clicks on its boxes send, closing it; then with the real host, the
// scripted PortMidi and a click through the X server. Needs a display
// (skipped without one); the real-host case keeps a picture of the window in
// the build folder's "test-shots".

#include "StandaloneFixture.h"
#include "X11Shot.h"

#include "Standalone/CheckBoxButton.h"
#include "Standalone/MIDIOptionsWindow.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "application/CApplicationRunLoop.h"
#include "application/VFont.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace standalone_test {
namespace MidiOptionsWindowTests_ {

using namespace VCtrl;

// Stands in for the host behind the window. The setters only write a line to calls and leave the
// other fields alone, so the answers stay the same after a click and any change in the tree is the
// window's own doing.
class RecordingMidiDelegate : public IMIDIOptionsDelegate
{
public:
    void SetSyncStatus(bool value) override { calls.push_back(std::string("SetSyncStatus ") + (value ? "1" : "0")); }
    bool GetSyncStatus() override { return sync; }
    std::vector<std::string> GetMIDIOutDevices() override
    {
        // Counts the reads of both lists together; tests compare the number before and after to
        // show that the window does not ask again.
        ++listReads;
        return outputs;
    }
    int GetMIDIOutDeviceIndex() override { return chosenOutput; }
    std::vector<std::string> GetMIDIInDevices() override
    {
        ++listReads;
        return inputs;
    }
    bool IsMIDIInDeviceEnabled(int position) override
    {
        // Positions past the end count as disabled. The tests with up to twenty rows need this,
        // since enabled keeps its three entries.
        return position >= 0 && position < static_cast<int>(enabled.size()) && enabled[position];
    }
    void SetMIDIOutDeviceIndex(int position) override
    {
        // The position is written as it comes; -1 means that no output is chosen.
        calls.push_back("SetMIDIOutDeviceIndex " + std::to_string(position));
    }
    void SetMIDIInDeviceEnabled(int position, bool value) override
    {
        calls.push_back("SetMIDIInDeviceEnabled " + std::to_string(position) + (value ? " 1" : " 0"));
    }
    void ShowMIDIPreferencesWindow() override {}
    void HideMIDIPreferencesWindow() override {}
    // No main window here; ParentedDelegate supplies one.
    VWindow* GetPluginWindow() override { return nullptr; }

    std::vector<std::string> inputs = {"Keys", "Pads", "Drums"};
    // Matched to inputs by position, so only "Pads" starts ticked.
    std::vector<bool> enabled = {false, true, false};
    std::vector<std::string> outputs = {"Synth", "Box"};
    // A position in outputs. With -1 or a position past the end, no button is on.
    int chosenOutput = 0;
    bool sync = false;
    std::vector<std::string> calls;
    int listReads = 0;
};

// Red, green, blue and alpha in decimal, the form the expected lines use: opaque black is
// "0,0,0,255".
std::string Colour(const SColour& c)
{
    return std::to_string(c.iRed()) + "," + std::to_string(c.iGreen()) + "," + std::to_string(c.iBlue()) + "," +
           std::to_string(c.iAlpha());
}

std::string FontText(const VApplication::VFont* font)
{
    if (font == nullptr)
        return "-";
    // The name that was asked for, not the face found for it, so the text says Arial whatever
    // fonts the machine has. Only bold is marked.
    return font->GetRequestedName().Buffer() + std::string(" ") + std::to_string(font->GetFontSize()) +
           (font->GetWeight() == VApplication::VFont::kWeightBold ? " bold" : "");
}

// Turns a style into one comparable line. Flags and the style's own font come first for every
// kind; the first cast that fits then decides which colours follow, and a style of another kind
// ends after the font.
std::string StyleText(const CtrlStyle* style)
{
    if (style == nullptr)
        return "-";
    std::ostringstream text;
    text << "flags " << style->GetFlags() << " font " << FontText(style->GetOwnFont());
    if (const auto* button = dynamic_cast<const CtrlButtonStyle*>(style)) {
        text << " border " << Colour(button->m_colBorder) << " on " << Colour(button->m_colFillOn) << " off "
             << Colour(button->m_colFillOff) << " text " << Colour(button->m_colTextOn) << "/"
             << Colour(button->m_colTextOff) << (button->m_pImUp != nullptr ? " images" : "");
    } else if (const auto* scroll = dynamic_cast<const CtrlScrollViewStyle*>(style)) {
        const CtrlSliderStyle* v = scroll->m_vSliderStyle;
        text << " border " << Colour(scroll->m_colBorder) << " fill " << Colour(scroll->m_colFill);
        // The sliders are written only when both directions share one style object. Should they
        // come apart, the piece is missing and the comparison with the expected text fails.
        if (v != nullptr && v == scroll->m_hSliderStyle)
            text << " sliders " << Colour(v->m_colSlider) << " on " << Colour(v->m_colBorder) << " flags "
                 << v->GetFlags();
    } else if (const auto* panel = dynamic_cast<const CtrlPanelStyle*>(style)) {
        text << " border " << Colour(panel->m_colBorder) << " fill " << Colour(panel->m_colFill) << " radius "
             << panel->m_liRoundedRectRadius;
    } else if (const auto* label = dynamic_cast<const CtrlLabelStyle*>(style)) {
        text << " text " << Colour(label->m_colText) << " highlight " << Colour(label->m_colTextHighlight);
    }
    return text.str();
}

// One line per control, depth first, each scroll view followed by what it
// scrolls (its bars and port are the view's own business).
void Describe(const Ctrl* control, const ICtrlListener* window, int depth, std::vector<std::string>& lines)
{
    // The rectangle is relative to the parent, so a control's place in the window is the sum along
    // its branch.
    const SRect& r = control->GetRect();
    std::ostringstream line;
    const ICtrlListener* listener = control->GetListener();
    // The null test has to come before the parent test: the cast gives null for a parent that is
    // no listener, and a control without a listener would otherwise be written as "parent".
    line << std::string(static_cast<size_t>(depth) * 2, ' ') << control->ClassName() << " " << control->GetID()
         << " (" << r.m_origin.m_x << "," << r.m_origin.m_y << "," << r.m_size.m_width << "," << r.m_size.m_height
         << ")"
         << (listener == window                                                  ? " window"
             : listener == nullptr                                               ? " -"
             : listener == dynamic_cast<const ICtrlListener*>(control->GetParent()) ? " parent"
                                                                                 : " other");
    // The check and radio boxes pass as buttons here, which is why their lines carry a text and a
    // state too.
    if (dynamic_cast<const CtrlLabel*>(control) != nullptr || dynamic_cast<const CtrlButton*>(control) != nullptr)
        line << " \"" << control->GetText().Buffer() << "\"";
    if (dynamic_cast<const CtrlButton*>(control) != nullptr)
        line << (control->BoolValue() ? " on" : " off");
    lines.push_back(line.str());
    if (const auto* view = dynamic_cast<const CtrlScrollView*>(control)) {
        if (Ctrl* content = view->GetScrollCtrl())
            Describe(content, window, depth + 1, lines);
        // Returns before the loop below, so the view's bars and port stay out of the text.
        return;
    }
    for (int i = 0; i < control->ChildCtrlCount(); ++i)
        Describe(control->GetChildAtIndex(i), window, depth + 1, lines);
}

// Every distinct style in the tree, in the order first met.
void Styles(const Ctrl* control, std::vector<std::string>& lines)
{
    // Compares the finished text and not the style object, so two objects that look alike count
    // once. The class name is part of the text: the same look on a check box and a radio box gives
    // two lines.
    const std::string text = std::string(control->ClassName()) + ": " + StyleText(control->GetStyle());
    if (std::find(lines.begin(), lines.end(), text) == lines.end())
        lines.push_back(text);
    if (const auto* view = dynamic_cast<const CtrlScrollView*>(control)) {
        if (Ctrl* content = view->GetScrollCtrl())
            Styles(content, lines);
        return;
    }
    for (int i = 0; i < control->ChildCtrlCount(); ++i)
        Styles(control->GetChildAtIndex(i), lines);
}

class MidiOptionsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no display";
    }
    // The table tests also call this between cases. Setting the pointer to null keeps GoogleTest's
    // own call at the end from releasing the window a second time.
    void TearDown() override
    {
        CUILockScope lock;
        if (window != nullptr)
            window->Release();
        window = nullptr;
    }
    void Build()
    {
        CUILockScope lock;
        // The window reads the delegate's lists while it is being made, so a test fills the
        // delegate before it calls Build.
        window = new MIDIOptionsWindow(&delegate);
    }
    std::vector<std::string> Tree()
    {
        CUILockScope lock;
        std::vector<std::string> lines;
        // The root itself is not written; its children are the lines without indent.
        CtrlRootVstGui* root = window->GetRootControl();
        for (int i = 0; i < root->ChildCtrlCount(); ++i)
            Describe(root->GetChildAtIndex(i), window, 0, lines);
        return lines;
    }
    // A press and release in the window's content, through the root as the
    // window's events arrive.
    void Click(int x, int y)
    {
        // Taken again by tests that already hold the lock, so the lock has to allow nesting in one
        // thread.
        CUILockScope lock;
        CtrlRootVstGui* root = window->GetRootControl();
        root->OnMouseLButtonDown(SPoint(x, y), 0);
        root->OnMouseLButtonUp(SPoint(x, y), 0);
    }

    RecordingMidiDelegate delegate;
    MIDIOptionsWindow* window = nullptr;
};

TEST_F(MidiOptionsWindowTest, BuildsItsLayoutHiddenWithTheDelegatesLists)
{
    Build();
    CUILockScope lock;
    EXPECT_STREQ("MIDIOptionsWindow", window->ClassName());
    EXPECT_STREQ("VWindow", MIDIOptionsWindow::TheClass()->Parent()->Name());
    EXPECT_EQ(nullptr, MIDIOptionsWindow::TheClass()->NewInstance());
    // The native window exists from the constructor on, but stays hidden until it is shown.
    EXPECT_TRUE(window->IsCreated());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(window, window->GetWindowDelegate());
    EXPECT_EQ(500, window->GetRect().m_size.m_width);
    EXPECT_EQ(500, window->GetRect().m_size.m_height);
    // 237 is 0xED, the same background the real-host test looks for as 0xEDEDED on the screen.
    EXPECT_EQ("237,237,237,255", Colour(window->GetRootControl()->GetBackgroundColour()));
    // The window's "Arial" is the metric-compatible free face here.
    EXPECT_STREQ("Liberation Sans", VApplication::ResolvedFontFamily(*window->WindowFont()).Buffer());

    // Rows are 20 high and 30 apart, so three inputs make a list 90 high and two outputs one of
    // 60. Each view is inset by 10 on all sides of its panel: 235 - 20 = 215 and 390 - 20 = 370.
    // "Pads" and "Synth" are on because the delegate says so.
    const std::vector<std::string> expected = {
        "CtrlLabel 0 (10,10,235,20) - \"Input devices\"",
        "CtrlLabel 0 (255,10,255,20) - \"Output devices\"",
        "CtrlPanel 0 (10,40,235,390) -",
        "  CtrlScrollView 0 (10,10,215,370) -",
        "    CtrlPanel 0 (0,0,215,90) -",
        "      CheckBoxButton 0 (12,0,190,20) window \"Keys\" off",
        "      CheckBoxButton 1 (12,30,190,20) window \"Pads\" on",
        "      CheckBoxButton 2 (12,60,190,20) window \"Drums\" off",
        "CtrlPanel 0 (255,40,235,390) -",
        "  CtrlScrollView 0 (10,10,215,370) -",
        "    CtrlPanel 0 (0,0,215,60) -",
        "      CtrlButtonGroup 0 (12,0,190,60) window",
        // Made without a listener: the group listens to its buttons.
        "        RadioBoxButton 0 (0,0,190,20) parent \"Synth\" on",
        "        RadioBoxButton 1 (0,30,190,20) parent \"Box\" off",
        "CtrlButton 0 (213,470,75,20) window \"Finished\" off",
        "CtrlLabel 0 (325,440,140,20) - \"Sync to MIDI clock\"",
        "CheckBoxButton 0 (470,440,20,20) window \"\" off",
    };
    EXPECT_EQ(expected, Tree());

    // The styles are walked in the same order as the tree, so the expected list follows the layout
    // above.
    std::vector<std::string> styles;
    CtrlRootVstGui* root = window->GetRootControl();
    for (int i = 0; i < root->ChildCtrlCount(); ++i)
        Styles(root->GetChildAtIndex(i), styles);
    const std::string black = "0,0,0,255";
    const std::string clear = "0,0,0,0";
    const std::string buttonColours = " border 91,91,91,255 on 167,208,135,255 off 229,229,229,255 text " + black +
                                      "/" + black;
    // CheckBoxButton stands here twice because the sync box has flags 0 where the boxes in the
    // list have 256.
    const std::vector<std::string> expectedStyles = {
        "CtrlLabel: flags 0 font Arial 14 bold text " + black + " highlight 255,0,0,255",
        "CtrlPanel: flags 0 font - border 137,137,137,255 fill 229,229,229,255 radius 5",
        "CtrlScrollView: flags 256 font - border " + clear + " fill " + clear +
            " sliders 91,91,91,255 on 189,196,205,255 flags 96",
        "CtrlPanel: flags 0 font - border " + clear + " fill " + clear + " radius 0",
        "CheckBoxButton: flags 256 font Arial 12" + buttonColours,
        "CtrlButtonGroup: -",
        "RadioBoxButton: flags 256 font Arial 12" + buttonColours,
        "CtrlButton: flags 264 font Arial 12 border 91,91,91,255 on 189,196,205,255 off 229,229,229,255 text " +
            black + "/" + black,
        "CtrlLabel: flags 16 font Arial 12 text " + black + " highlight 255,0,0,255",
        "CheckBoxButton: flags 0 font Arial 12" + buttonColours,
    };
    EXPECT_EQ(expectedStyles, styles);
    // Lets a click on the chosen output turn it off and leave none, which the click test relies
    // on.
    EXPECT_TRUE(window->OutputGroup()->m_bAllowNoSelection);
}

TEST_F(MidiOptionsWindowTest, EmptyListsAndAnOutputOutsideTheListLeaveNothingChosen)
{
    const struct
    {
        const char* name;
        std::vector<std::string> outputs;
        // 5 lies past the two outputs and -1 means none; both must leave all the buttons off.
        int chosen;
        bool sync;
    } cases[] = {
        {"no devices at all", {}, -1, true},
        {"an output beyond the list", {"Synth", "Box"}, 5, false},
        {"no output chosen", {"Synth", "Box"}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The inputs are empty in all three cases, so the input list has to show its message each
        // time.
        delegate.inputs.clear();
        delegate.outputs = c.outputs;
        delegate.chosenOutput = c.chosen;
        delegate.sync = c.sync;
        Build();
        {
            CUILockScope lock;
            // An empty list says why in its one line.
            auto saysWhy = [](const Ctrl* list) {
                bool said = false;
                for (int i = 0; i < list->ChildCtrlCount(); ++i)
                    said = said || std::string(list->GetChildAtIndex(i)->GetText().Buffer()) == "No MIDI devices found";
                // 30 is the height of one row, the one that holds the message.
                return list->Height() == 30 && said;
            };
            EXPECT_TRUE(saysWhy(window->InputListPanel()));
            EXPECT_EQ(c.outputs.empty(), saysWhy(window->OutputListPanel()));
            // An empty list still takes one row, 30 pixels; two outputs take 60.
            EXPECT_EQ(30 * std::max<int>(1, static_cast<int>(c.outputs.size())), window->OutputListPanel()->Height());
            // The message is not a button, so without outputs the group counts 0.
            EXPECT_EQ(static_cast<int>(c.outputs.size()), window->OutputGroup()->ButtonCount());
            for (int i = 0; i < window->OutputGroup()->ButtonCount(); ++i)
                EXPECT_FALSE(window->OutputGroup()->ButtonAtIndex(i)->BoolValue()) << i;
            EXPECT_EQ(c.sync, window->SyncBox()->BoolValue());
        }
        // Releases this case's window before the next Build overwrites the pointer. The lock above
        // is already let go.
        TearDown();
    }
}

TEST_F(MidiOptionsWindowTest, OnlyListsLongerThanTheirViewGetAScrollBar)
{
    // The view holds 370 pixels: twelve rows fit, thirteen do not.
    const struct
    {
        const char* name;
        // Twelve rows take 12 x 30 = 360 pixels of the 370, thirteen take 390.
        int rows;
        bool bar;
    } cases[] = {
        {"three rows", 3, false},
        {"twelve rows", 12, false},
        {"thirteen rows", 13, true},
        {"twenty rows", 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Equal names are fine, since rows go by position. Those past the delegate's three enabled
        // entries are simply unticked.
        delegate.inputs.assign(static_cast<size_t>(c.rows), "Port");
        delegate.outputs.assign(static_cast<size_t>(c.rows), "Out");
        Build();
        {
            CUILockScope lock;
            for (CtrlPanel* list : {window->InputListPanel(), window->OutputListPanel()}) {
                EXPECT_EQ(30 * c.rows, list->Height());
                // The list begins at its top, with or without a bar.
                EXPECT_EQ(0, list->GetRect().m_origin.m_y);
                // The list's parent is the view's port, and the port's parent is the view.
                auto* view = dynamic_cast<CtrlScrollView*>(list->GetParent()->GetParent());
                ASSERT_NE(nullptr, view);
                // A bar in use is a child of the view and one not needed is not, so the parent
                // tells whether it shows. The horizontal one must stay away even beside a vertical
                // bar.
                EXPECT_EQ(c.bar, view == view->GetVSlider()->GetParent());
                EXPECT_NE(view, view->GetHSlider()->GetParent());
            }
        }
        TearDown();
    }
}

TEST_F(MidiOptionsWindowTest, ClicksSendOneChangeAndRebuildNoList)
{
    // Content coordinates: the input list starts at (32, 50), the output
    // group at (277, 50); the marks are the left 20 pixels of each row.
    const struct
    {
        const char* name;
        // Input row 1 covers 80 to 100 down, so (42, 90) hits the mark of "Pads", and 120 falls in
        // row 2. For the outputs, 60 is row 0 and 90 is row 1. The sync box covers 470 to 490
        // across and 440 to 460 down.
        int x;
        int y;
        std::vector<std::string> calls;
    } cases[] = {
        {"unticking the enabled input", 42, 90, {"SetMIDIInDeviceEnabled 1 0"}},
        {"ticking another input", 42, 120, {"SetMIDIInDeviceEnabled 2 1"}},
        {"the chosen output again releases it", 287, 60, {"SetMIDIOutDeviceIndex -1"}},
        {"another output", 287, 90, {"SetMIDIOutDeviceIndex 1"}},
        {"the sync box", 480, 450, {"SetSyncStatus 1"}},
        {"a title label", 50, 20, {}},
        {"the list panel below the rows", 100, 300, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.calls.clear();
        Build();
        const std::vector<std::string> before = Tree();
        // Taken after Build, which reads the lists itself; the click must add nothing to it.
        const int reads = delegate.listReads;
        Click(c.x, c.y);
        EXPECT_EQ(c.calls, delegate.calls);
        EXPECT_EQ(reads, delegate.listReads);
        // The same controls, only the clicked one's state changed.
        const std::vector<std::string> after = Tree();
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(before.size(), after.size());
        int changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += before[i] != after[i] ? 1 : 0;
        // Two lines change when another output is chosen: the old button goes off and the new one
        // on. A tick changes one, a click on a label none.
        EXPECT_LE(changed, 2);
        TearDown();
    }
}

// Shows it over a main window the delegate names.
class ParentedDelegate : public RecordingMidiDelegate
{
public:
    VWindow* GetPluginWindow() override { return parent; }
    VWindow* parent = nullptr;
};

TEST_F(MidiOptionsWindowTest, FinishedAndTheCloseBoxOnlyHideIt)
{
    // Lives in the test and not in the fixture, so the window that points to it is released below,
    // before the test returns.
    ParentedDelegate parented;
    CUILockScope lock;
    auto* main = new VWindow();
    ASSERT_TRUE(main->InitialiseWindow(CWindowAttributes("Main", 2, SRect(0, 0, 300, 200), 0), true));
    parented.parent = main;
    window = new MIDIOptionsWindow(&parented);
    // Making the window has already read the lists, so any rise from here on would come from
    // showing it.
    const int reads = parented.listReads;

    // Comes back while the window is still open, so the test can go on and close it itself.
    ASSERT_TRUE(window->ShowModalVWindow(main));
    EXPECT_TRUE(window->IsVisible());
    // The close box: refused, so the native window stays, but hidden.
    EXPECT_FALSE(window->NotifyCloseRequest());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(window->IsCreated());

    // Shown again unchanged, then "Finished".
    window->ShowModalVWindow(main);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(reads, parented.listReads);
    // "Finished" covers 213 to 288 across and 470 to 490 down.
    Click(250, 480);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(window->IsCreated());
    // Showing, hiding and closing send the delegate no setting.
    EXPECT_TRUE(parented.calls.empty());
    window->Release();
    // Keeps TearDown from releasing it again. The dialog goes before the main window it was shown
    // over.
    window = nullptr;
    main->Release();
}

// ------------------------------------------------------------ with the real host

class MidiOptionsHostTest : public StandaloneTest
{
protected:
    // Only prepares the devices, the fake plug-in and the test's own connection. The host is
    // started by each test with Impl_PostLoadInitialize, which reads what is scripted here.
    void SetUp() override
    {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || name[0] == '\0')
            GTEST_SKIP() << "no display";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, m_display);
        scripted::Audio().devices = {{0, "Out", 0, 2, {}}};
        scripted::Audio().defaultOutput = 0;
        // The three inputs come first, so their places in the window's list, 0 to 2, are also
        // their PortMidi device numbers. "Synth" is device 3, an output.
        scripted::Midi().devices = {{"Keys", true, false, {}, {}},
                                    {"Pads", true, false, {}, {}},
                                    {"Drums", true, false, {}, {}},
                                    {"Synth", false, true, {}, {}}};
        plugin = std::make_unique<brontel::test::FakePlugin>(0, 2);
        brontel::test::FakePlugin::Install(plugin.get());
    }
    void TearDown() override
    {
        // The host goes down before its pointer is cleared and the connection closed. This runs
        // after a skip too, when m_display is null.
        Impl_PreUnloadUninitialize();
        CPAStandalone::ms_standalone = nullptr;
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }

    static Window Top(VWindow* window)
    {
        return static_cast<Window>(reinterpret_cast<uintptr_t>(window->GetWindowHandle()));
    }
    static void Turn(double seconds) { VApplication::CApplicationRunLoop::RunEventLoopForPeriod(seconds); }
    // Asks before the first turn, so a condition that already holds costs no time. Each turn of
    // 0.02 seconds also lets the host handle what the server has sent.
    bool TurnUntil(const std::function<bool()>& done)
    {
        // The limit only stops a hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            Turn(0.02);
        }
        return true;
    }

    // A press and release of the pointer at a point of the window's
    // content, through the server.
    void ClickOnScreen(VWindow* window, int x, int y)
    {
        int originX = 0;
        int originY = 0;
        Window child = 0;
        // Finds where the window's corner lies on the root, since XTEST moves the pointer in root
        // coordinates; x and y are then added to it.
        XTranslateCoordinates(m_display, Top(window), DefaultRootWindow(m_display), 0, 0, &originX, &originY,
                              &child);
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), originX + x, originY + y, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }

    static void Shot(Display* display, VWindow* window, const char* name)
    {
        ::mkdir(BRONTEL_BUILD_ROOT "/test-shots", 0755);
        ::setenv("BRONTEL_SCREENSHOTS", BRONTEL_BUILD_ROOT "/test-shots", 1);
        x11shot::WritePng(display, Top(window), MIDIOptionsWindow::kWidth, MIDIOptionsWindow::kHeight, name);
    }

    // One pixel of the window as the server has it.
    unsigned long Pixel(VWindow* window, int x, int y)
    {
        XImage* image = XGetImage(m_display, Top(window), x, y, 1, 1, AllPlanes, ZPixmap);
        // 0 is black and never the window's background, so a caller that polls for the background
        // just tries again.
        if (image == nullptr)
            return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    Display* m_display = nullptr;
};

TEST_F(MidiOptionsHostTest, UntickingAnInputThroughTheServerClosesItAndReopensTheOthers)
{
    Impl_PostLoadInitialize();
    CPAStandalone* h = CPAStandalone::ms_standalone;
    ASSERT_NE(nullptr, h);
    ASSERT_NE(nullptr, h->GetPluginWindow());
    h->StartAudioStream();
    // All three must be open beforehand, or the closing and reopening checked below would prove
    // nothing.
    ASSERT_TRUE(scripted::MidiOpen(0) && scripted::MidiOpen(1) && scripted::MidiOpen(2));

    h->ShowMIDIPreferencesWindow();
    MIDIOptionsWindow* window = h->MidiOptionsWindow();
    ASSERT_NE(nullptr, window);
    // A second show while the window exists must bring back the same one and not build another.
    h->ShowMIDIPreferencesWindow();
    EXPECT_EQ(window, h->MidiOptionsWindow());
    EXPECT_TRUE(window->IsVisible());
    // A dialog of the main window.
    Window owner = 0;
    // The hint names the window a dialog belongs to; here it must be the host's main window.
    ASSERT_TRUE(XGetTransientForHint(m_display, Top(window), &owner));
    EXPECT_EQ(Top(h->GetPluginWindow()), owner);
    XWindowAttributes attributes = {};
    // The map state is asked before the pixel because XGetImage on a window that is not viewable
    // is an X error. Pixel (5, 5) lies outside all controls, so once it has the background colour
    // the window has been painted.
    ASSERT_TRUE(TurnUntil([&] {
        return XGetWindowAttributes(m_display, Top(window), &attributes) && attributes.map_state == IsViewable &&
               Pixel(window, 5, 5) == 0xEDEDED;
    }));
    Shot(m_display, window, "midi-options.png");

    // Drops the calls made by the start, so the log compared at the end holds only what the click
    // set off.
    scripted::CallLog().clear();
    // The mark of input row 1, "Pads", as in the click test above.
    ClickOnScreen(window, 42, 90);
    EXPECT_TRUE(TurnUntil([] { return !scripted::MidiOpen(1); }));
    EXPECT_TRUE(scripted::MidiOpen(0));
    EXPECT_TRUE(scripted::MidiOpen(2));
    EXPECT_FALSE(h->IsMIDIInDeviceEnabled(1));
    EXPECT_TRUE(scripted::StreamRunning());
    // Gives the window time to draw the box without its tick before the second picture.
    Turn(0.1);
    Shot(m_display, window, "midi-options-unticked.png");
    // One change closes all the inputs and then opens those still enabled, so 0 and 2 are closed
    // and opened again although only 1 was unticked.
    EXPECT_EQ((std::vector<std::string>{"Pm_Close 0", "Pm_Close 1", "Pm_Close 2", "Pm_OpenInput 0",
                                        "Pm_OpenInput 2"}),
              LogFrom("Pm_"));
}

TEST_F(MidiOptionsHostTest, HidingOrUnloadingReleasesTheWindowAndTheNextShowBuildsAnother)
{
    // Taken before the host starts and compared at the very end, when both windows must be gone.
    const int live = MIDIOptionsWindow::TheClass()->LiveCount();
    Impl_PostLoadInitialize();
    CPAStandalone* h = CPAStandalone::ms_standalone;
    ASSERT_NE(nullptr, h);
    h->ShowMIDIPreferencesWindow();
    VObjectRef<MIDIOptionsWindow> first(h->MidiOptionsWindow());
    ASSERT_NE(nullptr, first.Get());
    // One reference is the host's and one is this test's.
    EXPECT_EQ(2u, first->RetainCount());

    h->HideMIDIPreferencesWindow();
    EXPECT_EQ(nullptr, h->MidiOptionsWindow());
    // Hiding drops the host's reference as well as closing the window; it lives on only because
    // first holds it.
    EXPECT_EQ(1u, first->RetainCount());
    EXPECT_FALSE(first->IsVisible());
    // Hiding again, with no window left, must do nothing.
    h->HideMIDIPreferencesWindow();

    h->ShowMIDIPreferencesWindow();
    VObjectRef<MIDIOptionsWindow> second(h->MidiOptionsWindow());
    ASSERT_NE(nullptr, second.Get());
    // first is still alive, so its address cannot have been used again and a different pointer
    // really means a new window.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_TRUE(second->IsVisible());

    // Unloading the plug-in has to let go of the window too, without a call to hide it.
    h->UnloadPlugin();
    EXPECT_EQ(nullptr, h->MidiOptionsWindow());
    EXPECT_EQ(1u, second->RetainCount());
    // The last references are dropped below, which destroys the windows, and that happens under
    // the UI lock.
    CUILockScope lock;
    first = VObjectRef<MIDIOptionsWindow>();
    second = VObjectRef<MIDIOptionsWindow>();
    EXPECT_EQ(live, MIDIOptionsWindow::TheClass()->LiveCount());
}

// A host deleted without its release (as these tests delete theirs) still
// releases the window the MIDI menu command made.
TEST_F(StandaloneTest, AHostDeletedWithoutItsReleaseReleasesTheMidiWindow)
{
    const int live = MIDIOptionsWindow::TheClass()->LiveCount();
    CPAStandalone& h = MakeHost();
    // 8192 is the tag of "Open MIDI Preferences", so the window is made on the same path as from
    // the menu.
    h.WindowCommand(nullptr, 8192);
    EXPECT_NE(nullptr, h.MidiOptionsWindow());
    EXPECT_EQ(live + 1, MIDIOptionsWindow::TheClass()->LiveCount());
    // Neither Uninitialize nor the hide call comes first, so the host's destructor alone has to
    // release the window.
    host.reset();
    EXPECT_EQ(live, MIDIOptionsWindow::TheClass()->LiveCount());
}

} // namespace MidiOptionsWindowTests_
} // namespace standalone_test
