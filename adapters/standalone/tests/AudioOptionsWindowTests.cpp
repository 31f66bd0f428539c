// The audio options window against a recording options interface (its
// controls, what it shows for the host's answers, what it sends), and with
// the real host over the scripted PortAudio: shown as a dialog of the main
// window, a click on "All outputs" restarts the stream on every channel.
// Needs a display (skipped without one); the window is kept as a picture in
// the build folder's "test-shots".

#include "StandaloneFixture.h"

#include "Standalone/AudioOptionsWindow.h"
#include "Standalone/CheckBoxButton.h"

#include "VCtrl/CUILock.h"
#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlTextBox.h"
#include "VCtrl/VCtrlLibrary.h"
#include "VCtrl/VWindow.h"
#include "application/CApplicationRunLoop.h"
#include "application/VFont.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace standalone_test {
namespace AudioOptionsWindowTests_ {

using namespace VCtrl;
using Lines = std::vector<std::string>;

// Feeds the audio options window canned answers from plain fields and writes what it sends back as
// text lines, so a test can compare a whole conversation at once. The fixture opens the window on
// this delegate. Clicks enter at the window's root control, while a combo box entry can also be
// chosen by command event alone. Helpers flatten the control tree with its styles into lines for
// comparison. A derived fixture swaps the delegate for a real host and follows a click through to
// the samples of the output stream.
class RecordingAudioOptions : public IAudioOptionsDelegate
{
public:
    int GetSampleRate() override { return rate; }
    std::vector<int> GetSupportedSampleRates() override { return rates; }
    int GetBlockSize() override { return block; }
    int GetNumberOfInputs() override { return inputs; }
    std::vector<std::string> GetInputDevices() override { return inputDevices; }
    std::vector<std::string> GetOutputDevices() override { return outputDevices; }
    std::vector<std::string> GetInputOutputDevices() override { return {}; }
    // The index stays 0 although the default name "Interface" is entry 1 of the input list. The
    // tests expect the box to read "Interface", so the window has to pick by name; picking by this
    // index would show "Mic".
    int GetInputDeviceIndex() override { return 0; }
    std::string GetInputDeviceName() override { return inputName; }
    std::vector<std::string> GetInputDeviceChannels() override { return inputPairs; }
    int GetInputDeviceChannelIndex() override { return inputPair; }
    int GetOutputDeviceIndex() override { return 0; }
    int GetASIODeviceIndex() override { return 0; }
    std::string GetOutputDeviceName() override { return outputName; }
    std::vector<std::string> GetOutputDeviceChannels() override { return outputPairs; }
    int GetOutputDeviceChannelIndex() override { return outputPair; }
    // The call is logged before the answers change. The device names and the block size are only
    // logged, not stored, so the refresh after a change still reads the old ones, while the rate
    // and the rate list do change.
    void UpdateAudioSettings(const AudioOptions& options) override
    {
        calls.push_back("settings " + std::to_string(options.sampleRate) + " " + std::to_string(options.blockSize) +
                        " '" + options.inputDeviceName + "' '" + options.outputDeviceName + "'");
        // The host takes the new rate and reports other rates from now on.
        rate = static_cast<int>(options.sampleRate);
        rates = ratesAfterUpdate;
    }
    // The chosen pair is logged but inputPair and outputPair keep their values. A list rebuilt
    // after a click therefore shows the pair set by the test, which is how a rebuilt list can be
    // told from one left alone.
    void UpdateAudioChannelSettings(int pair, bool inputSide) override
    {
        calls.push_back("pair " + std::to_string(pair) + (inputSide ? " in" : " out"));
    }
    void ShowAudioPreferencesWindow() override {}
    void HideAudioPreferencesWindow() override {}
    void ShowASIOControlPanel() override {}
    VWindow* GetPluginWindow() override { return pluginWindow; }

    int rate = 48000;
    std::vector<int> rates = {44100, 48000, 96000};
    // Takes the place of rates after the first settings call. A test that makes it differ from
    // rates can see whether the window asked again: four entries here against three there means
    // the box was refilled.
    std::vector<int> ratesAfterUpdate = {44100, 48000, 96000};
    int block = 256;
    int inputs = 2;
    std::vector<std::string> inputDevices = {"Mic", "Interface"};
    std::vector<std::string> outputDevices = {"Speakers", "Interface"};
    std::string inputName = "Interface";
    std::string outputName = "Speakers";
    std::vector<std::string> inputPairs = {"1 + 2", "3 + 4"};
    int inputPair = 0;
    std::vector<std::string> outputPairs = {"1 + 2", "3 + 4", "5 + 6"};
    int outputPair = 0;
    VWindow* pluginWindow = nullptr;
    Lines calls;
};

// Two hex digits each for red, green, blue and then alpha, so "#edededff" is an opaque grey and
// "#00000000" is fully transparent. With components from 0 to 255 the text takes 9 characters and
// the terminator, well within the 16 bytes.
std::string Hex(const SColour& c)
{
    char text[16];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x%02x", c.iRed(), c.iGreen(), c.iBlue(), c.iAlpha());
    return text;
}

// Gives the name that was asked for, not the family that is drawn: a style set to Arial reads
// "Arial 12" even where another family stands in for it. Weights other than bold add nothing to
// the text, so they look like a regular font here.
std::string FontText(const VApplication::VFont* font)
{
    if (font == nullptr)
        return "no font";
    return std::string(font->GetRequestedName().Buffer()) + " " + std::to_string(font->GetFontSize()) +
           (font->GetWeight() == VApplication::VFont::kWeightBold ? " bold" : "");
}

// Reads the style without a null check; the callers in this code test the pointer first.
std::string Flags(const CtrlStyle* style)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", style->GetFlags());
    return text;
}

std::string SliderText(const CtrlSliderStyle* slider)
{
    if (slider == nullptr)
        return "none";
    return Hex(slider->m_colBorder) + "/" + Hex(slider->m_colSlider) + " " + Flags(slider);
}

// A style's font, flags and colours, by its class.
std::string StyleText(const Ctrl& control)
{
    const CtrlStyle* style = control.GetStyle();
    if (style == nullptr)
        return "no style";
    // The combo box is recognised by the control's class and not by its style, because half of its
    // look belongs to the menu it owns, which the style alone does not lead to. It has to come
    // before the style casts below, of which the first match wins.
    if (auto* menuBox = dynamic_cast<const CtrlComboBox*>(&control)) {
        const auto* text = static_cast<const CtrlTextBoxStyle*>(style);
        // The menu, its style and the scroll view style inside it are used unchecked, so a combo
        // box without one of them cannot be described. Only the two slider styles may be null, and
        // they then read "none".
        const CtrlOptionMenuStyle* menu = static_cast<CtrlOptionMenuStyle*>(menuBox->GetMenu()->GetStyle());
        return "box " + FontText(text->GetOwnFont()) + " " + Flags(text) + " " + Hex(text->m_colText) + " " +
               Hex(text->m_colTextSelected) + " " + Hex(text->m_colBackground) + " " + Hex(text->m_colBorder) +
               " option " + std::to_string(text->m_liFrameOption) + " | menu " + FontText(menu->GetOwnFont()) + " " +
               Hex(menu->m_colBorder) + " " + Hex(menu->m_colFill) + " " + Hex(menu->m_colText) + " " +
               Hex(menu->m_colHighlightText) + " " + Hex(menu->m_colDisabledText) + " " +
               Hex(menu->m_colSubMenuArrow) + " " + Hex(menu->m_colHighlight) + " " + Hex(menu->m_colDivider) +
               " sliders " + SliderText(menu->m_scrollViewStyle->m_hSliderStyle) + " " +
               SliderText(menu->m_scrollViewStyle->m_vSliderStyle);
    }
    if (auto* scroll = dynamic_cast<const CtrlScrollViewStyle*>(style))
        return "scroll " + Flags(scroll) + " " + Hex(scroll->m_colBorder) + " " + Hex(scroll->m_colFill) +
               " sliders " + SliderText(scroll->m_hSliderStyle) + " " + SliderText(scroll->m_vSliderStyle);
    if (auto* panel = dynamic_cast<const CtrlPanelStyle*>(style))
        return "panel " + Hex(panel->m_colBorder) + " " + Hex(panel->m_colFill) + " radius " +
               std::to_string(panel->m_liRoundedRectRadius);
    if (auto* label = dynamic_cast<const CtrlLabelStyle*>(style))
        return "label " + FontText(label->GetOwnFont()) + " " + Flags(label) + " " + Hex(label->m_colText) + " " +
               Hex(label->m_colTextHighlight);
    // " images" is added when the style has an up image or a cursor. The expected texts do not
    // contain it, so a button that gained either one would fail the comparison.
    if (auto* button = dynamic_cast<const CtrlButtonStyle*>(style))
        return "button " + FontText(button->GetOwnFont()) + " " + Flags(button) + " " + Hex(button->m_colBorder) +
               " " + Hex(button->m_colFillOn) + " " + Hex(button->m_colFillOff) + " " + Hex(button->m_colTextOn) +
               " " + Hex(button->m_colTextOff) + " " + Hex(button->m_colTextDisabled) +
               (button->m_pImUp != nullptr || button->m_pCursor != nullptr ? " images" : "");
    return "other style";
}

// Opens the window on the recording delegate and keeps it for the length of a test. The library
// runs from SetUp to TearDown, and everything that uses it has to be gone before it is shut down.
class AudioOptionsWindowTest : public StandaloneTest
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the library is started. GoogleTest still calls TearDown for
        // a skipped test, so m_started records whether there is anything to take down.
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no display";
        VCtrl::InitializeLibrary();
        m_started = true;
    }
    void TearDown() override
    {
        // The order matters: the window is given up first, under the UI lock, then the host is
        // stopped with the lock released, and the library goes last. The static host pointer is
        // cleared so that the next test does not find this test's host through it.
        if (!m_started)
            return;
        {
            CUILockScope lock;
            window.Exchange(nullptr);
        }
        if (host) {
            CPAStandalone::Stop();
            CPAStandalone::ms_standalone = nullptr;
        }
        VCtrl::UninitializeLibrary();
    }

    // The window reads the delegate while it is filled, so a test sets the fields of options
    // first. A second call replaces the window of the first, and references from the earlier call
    // must not be used after it.
    AudioOptionsWindow& Open()
    {
        CUILockScope lock;
        window = VObjectRef<AudioOptionsWindow>(new AudioOptionsWindow(&options), true);
        return *window;
    }

    // A click in the middle of the control, through the window's root.
    static void Click(AudioOptionsWindow& w, Ctrl* control)
    {
        // Press and release go to the root at the same point, so the root must find the control by
        // position as it does for a real mouse. That also covers entries of an open list. A null
        // control fails the assertion and leaves only this helper; the test itself goes on.
        CUILockScope lock;
        ASSERT_NE(nullptr, control);
        const SPoint centre = control->AbsRect().CenterPoint();
        w.GetRootControl()->OnMouseLButtonDown(centre, 0);
        w.GetRootControl()->OnMouseLButtonUp(centre, 0);
    }

    // The combo box's entry chosen as from its menu.
    static void Choose(CtrlComboBox* box, int index)
    {
        // Sends the entry's command straight to the box without opening its list. The event is a
        // local built from the entry's own, so it lasts through the handler, which refills the
        // boxes while it runs.
        CUILockScope lock;
        ASSERT_NE(nullptr, box->GetItemAtIndex(index));
        CmdEvent event(box->GetItemAtIndex(index)->GetClickEvent());
        box->CommandEvent(&event);
    }

    // Takes no lock, so the caller holds it while the entries are read. The order is that of the
    // indexes that Choose takes.
    static Lines Items(CtrlComboBox* box)
    {
        Lines items;
        for (int i = 0; i < box->GetItemCount(); ++i)
            items.push_back(box->GetTitleOfItemAtIndex(i));
        return items;
    }

    // Reads the buttons under a lock held by the caller. The suffix puts the selection into the
    // same comparison as the captions: {"1 + 2 (on)", "3 + 4"} also states that the second button
    // is off.
    static Lines ChannelButtons(AudioOptionsWindow& w)
    {
        Lines texts;
        CtrlButtonGroup* group = w.ChannelGroup();
        for (int i = 0; i < group->ButtonCount(); ++i)
            texts.push_back(group->ButtonAtIndex(i)->GetText().Buffer() +
                            std::string(group->ButtonAtIndex(i)->BoolValue() ? " (on)" : ""));
        return texts;
    }

    // Declared before window because the window keeps using this object through the pointer given
    // to its constructor; members are destroyed in reverse order, so the delegate outlasts the
    // fixture's reference.
    RecordingAudioOptions options;
    VObjectRef<AudioOptionsWindow> window;
    bool m_started = false;
};

// One line per control, children indented under their parent (a scroll view
// shows only its scrolled control): class, id, rect, listener, text, style.
void Describe(const Ctrl& control, const std::map<const ICtrlListener*, std::string>& names, int depth, Lines& out)
{
    // Null is sorted out first, since a parent that is no listener also casts to null and would
    // otherwise match and read "parent". The dynamic_cast is needed because the listener part of a
    // control can lie at another address than the control itself. A listener that is neither the
    // parent nor in the map reads "other".
    const auto nameOf = [&](const ICtrlListener* p) -> std::string {
        if (p == nullptr)
            return "none";
        if (control.GetParent() != nullptr && p == dynamic_cast<const ICtrlListener*>(control.GetParent()))
            return "parent";
        const auto found = names.find(p);
        return found != names.end() ? found->second : "other";
    };
    const SRect& r = control.GetRect();
    // Two spaces per level, so a control at depth 2 starts after four. The rectangle that follows
    // is relative to the parent: the first label in a panel stands at (8, 10) wherever the panel
    // is.
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += std::string(control.ClassName()) + " " + std::to_string(control.GetID()) + " (" +
            std::to_string(r.m_origin.m_x) + ", " + std::to_string(r.m_origin.m_y) + ", " +
            std::to_string(r.m_size.m_width) + ", " + std::to_string(r.m_size.m_height) + ") listener " +
            nameOf(control.GetListener());
    if (!control.GetText().IsEmpty())
        line += " \"" + std::string(control.GetText().Buffer()) + "\"";
    line += " | " + StyleText(control);
    out.push_back(line);
    if (auto* scroll = dynamic_cast<const CtrlScrollView*>(&control)) {
        if (scroll->GetScrollCtrl() != nullptr)
            Describe(*scroll->GetScrollCtrl(), names, depth + 1, out);
        return;
    }
    // Children are written in index order, so the expected list fixes the order of the controls as
    // well as their number.
    for (int i = 0; i < control.ChildCtrlCount(); ++i)
        Describe(*control.GetChildAtIndex(i), names, depth + 1, out);
}

TEST_F(AudioOptionsWindowTest, IsMadeHiddenWithEveryControlOfItsLayout)
{
    AudioOptionsWindow& w = Open();
    ASSERT_TRUE(w.IsCreated());
    EXPECT_FALSE(w.IsVisible());
    EXPECT_STREQ("AudioOptionsWindow", w.ClassName());
    EXPECT_STREQ("VWindow", AudioOptionsWindow::TheClass()->Parent()->Name());
    EXPECT_EQ(nullptr, AudioOptionsWindow::New());
    EXPECT_EQ(&w, w.GetWindowDelegate());
    EXPECT_EQ(680, w.GetRect().m_size.m_width);
    EXPECT_EQ(480, w.GetRect().m_size.m_height);

    CUILockScope lock;
    CtrlRootVstGui* root = w.GetRootControl();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("#edededff", Hex(root->GetBackgroundColour()));

    // The repeated style texts are named once, so that a change of one colour shows up in each row
    // that shares the style. The channel buttons differ from the direction buttons in their flags,
    // their fill when on and their disabled text.
    const std::string font = "Arial 12";
    const std::string slider = "#5b5b5bff/#bdc4cdff 0x60";
    const std::string row = "label " + font + " 0x10 #000000ff #ff0000ff";
    const std::string combo = "box " + font +
                              " 0x840 #000000ff #000000ff #f3f3f3ff #575757ff option 0 | menu " + font +
                              " #747c84ff #ffffffeb #000000ff #ffffffff #969696ff #6c6c6cff #767d86ff #e2e2e2ff"
                              " sliders " + slider + " " + slider;
    const std::string mainPanel = "panel #898989ff #e5e5e5ff radius 5";
    const std::string group = "button " + font + " 0x100 #5b5b5bff #bdc4cdff #e5e5e5ff #000000ff #000000ff #969696ff";
    const std::string channel = "button " + font + " 0x900 #5b5b5bff #a7d087ff #e5e5e5ff #000000ff #000000ff #000000ff";
    const std::string close = "button " + font + " 0x108 #5b5b5bff #bdc4cdff #e5e5e5ff #000000ff #000000ff #000000ff";
    // The numbers follow from the delegate's defaults: two input pairs give two radio buttons 30
    // pixels apart, so the scrolled panel is 2 * 30 = 60 high. The inputs are listed first, and
    // each radio button's id is the index of its pair.
    const Lines expected = {
        "CtrlRootVstGui 0 (0, 0, 680, 480) listener none | no style",
        "  CtrlLabel 0 (10, 10, 300, 20) listener none \"Audio settings\" | label Arial 14 bold 0x0 #000000ff #ff0000ff",
        "  CtrlPanel 0 (10, 40, 300, 400) listener none | " + mainPanel,
        "    CtrlLabel 0 (8, 10, 70, 20) listener none \"Samplerate\" | " + row,
        "    CtrlComboBox 0 (88, 10, 200, 20) listener window \"48000\" | " + combo,
        "    CtrlLabel 0 (8, 40, 70, 20) listener none \"Buffer size\" | " + row,
        "    CtrlComboBox 0 (88, 40, 200, 20) listener window \"256\" | " + combo,
        "    CtrlLabel 0 (8, 70, 70, 20) listener none \"Input device\" | " + row,
        "    CtrlComboBox 0 (88, 70, 200, 20) listener window \"Interface\" | " + combo,
        "    CtrlLabel 0 (8, 100, 70, 20) listener none \"Output device\" | " + row,
        "    CtrlComboBox 0 (88, 100, 200, 20) listener window \"Speakers\" | " + combo,
        "  CtrlPanel 0 (320, 40, 350, 400) listener none | " + mainPanel,
        "    CtrlScrollView 0 (10, 10, 330, 380) listener none | scroll 0x100 #00000000 #00000000 sliders " + slider +
            " " + slider,
        // The input list: one radio button per pair, the group its buttons' listener.
        "      CtrlPanel 0 (0, 0, 330, 60) listener none | panel #00000000 #00000000 radius 0",
        "        CtrlButtonGroup 0 (0, 0, 330, 60) listener window | no style",
        "          RadioBoxButton 0 (2, 0, 326, 20) listener parent \"1 + 2\" | " + channel,
        "          RadioBoxButton 1 (2, 30, 326, 20) listener parent \"3 + 4\" | " + channel,
        "  CtrlButtonGroup 0 (320, 10, 150, 20) listener window | " + group,
        "    CtrlButton 0 (0, 0, 75, 20) listener parent \"Inputs\" | " + group,
        "    CtrlButton 1 (75, 0, 75, 20) listener parent \"Outputs\" | " + group,
        "  CtrlButton 666 (303, 450, 75, 20) listener window \"Finished\" | " + close,
    };
    // The cast picks the window's listener part, the address that GetListener returns, so the map
    // lookup compares like with like.
    Lines tree;
    Describe(*root, {{static_cast<ICtrlListener*>(&w), "window"}}, 0, tree);
    EXPECT_EQ(expected, tree);

    // "Arial" is drawn in its metric twin, and none of the window's styles
    // joins the registry that skins are saved from.
    EXPECT_STREQ("Liberation Sans",
                 VApplication::ResolvedFontFamily(*w.SampleRateBox()->GetStyle()->GetFont()).Buffer());
    // The array may be null when no style has been registered, which also satisfies the test;
    // otherwise the index must be negative, meaning not found.
    const auto* registered = CtrlStyle::GetRegisteredStylesArray();
    for (const Ctrl* control : {static_cast<const Ctrl*>(w.SampleRateBox()), static_cast<const Ctrl*>(w.CloseButton()),
                                static_cast<const Ctrl*>(w.ChannelScrollView())})
        EXPECT_TRUE(registered == nullptr || registered->IndexOfObject(control->GetStyle()) < 0);
}

TEST_F(AudioOptionsWindowTest, ShowsTheHostsAnswers)
{
    struct Case
    {
        const char* name;
        int rate;
        std::vector<int> rates;
        int block;
        std::vector<std::string> outputs;
        std::string outputName;
        Lines rateItems;
        std::string rateText;
        std::string blockText;
        std::string outputText;
        int outputIndex;
    };
    // Each row sets the answers and then states the result. In the first row block size 100 is
    // none of the six sizes, so the box falls back to its first entry, "32". For two devices
    // called "Twin" the expected index is 1, so the later match wins. With no devices nothing is
    // selected and the index is -1.
    const Case cases[] = {
        {"the current rate among three", 48000, {44100, 48000, 96000}, 100, {"A", "B"}, "B",
         {"44100", "48000", "96000"}, "48000", "32", "B", 1},
        {"a rate, block and name that match nothing: the first items", 22050, {44100, 96000}, 512, {"A", "B"}, "C",
         {"44100", "96000"}, "44100", "512", "A", 0},
        {"the last of equal names", 44100, {44100, 44100}, 1024, {"Twin", "Twin"}, "Twin", {"44100", "44100"},
         "44100", "1024", "Twin", 1},
        {"empty lists say why in words", 44100, {}, 64, {}, "", {}, "No audio device found", "64",
         "No audio device found", -1},
    };
    for (const Case& c : cases) {
        options.rate = c.rate;
        options.rates = c.rates;
        options.block = c.block;
        options.outputDevices = c.outputs;
        options.outputName = c.outputName;
        // No output device, no input device either: the machine has none.
        options.inputDevices = c.outputs.empty() ? Lines{} : Lines{"Mic", "Interface"};
        AudioOptionsWindow& w = Open();
        CUILockScope lock;
        if (c.outputs.empty()) {
            EXPECT_EQ("No audio device found", std::string(w.InputDeviceBox()->GetText().Buffer())) << c.name;
        }
        EXPECT_EQ(c.rateItems, Items(w.SampleRateBox())) << c.name;
        EXPECT_EQ(c.rateText, w.SampleRateBox()->GetText().Buffer()) << c.name;
        // The same six sizes are expected in each row because the delegate has no list of block
        // sizes to offer, only the current one.
        EXPECT_EQ((Lines{"32", "64", "128", "256", "512", "1024"}), Items(w.BlockSizeBox())) << c.name;
        EXPECT_EQ(c.blockText, w.BlockSizeBox()->GetText().Buffer()) << c.name;
        EXPECT_EQ(c.outputText, w.OutputDeviceBox()->GetText().Buffer()) << c.name;
        EXPECT_EQ(c.outputIndex, w.OutputDeviceBox()->GetIndexOfSelectedItem()) << c.name;
    }
}

TEST_F(AudioOptionsWindowTest, WithoutInputsTheListShowsTheOutputsAndAllOutputs)
{
    options.inputs = 0;
    // The marker for all outputs is not a position in the list. It has to turn into the last
    // button, index 3 after the three pairs, as the checks below show.
    options.outputPair = AudioOptionsWindow::kAllOutputs;
    AudioOptionsWindow& w = Open();
    CUILockScope lock;
    EXPECT_FALSE(w.InputDeviceBox()->IsEnabled());
    EXPECT_FALSE(w.InputsButton()->IsEnabled());
    EXPECT_TRUE(w.OutputsButton()->IsEnabled());
    EXPECT_TRUE(w.OutputDeviceBox()->IsEnabled());
    EXPECT_EQ(1, w.DirectionGroup()->IntValue());
    EXPECT_EQ((Lines{"1 + 2", "3 + 4", "5 + 6", "All outputs (on)"}), ChannelButtons(w));
    // Four buttons, three pairs and "All outputs", at 30 pixels each make 120. Panel and group
    // must agree, or the scroll view would scroll over the wrong height.
    EXPECT_EQ(120, w.ChannelPanel()->Height());
    EXPECT_EQ(120, w.ChannelGroup()->Height());
    EXPECT_EQ(3, w.ChannelGroup()->IntValue());

    // A refresh keeps "Inputs" off even when the host has inputs again.
    options.inputs = 2;
    options.outputPair = 1;
    w.UpdateAll();
    EXPECT_TRUE(w.InputDeviceBox()->IsEnabled());
    EXPECT_FALSE(w.InputsButton()->IsEnabled());
    EXPECT_EQ((Lines{"1 + 2", "3 + 4 (on)", "5 + 6", "All outputs"}), ChannelButtons(w));
}

TEST_F(AudioOptionsWindowTest, WithoutAnInputDeviceTheInputsTabIsOffAndGrey)
{
    // The instrument asks for two inputs but the machine has no device for them. This is the other
    // way to lose the tab; the test before takes the inputs from the instrument instead.
    options.inputs = 2;
    options.inputDevices = {};
    AudioOptionsWindow& w = Open();
    CUILockScope lock;
    EXPECT_FALSE(w.InputsButton()->IsEnabled());
    EXPECT_TRUE(w.OutputsButton()->IsEnabled());
    EXPECT_EQ(1, w.DirectionGroup()->IntValue());
    // Its caption is grey, as a list's item that cannot be chosen.
    auto* style = dynamic_cast<CtrlButtonStyle*>(w.InputsButton()->GetStyle());
    ASSERT_NE(nullptr, style);
    EXPECT_EQ("#969696ff", Hex(style->m_colTextDisabled));
}

TEST_F(AudioOptionsWindowTest, EscapeClosesAnOpenList)
{
    AudioOptionsWindow& w = Open();
    Click(w, w.BlockSizeBox());
    CtrlOptionMenu* menu = w.BlockSizeBox()->GetMenu();
    CUILockScope lock;
    // An open list is attached to the control tree and a closed one has no parent, so the parent
    // tells the two apart. Without this check the test would pass on a list that had never opened.
    ASSERT_NE(nullptr, menu->GetParent()) << "the list did not open";
    // 27 is the key code of Escape. It goes to the root, which must hand it to the open list and
    // report it as handled; the empty log then shows that closing the list chose nothing.
    EXPECT_TRUE(w.GetRootControl()->OnKeyDown(27, 0));
    EXPECT_EQ(nullptr, menu->GetParent());
    EXPECT_TRUE(options.calls.empty());
}

TEST_F(AudioOptionsWindowTest, EveryBoxSendsAllFourTextsThenRefreshes)
{
    options.block = 512;
    const struct
    {
        const char* name;
        CtrlComboBox* (AudioOptionsWindow::*box)() const;
        int item;
        std::string sent;
    } cases[] = {
        {"sample rate", &AudioOptionsWindow::SampleRateBox, 2, "settings 96000 512 'Interface' 'Speakers'"},
        {"block size", &AudioOptionsWindow::BlockSizeBox, 0, "settings 48000 32 'Interface' 'Speakers'"},
        {"input device", &AudioOptionsWindow::InputDeviceBox, 0, "settings 48000 512 'Mic' 'Speakers'"},
        {"output device", &AudioOptionsWindow::OutputDeviceBox, 1, "settings 48000 512 'Interface' 'Interface'"},
    };
    for (const auto& c : cases) {
        // The settings call of the pass before has overwritten both fields, so they are put back
        // for each box. Otherwise the second row would start from 96000 and send that rate instead
        // of 48000.
        options.rate = 48000;
        options.rates = {44100, 48000, 96000};
        // After the change the host offers one rate more: the refresh shows it.
        options.ratesAfterUpdate = {44100, 48000, 88200, 96000};
        options.calls.clear();
        AudioOptionsWindow& w = Open();
        Choose((w.*c.box)(), c.item);
        EXPECT_EQ(Lines{c.sent}, options.calls) << c.name;
        CUILockScope lock;
        EXPECT_EQ(4, w.SampleRateBox()->GetItemCount()) << c.name;
    }

    // A box the host left empty sends its error text, and its number as 0.
    options.rates = {};
    options.calls.clear();
    AudioOptionsWindow& w = Open();
    Choose(w.BlockSizeBox(), 1);
    EXPECT_EQ(Lines{"settings 0 64 'Interface' 'Speakers'"}, options.calls);
}

TEST_F(AudioOptionsWindowTest, AChoiceFromTheOpenListSendsOnceAndClosesIt)
{
    AudioOptionsWindow& w = Open();
    // Unlike the test before, this one opens the list and clicks in it, so the entry is found by
    // its place on the window. Comparing the whole log with one line shows that the choice was
    // sent once and not again by the refresh.
    Click(w, w.SampleRateBox());
    CtrlOptionMenu* menu = w.SampleRateBox()->GetMenu();
    {
        CUILockScope lock;
        ASSERT_NE(nullptr, menu->GetParent()) << "the list did not open";
    }
    // The list refills the box while the list that sent the choice closes.
    Click(w, w.SampleRateBox()->GetItemAtIndex(2));
    EXPECT_EQ(Lines{"settings 96000 256 'Interface' 'Speakers'"}, options.calls);
    CUILockScope lock;
    EXPECT_EQ(nullptr, menu->GetParent());
    EXPECT_STREQ("96000", w.SampleRateBox()->GetText().Buffer());
}

TEST_F(AudioOptionsWindowTest, ChannelChoicesSendThePairWithoutRebuildingTheList)
{
    AudioOptionsWindow& w = Open();
    CtrlButton* first = nullptr;
    {
        CUILockScope lock;
        EXPECT_EQ((Lines{"1 + 2 (on)", "3 + 4"}), ChannelButtons(w));
    }
    Click(w, w.ChannelGroup()->ButtonAtIndex(1));
    EXPECT_EQ(Lines{"pair 1 in"}, options.calls);

    // The direction buttons switch the list; the outputs end with "All outputs".
    Click(w, w.OutputsButton());
    {
        CUILockScope lock;
        EXPECT_EQ(1, w.DirectionGroup()->IntValue());
        EXPECT_EQ((Lines{"1 + 2 (on)", "3 + 4", "5 + 6", "All outputs"}), ChannelButtons(w));
        // Kept as a mark: if the two clicks below rebuilt the list, button 0 would be a new object
        // and the comparison of the pointers would fail.
        first = w.ChannelGroup()->ButtonAtIndex(0);
    }
    options.calls.clear();
    Click(w, w.ChannelGroup()->ButtonAtIndex(3));
    Click(w, w.ChannelGroup()->ButtonAtIndex(2));
    // "All outputs" travels as the marker -666 and not as its button index 3, while an ordinary
    // pair travels as its index.
    EXPECT_EQ((Lines{"pair -666 out", "pair 2 out"}), options.calls);
    {
        CUILockScope lock;
        EXPECT_EQ(first, w.ChannelGroup()->ButtonAtIndex(0));
        EXPECT_EQ((Lines{"1 + 2", "3 + 4", "5 + 6 (on)", "All outputs"}), ChannelButtons(w));
    }
    Click(w, w.InputsButton());
    CUILockScope lock;
    EXPECT_EQ(0, w.DirectionGroup()->IntValue());
    // Pair 1 was clicked earlier, yet pair 0 is on again: switching the direction builds the list
    // anew from the delegate, whose inputPair is still 0. The count of two calls shows that the
    // switch itself sends nothing.
    EXPECT_EQ((Lines{"1 + 2 (on)", "3 + 4"}), ChannelButtons(w));
    EXPECT_EQ(2u, options.calls.size());
}

TEST_F(AudioOptionsWindowTest, FinishedAndTheCloseBoxOnlyHideTheWindow)
{
    auto owner = VObjectRef<VWindow>(new VWindow(), true);
    {
        CUILockScope lock;
        ASSERT_TRUE(owner->InitialiseWindow(CWindowAttributes("Main", 2, SRect(0, 0, 300, 200), 2), true));
    }
    options.pluginWindow = owner.Get();
    AudioOptionsWindow& w = Open();
    // The second pass shows the window that the first one hid, so each way of closing must leave
    // the native window usable.
    for (const bool closeBox : {false, true}) {
        {
            CUILockScope lock;
            ASSERT_TRUE(w.ShowModalVWindow(owner.Get()));
            EXPECT_TRUE(w.IsVisible());
        }
        if (closeBox) {
            CUILockScope lock;
            // Refused, so the native window stays for the next show.
            EXPECT_FALSE(w.NotifyCloseRequest());
        } else {
            Click(w, w.CloseButton());
        }
        CUILockScope lock;
        EXPECT_FALSE(w.IsVisible()) << closeBox;
        EXPECT_TRUE(w.IsCreated()) << closeBox;
        EXPECT_NE(nullptr, w.GetWindowHandle()) << closeBox;
    }
    EXPECT_TRUE(options.calls.empty());
    CUILockScope lock;
    // The options window is let go before its owner, which it was shown over and which
    // options.pluginWindow still points to.
    window.Exchange(nullptr);
    owner.Exchange(nullptr);
}

// ------------------------------------------------------------ with the host

class HostAudioWindowTest : public AudioOptionsWindowTest
{
protected:
    // The host with one output device of that many channels, an instrument
    // without inputs whose outputs play j + 1, the main window and a
    // running stream.
    CPAStandalone& Running(int deviceChannels)
    {
        // One output device without inputs. It is scripted before the host is made and the stream
        // is started, so that both find it; the window is created before the stream runs.
        scripted::Audio().devices = {{0, "Out", 0, deviceChannels, {}}};
        scripted::Audio().defaultOutput = 0;
        CPAStandalone& h = MakeHost(0, deviceChannels, true);
        CPAStandalone::ms_standalone = &h;
        h.CreatePluginEditor();
        h.StartAudioStream();
        return h;
    }

    // An X11 window is an integer id that the library carries in a pointer, so it is turned back
    // through uintptr_t.
    static Window TopOf(VWindow* window)
    {
        return static_cast<Window>(reinterpret_cast<uintptr_t>(window->GetWindowHandle()));
    }
};

TEST_F(HostAudioWindowTest, ShowingTwiceShowsTheSameWindowAndHidingReleasesIt)
{
    CPAStandalone& h = Running(2);
    ASSERT_NE(nullptr, h.GetPluginWindow());
    EXPECT_EQ(nullptr, h.AudioPreferencesWindow());
    h.ShowAudioPreferencesWindow();
    AudioOptionsWindow* first = h.AudioPreferencesWindow();
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->IsVisible());
    h.ShowAudioPreferencesWindow();
    EXPECT_EQ(first, h.AudioPreferencesWindow());

    // Hiding through the host gives the window up, unlike the window's own Finished button. The
    // second call finds no window and has to do nothing.
    h.HideAudioPreferencesWindow();
    EXPECT_EQ(nullptr, h.AudioPreferencesWindow());
    h.HideAudioPreferencesWindow();
    h.ShowAudioPreferencesWindow();
    ASSERT_NE(nullptr, h.AudioPreferencesWindow());

    // The window is open again at this point, so unloading has to release it too.
    h.UnloadPlugin();
    EXPECT_EQ(nullptr, h.AudioPreferencesWindow());
}

TEST_F(HostAudioWindowTest, OpensCentredOverTheMainWindow)
{
    CPAStandalone& h = Running(2);
    ASSERT_NE(nullptr, h.GetPluginWindow());
    h.ShowAudioPreferencesWindow();
    ASSERT_NE(nullptr, h.AudioPreferencesWindow());
    CUILockScope lock;
    VWindow& main = *h.GetPluginWindow();
    VWindow& options = *h.AudioPreferencesWindow();
    const SPoint mainOrigin = main.GetOrigin();
    const SPoint origin = options.GetOrigin();
    // The height of the menu bar is added because the window's rectangle leaves it out. The
    // tolerance of 1 allows for halves of odd sizes: for a width of 301, (301 - 680) / 2 is -189,
    // which puts the centre at -189 + 340 = 151, against 301 / 2 = 150.
    const int mainHeight = main.GetRect().m_size.m_height + main.MenuBarHeight();
    // Centred to the pixel, unless the screen cuts it.
    EXPECT_NEAR(mainOrigin.m_x + main.GetRect().m_size.m_width / 2, origin.m_x + options.GetRect().m_size.m_width / 2,
                1);
    EXPECT_NEAR(mainOrigin.m_y + mainHeight / 2, origin.m_y + options.GetRect().m_size.m_height / 2, 1);
}

TEST_F(HostAudioWindowTest, AllOutputsFromTheWindowRestartsTheStreamOnEveryChannel)
{
    CPAStandalone& h = Running(4);
    ASSERT_NE(nullptr, h.GetPluginWindow());
    h.WindowCommand(h.GetPluginWindow(), 4096);
    AudioOptionsWindow* w = h.AudioPreferencesWindow();
    ASSERT_NE(nullptr, w);
    // Gives the window time to be mapped and painted before it is read back through another
    // connection.
    VApplication::CApplicationRunLoop::RunEventLoopForPeriod(0.3);

    // A dialog transient for the main window, as the server sees it.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, other);
    Window owner = 0;
    {
        CUILockScope lock;
        EXPECT_TRUE(XGetTransientForHint(other, TopOf(w), &owner));
        EXPECT_EQ(TopOf(h.GetPluginWindow()), owner);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Xlib hands back 32-bit properties as an array of longs, so the data can be read as an
        // Atom. The length is counted in 32-bit units: 1 is one atom here, and 64 below allows a
        // title of up to 256 bytes. Each result is freed before data is used again.
        ASSERT_EQ(Success, XGetWindowProperty(other, TopOf(w), XInternAtom(other, "_NET_WM_WINDOW_TYPE", False), 0, 1,
                                              False, XA_ATOM, &type, &format, &count, &after, &data));
        ASSERT_EQ(1u, count);
        EXPECT_EQ(XInternAtom(other, "_NET_WM_WINDOW_TYPE_DIALOG", False), *reinterpret_cast<Atom*>(data));
        XFree(data);
        ASSERT_EQ(Success, XGetWindowProperty(other, TopOf(w), XInternAtom(other, "_NET_WM_NAME", False), 0, 64,
                                              False, AnyPropertyType, &type, &format, &count, &after, &data));
        EXPECT_EQ("Audio preferences", std::string(reinterpret_cast<char*>(data), count));
        XFree(data);
    }

    // The window as it shows, kept for the developer to look at.
    {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(other, TopOf(w), &attributes);
        EXPECT_EQ(680, attributes.width);
        EXPECT_EQ(480, attributes.height);
        XImage* image = XGetImage(other, TopOf(w), 0, 0, 680, 480, AllPlanes, ZPixmap);
        ASSERT_NE(nullptr, image);
        // Keeps the lower 24 bits, since the top byte of a 32-bit pixel may hold alpha or padding
        // and would upset the comparison with the plain colours.
        const auto pixel = [&](int x, int y) { return static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu; };
        EXPECT_EQ(0xEDEDEDu, pixel(5, 5));     // the window's background
        EXPECT_EQ(0xE5E5E5u, pixel(150, 300)); // inside the left panel
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 680, 480);
        // Cairo asks for a flush before its pixels are written directly and for mark_dirty
        // afterwards. The stride is in bytes, so it is applied before the cast to 32-bit pixels.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 680; ++x)
                reinterpret_cast<uint32_t*>(data + y * stride)[x] = pixel(x, y);
        cairo_surface_mark_dirty(surface);
        ::mkdir(BRONTEL_BUILD_ROOT "/test-shots", 0755);
        // The result of mkdir is not looked at because the folder may exist from an earlier run;
        // if it is really missing, writing the picture fails here.
        EXPECT_EQ(CAIRO_STATUS_SUCCESS,
                  cairo_surface_write_to_png(surface, BRONTEL_BUILD_ROOT "/test-shots/audio-options-window.png"));
        cairo_surface_destroy(surface);
        XDestroyImage(image);
    }
    XCloseDisplay(other);

    // Before: only the first pair is written (the others keep what the stream gave).
    std::vector<float> out(4 * 16, -7.0f);
    ASSERT_EQ(paContinue, scripted::DriveCallback(nullptr, out.data(), 16, 1.0));
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f, -7.0f, -7.0f}), std::vector<float>(out.begin(), out.begin() + 4));

    // Drops the calls made while the host started, so that the first stream call found below
    // belongs to the click.
    scripted::CallLog().clear();
    {
        CUILockScope lock;
        EXPECT_EQ((Lines{"1 + 2 (on)", "3 + 4", "All outputs"}), ChannelButtons(*w));
    }
    Click(*w, w->ChannelGroup()->ButtonAtIndex(2));
    Lines streamCalls;
    for (const std::string& line : scripted::CallLog())
        if (line.rfind("Pa_", 0) == 0 && line.find("Stream") != std::string::npos)
            streamCalls.push_back(line);
    // Stop and start alone would make two; at least one more stream call has to lie between them,
    // as the stream is not just resumed.
    ASSERT_GE(streamCalls.size(), 3u);
    EXPECT_EQ("Pa_StopStream", streamCalls.front());
    EXPECT_EQ("Pa_StartStream", streamCalls.back());
    // The host counts "All outputs" as the position after the last pair: four channels make pairs
    // 0 and 1, so it is 2. Towards the window the same state is given as the marker.
    EXPECT_EQ(2, h.OutputPair());
    EXPECT_EQ(AudioOptionsWindow::kAllOutputs, h.GetOutputDeviceChannelIndex());
    ASSERT_TRUE(scripted::StreamRunning());
    ASSERT_EQ(4, scripted::StreamOutputChannels());
    // Filled with -7 again, so that values left from the first callback cannot pass for new ones.
    // Each channel j must then hold j + 1 in each frame: frame 3, channel 2 is out[14] and must be
    // 3.
    out.assign(4 * 16, -7.0f);
    ASSERT_EQ(paContinue, scripted::DriveCallback(nullptr, out.data(), 16, 1.0));
    for (int frame = 0; frame < 16; ++frame)
        for (int channel = 0; channel < 4; ++channel)
            ASSERT_EQ(static_cast<float>(channel + 1), out[frame * 4 + channel]) << frame << " " << channel;
}

} // namespace AudioOptionsWindowTests_
} // namespace standalone_test
