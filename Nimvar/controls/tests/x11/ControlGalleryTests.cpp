// The control galleries under Xvfb, each a skin opened in skinview's viewer
// in this process: states a skin cannot give (pressed, highlighted,
// disabled, values, curves, menus' items) are set here, then the window is
// shot and the shot checked for its size, for being more than one colour
// and for pixels where the controls must be. The menus open through XTEST
// clicks, a sub-menu through the pointer resting on its item. Skipped
// without DISPLAY. With GALLERY_SHOTS set to a folder, the shots are kept.

#include "GalleryShot.h"
#include "SkinView.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlImageView.h"
#include "VCtrl/CtrlIndicator.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlLabel.h"
#include "VCtrl/CtrlListBox.h"
#include "VCtrl/CtrlMeter.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanSlider.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlPlot.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/CtrlTableView.h"
#include "VCtrl/VProgressBar.h"

#include "application/VText.h"

#include "VFoundation/VColour.h"
#include "VFoundation/VFloatVector.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VCmdEvent.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>


namespace {

using namespace VCtrl;
using gallery::Picture;
using gallery::Rgb;

// Compares skins, as they are drawn, with colours known in advance. The Gallery fixture opens a
// skin, hands out its controls by name, moves the pointer over an X connection of its own and
// takes the shots, which ExpectShot checks against Spot entries. A test opens its skin, returns if
// that did not succeed, sets the controls, lets the viewer run until they have settled, and only
// then shoots. MenuOpener and MixerRows play the application's part; they live on a test's stack
// and are detached at its end, before the fixture closes the viewer.
struct Spot
{
    const char* what;
    int x;
    int y;
    Rgb colour;
    int tolerance;
};

// The shot's size, more colours than a few flat fills give, and the spots.
void ExpectShot(const Picture& shot, int width, int height, size_t colours, std::initializer_list<Spot> spots)
{
    // These are EXPECT checks, so one run reports the size and all the wrong spots together. The
    // colour count has to exceed the limit, not just reach it.
    EXPECT_EQ(width, shot.Width());
    EXPECT_EQ(height, shot.Height());
    EXPECT_GT(shot.ColourCount(), colours);
    for (const Spot& spot : spots)
        EXPECT_TRUE(shot.Near(spot.x, spot.y, spot.colour, spot.tolerance))
            << spot.what << ": " << gallery::Describe(shot, spot.x, spot.y);
}

// GoogleTest makes a fresh fixture for each test, so the viewer and the input connection are not
// shared between tests.
class Gallery : public ::testing::Test
{
protected:
    // GTEST_SKIP and ASSERT_TRUE return from this method, not from the test that called it. A test
    // must therefore check IsSkipped() and HasFatalFailure() straight after Open, or it would go
    // on with no skin loaded.
    void Open(const char* skin)
    {
        if (!gallery::HaveDisplay())
            GTEST_SKIP() << "no DISPLAY";
        std::string error;
        ASSERT_TRUE(m_viewer.OpenPainted(skin, error)) << error;
    }
    // Runs after a skipped or failed body too, so m_input may still be null here, as it is in a
    // test that did not call OpenInput.
    void TearDown() override
    {
        m_viewer.Close();
        if (m_input != nullptr)
            XCloseDisplay(m_input);
    }

    bool RunUntil(const std::function<bool()>& condition, int seconds = 5)
    {
        return m_viewer.RunUntil(condition, seconds);
    }
    void RunPasses(int passes) { m_viewer.RunPasses(passes); }
    template <class T>
    T* Find(const char* name)
    {
        // The lookup asks for the class as well as the name, which is what makes the cast below
        // valid. A miss is recorded as a failure but null is still returned, so a caller that must
        // not go on needs an ASSERT of its own.
        Ctrl* found = m_viewer.Root()->GetChildWithNameAndClass(name, T::TheClass(), true);
        EXPECT_NE(nullptr, found) << name;
        return static_cast<T*>(found);
    }
    // The window as it stands once the root's changes have been painted.
    Picture Shoot(const char* name)
    {
        // Handed over at once, as a host's idle call does: a control that
        // invalidates itself only at a later tick (a meter) must still end
        // up drawn whole.
        m_viewer.Root()->ExtIdle();
        RunPasses(3);
        const std::string path = gallery::ShotPath(name);
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void and this
        // one returns the picture.
        EXPECT_TRUE(m_viewer.Shot(path, error)) << error;
        // The picture is loaded before Discard is given the path, since the file may be gone
        // afterwards.
        Picture picture(path);
        gallery::Discard(path);
        return picture;
    }

    // XTEST input, for the menus.
    bool OpenInput()
    {
        // Tries up to 20 times with 100 ms between, about two seconds in all. A connection that is
        // already open is kept, so a second call opens nothing new.
        for (int attempt = 0; attempt < 20 && m_input == nullptr; ++attempt) {
            m_input = XOpenDisplay(nullptr);
            if (m_input == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // The null test comes first, so the extension is not queried on a missing connection. Both
        // cases give false, and XTEST is required by the tests that call this.
        return m_input != nullptr && XTestQueryExtension(m_input, &eventBase, &errorBase, &major, &minor);
    }
    // Takes window coordinates, while XTEST wants screen ones, so the window's place on the screen
    // is added: with the window at (100, 50), MoveTo(180, 20) sends the pointer to (280, 70). The
    // place is asked for on each call and so follows the window.
    void MoveTo(int x, int y)
    {
        int originX = 0;
        int originY = 0;
        Window child = None;
        XTranslateCoordinates(m_input, m_viewer.TopWindow(), DefaultRootWindow(m_input), 0, 0, &originX, &originY,
                              &child);
        m_viewer.Sync();
        XTestFakeMotionEvent(m_input, DefaultScreen(m_input), originX + x, originY + y, CurrentTime);
        // XSync waits until the server has processed the motion. The viewer runs in this same
        // process and thread, so it must then be given its turn to take the event in.
        XSync(m_input, False);
        m_viewer.Turn(10);
    }
    // The move comes first because an XTEST button event carries no position; it happens wherever
    // the pointer is.
    void Click(int x, int y)
    {
        MoveTo(x, y);
        Press(true);
        Press(false);
    }
    // Press and release are separate calls so that a test can hold the button down while it
    // shoots, as the table's slider editor needs.
    void Press(bool down)
    {
        m_viewer.Sync();
        XTestFakeButtonEvent(m_input, 1, down ? True : False, CurrentTime);
        XSync(m_input, False);
        m_viewer.Turn(10);
    }

    skinview::SkinViewer m_viewer;
    // A connection separate from the viewer's own. It stays null until OpenInput succeeds, and
    // TearDown closes it.
    Display* m_input = nullptr;
};

TEST_F(Gallery, ButtonsKnobsLabelsImagesLampsAndProgress)
{
    Open(GALLERY_SKINS "/buttons.skin");
    if (IsSkipped() || HasFatalFailure())
        return;
    // From here to the progress bars each control is put into the state that its sample below
    // expects; the ones left alone, such as the dark lamps, show the skin's own state.
    Find<CtrlButton>("imageDown")->SetValue(1.0f);
    Find<CtrlButton>("imageDisabled")->SetEnabled(false);
    Find<CtrlButton>("plainOn")->SetValue(1.0f);
    // The index counts from zero, so 1 selects the second button, sampled at (304, 33).
    Find<CtrlButtonGroup>("radio")->SetValue(1);
    Find<CtrlKnob>("knobStrip")->SetValue(0.0f);
    Find<CtrlKnob>("knobKeyed")->SetValue(1.0f);
    Find<CtrlKnob>("knobNeedle")->SetValue(0.8f);
    Find<CtrlKnob>("knobVector")->SetValue(0.25f);
    Find<CtrlKnob>("knobVectorWarm")->SetValue(0.75f);
    // StartAnimation is what lights an indicator. The dark lamps sampled next to these are other
    // controls that are not started.
    Find<CtrlIndicator>("lampOn")->StartAnimation();
    Find<CtrlIndicator>("ledOn")->StartAnimation();
    VProgressBar* progress = Find<VProgressBar>("progress");
    progress->setBarColour(SColour(40, 120, 220, 255));
    progress->setCompletionPercentage(65);
    VProgressBar* flat = Find<VProgressBar>("progressFlat");
    // Without shading the bar is one even colour and can be compared exactly; the shaded bar is
    // judged by how its channels relate.
    flat->SetShaded(false);
    flat->setBarColour(SColour(230, 140, 40, 255));
    flat->setCompletionPercentage(30);

    // The mouse-over look is the pointer's doing: it rests on the button.
    ASSERT_TRUE(OpenInput()) << "the server has no XTEST";
    MoveTo(180, 20);
    // The result is not checked here: if the highlight does not come within two seconds, the
    // mouse-over sample in the shot fails and names the cause. The pointer stays on the button
    // while the shot is taken.
    RunUntil([&] { return Find<CtrlButton>("imageOver")->IsHighlighted(); }, 2);

    const Picture shot = Shoot("gallery-buttons.png");
    // Samples sit near a control's corner, away from captions. The disabled one is a blend: 0.6 of
    // the backdrop {36, 40, 52} gives about 22, 24 and 31, and the remaining 64 in each channel
    // fits a grey of 160 at 0.4, which adds up to {86, 88, 95}.
    ExpectShot(shot, 420, 280, 40u, {
                          {"up image", 14, 13, {224, 224, 224}, 4},
                          {"down image of the pressed button", 84, 13, {64, 64, 64}, 4},
                          {"mouse-over image under the pointer", 154, 13, {192, 216, 255}, 4},
                          // The disabled image at 0.4 over the backdrop.
                          {"disabled image", 224, 13, {86, 88, 95}, 6},
                          {"plain box off", 14, 44, {70, 76, 92}, 4},
                          {"plain box on", 84, 44, {230, 140, 40}, 4},
                          {"radio group: the first off", 304, 13, {50, 56, 70}, 4},
                          {"radio group: the second selected", 304, 33, {80, 180, 120}, 4},
                          {"strip knob's disc", 16, 104, {80, 88, 96}, 6},
                          {"vector knob's disc", 190, 104, {90, 150, 220}, 6},
                          {"picture's left half", 20, 160, {32, 64, 192}, 4},
                          {"picture's right half", 100, 160, {224, 192, 32}, 4},
                          {"lamp lit", 296, 158, {224, 0, 0}, 6},
                          {"lamp off", 316, 158, {64, 64, 64}, 6},
                          {"vector lamp lit", 337, 159, {60, 230, 90}, 4},
                          {"vector lamp off", 357, 159, {30, 60, 40}, 4},
                          {"progress bar's unfilled end", 250, 228, {255, 255, 255}, 4},
                          {"flat progress bar", 20, 251, {230, 140, 40}, 4},
                          {"flat progress bar's unfilled end", 250, 251, {255, 255, 255}, 4},
                      });
    // The shaded bar is lit in its own colour's hues, not the track's white.
    const Rgb shaded = shot.At(20, 228);
    // A white pixel fails the first half, as its blue does not exceed its red, so an unfilled bar
    // cannot pass.
    EXPECT_TRUE(shaded.b > shaded.r + 40 && shaded.b > 150) << gallery::Describe(shot, 20, 228);
    // The opaque strip on the green key: the backdrop shows where the key
    // colour was, the disc stays, and no pixel of the key itself is left
    // (the disc's smoothed rim keeps a trace of it, as keying does).
    EXPECT_TRUE(shot.Near(62, 86, {36, 40, 52}, 4)) << "keyed knob's corner: " << gallery::Describe(shot, 62, 86);
    EXPECT_TRUE(shot.Near(66, 104, {80, 88, 96}, 6)) << "keyed knob's disc: " << gallery::Describe(shot, 66, 104);
    // Looks at the knob's whole 40 by 40 square. The tolerance of 1 counts nearly pure key colour
    // and lets blended rim pixels through.
    int keyGreen = 0;
    for (int y = 84; y < 124; ++y)
        for (int x = 60; x < 100; ++x)
            keyGreen += shot.Near(x, y, {0, 128, 0}, 1) ? 1 : 0;
    EXPECT_EQ(0, keyGreen) << "pixels of the key colour in the keyed knob";
    // The needle strip at 0.8 shows a frame whose needle points right.
    EXPECT_TRUE(shot.Near(148, 100, {208, 32, 32}, 30)) << gallery::Describe(shot, 148, 100);
}

// Copies the values into a new vector object and returns the reference that holds it. A caller
// that passes Curve(...).Get() on keeps the object alive just to the end of that statement, so the
// receiver has to take its own hold.
VObjectRef<VFloatVector> Curve(const std::vector<float>& values)
{
    VObjectRef<VFloatVector> curve(new VFloatVector(0), true);
    curve->SetElements(values.data(), static_cast<uint32_t>(values.size()));
    return curve;
}

TEST_F(Gallery, SlidersFadersLevelsPanMeterPlotAndScrollView)
{
    Open(GALLERY_SKINS "/sliders.skin");
    if (IsSkipped() || HasFatalFailure())
        return;
    // The values are fractions of each control's range, picked so that the samples fall on both
    // sides of them: the flat slider at 0.3 shows its knob at x 100 and bare track at x 190.
    Find<CtrlSlider>("flat")->SetValue01(0.3f);
    Find<CtrlSlider>("image")->SetValue01(0.6f);
    Find<CtrlSlider>("histogram")->SetValue01(0.45f);
    Find<CtrlPanSlider>("pan")->SetValue01(0.3f);
    Find<CtrlFader>("faderImage")->SetValue01(0.75f);
    Find<CtrlFader>("faderFlat")->SetValue01(0.25f);
    Find<CtrlSlider>("vertical")->SetValue01(0.5f);
    // A channel's two strips, linked as the application links them.
    CtrlLevelStrip* left = Find<CtrlLevelStrip>("levelLeft");
    CtrlLevelStrip* right = Find<CtrlLevelStrip>("levelRight");
    // The link is set in both directions because each strip carries its own partner pointer.
    left->m_pPartner = right;
    right->m_pPartner = left;
    left->SetValue01(0.6f);
    // High enough to reach the strip's red top, sampled at y 15, while the left strip at 0.6 is
    // still dark at y 30.
    right->SetValue01(0.99f);
    Find<CtrlMeter>("meter")->SetValue(0.7f);

    // An envelope and a sine over the same 64 points.
    CtrlPlot* plot = Find<CtrlPlot>("plot");
    std::vector<float> xs, envelope, sine;
    for (int i = 0; i < 64; ++i) {
        // Dividing by 63 rather than 64 puts the last of the 64 points exactly at 1, the end of
        // the x axis.
        const float x = static_cast<float>(i) / 63.0f;
        xs.push_back(x);
        // Falls from 1 at x = 0 to about -0.96 at x = 1, so it stays inside the y range set below.
        // The sine makes two full turns between -0.8 and 0.8.
        envelope.push_back(2.0f * std::exp(-4.0f * x) - 1.0f);
        sine.push_back(0.8f * std::sin(2.0f * 3.14159265f * 2.0f * x));
    }
    plot->SetXVector(Curve(xs).Get());
    // The colour object, like the curve, is a temporary that this statement alone keeps alive; the
    // plot is drawn later and needs holds of its own.
    plot->AddYVector(Curve(envelope).Get(), VObjectRef<VColour>(new VColour(SColour(240, 200, 90, 255)), true).Get());
    plot->AddYVector(Curve(sine).Get(), VObjectRef<VColour>(new VColour(SColour(90, 200, 240, 255)), true).Get());
    plot->SetXAxisRange(0, 1);
    plot->SetYAxisRange(-1, 1);
    plot->Invalidate();

    // The scroll view's content is a panel larger than the view, scrolled a
    // little into it.
    CtrlScrollView* scroll = Find<CtrlScrollView>("scroll");
    VObjectRef<Ctrl> content(Find<CtrlPanel>("scrollContent"));
    // The panel leaves its old parent before the scroll view receives it, and the local reference
    // holds it while it has no parent.
    content->GetParent()->RemoveChild(content.Get());
    scroll->SetScrollCtrl(content.Get());
    // Negative offsets move the content left and up, so the panel's point (20, 30) comes to the
    // view's top left corner.
    scroll->SetScrollCtrlPosition(SPoint(-20, -30));

    const Picture shot = Shoot("gallery-sliders.png");
    // Several entries come in pairs, one on each side of a value. The pan slider at 0.3 stands
    // left of its centre, so the bar runs from the knob to the centre: blue at x 95, still white
    // at x 150.
    ExpectShot(shot, 460, 330, 40u, {
                          {"flat slider's knob", 100, 20, {230, 140, 40}, 4},
                          {"flat slider's track", 190, 20, {60, 66, 82}, 4},
                          {"image slider's knob", 128, 45, {96, 96, 96}, 4},
                          {"histogram lit to its value", 60, 75, {32, 160, 64}, 4},
                          {"histogram dark past its value", 150, 75, {48, 48, 48}, 4},
                          {"pan bar from the knob to the centre, blue on the left", 95, 108, {0, 0, 255}, 4},
                          {"pan track right of the centre", 150, 108, {255, 255, 255}, 4},
                          {"image fader's head", 275, 117, {208, 208, 208}, 4},
                          {"flat fader's head", 310, 45, {90, 150, 220}, 4},
                          {"left level strip lit below its level", 366, 100, {32, 192, 32}, 4},
                          {"left level strip dark above its level", 366, 30, {24, 24, 24}, 4},
                          {"right level strip lit into its red top", 378, 15, {224, 32, 32}, 4},
                          {"scrolled content: the picture's blue half", 393, 20, {32, 64, 192}, 4},
                          {"scrolled content: the picture's yellow half", 430, 20, {224, 192, 32}, 4},
                          {"meter needle at 0.7", 402, 258, {200, 20, 20}, 8},
                          // Where the needle stood at 0 before the value moved.
                          {"meter face clear of the old needle", 380, 285, {244, 236, 208}, 4},
                          {"plot ground", 60, 145, {16, 18, 24}, 4},
                      });
    // Both curves: the envelope starts high at the left edge, the sine
    // crosses the middle; each in its own colour somewhere on its column.
    const auto columnHas = [&](int x, Rgb colour) {
        // A curve's exact height in a column depends on scaling and line smoothing, so the plot's
        // height is searched and a wide tolerance of 40 accepts softened line pixels.
        for (int y = 130; y < 250; ++y)
            if (shot.Near(x, y, colour, 40))
                return true;
        return false;
    };
    EXPECT_TRUE(columnHas(30, {240, 200, 90})) << "the envelope";
    EXPECT_TRUE(columnHas(30, {90, 200, 240})) << "the sine";
    EXPECT_TRUE(columnHas(200, {240, 200, 90}) && columnHas(200, {90, 200, 240})) << "both, further right";
}

// Opens its menu under the button when the button reports the press.
struct MenuOpener : ICtrlListener
{
    void ControlEvent(CtrlEvent* event) override
    {
        // Ignores the event until both pointers are set. The height less one puts the menu on the
        // button's last pixel row, so no gap shows between them: a button 24 high gives y 23.
        if (event->EventID() == CtrlEvent::kCtrlValCh && button != nullptr && menu != nullptr)
            menu->Appear(SPoint(0, button->Height() - 1), -1, button, 20, 0);
    }
    // Plain pointers that own nothing: the button and the menu must outlive the time this listener
    // is attached.
    CtrlButton* button = nullptr;
    CtrlOptionMenu* menu = nullptr;
};

// The middle of a control, in window coordinates.
SPoint Centre(const Ctrl* control)
{
    // Halves are cut to whole pixels: an origin of 100 and a width of 25 give 112. The rectangle
    // must be current, so for a menu's rows this is called once the menu is open.
    const SRect r = control->AbsRect();
    return SPoint(r.m_origin.m_x + r.m_size.m_width / 2, r.m_origin.m_y + r.m_size.m_height / 2);
}

TEST_F(Gallery, ComboBoxAndMenuButtonMenusOpenByClicksWithASubMenu)
{
    Open(GALLERY_SKINS "/menus.skin");
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(OpenInput()) << "the server has no XTEST";
    CtrlComboBox* combo = Find<CtrlComboBox>("combo");
    CtrlButton* button = Find<CtrlButton>("menuButton");
    // Find has already recorded a missing control; this stops the test before a null is used.
    ASSERT_TRUE(combo != nullptr && button != nullptr);
    for (const char* rate : {"44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz"})
        combo->AddItem(rate, nullptr, SColour(0, 0, 0, 255));
    // Indices count from zero, so this picks "48000 Hz".
    combo->SetCurrentSelection(1);

    CtrlStyle* found = CtrlStyle::FindStyleWithName("mgMenu");
    // FindStyleWithName gives a general style, so its class is checked before the cast on the next
    // line relies on it.
    ASSERT_TRUE(found != nullptr && found->IsKindOfClass(CtrlOptionMenuStyle::TheClass()));
    CtrlOptionMenuStyle* style = static_cast<CtrlOptionMenuStyle*>(found);
    VObjectRef<VImage> icon(VImage::ImageFromFile(GALLERY_SKINS "/menuicon16.png"), true);
    ASSERT_NE(nullptr, icon.Get());
    VObjectRef<CtrlOptionMenu> kits(new CtrlOptionMenu(style), true);
    for (const char* kit : {"808", "909", "Acoustic"})
        kits->AddItem(nullptr, kit, CmdEvent(0, SValue(), nullptr), true);
    VObjectRef<CtrlOptionMenu> menu(new CtrlOptionMenu(style), true);
    // The order is part of the test, because rows are fetched by index below and the divider takes
    // one too: Kick 0, Snare 1, Swing 2, divider 3, Kits 4, Export 5.
    menu->AddItem(icon.Get(), "Kick", CmdEvent(0, SValue(), nullptr), true);
    menu->AddItem(nullptr, "Snare", CmdEvent(0, SValue(), nullptr), true);
    menu->AddCheckItem(true, "Swing", CmdEvent(0, SValue(), nullptr), true);
    menu->AddDivider();
    menu->AddSubMenu("Kits", kits.Get(), true, nullptr);
    menu->AddItem(nullptr, "Export", CmdEvent(0, SValue(), nullptr), false);
    MenuOpener opener;
    opener.button = button;
    opener.menu = menu.Get();
    // The opener sits on this test's stack, so the listener has to be cleared before the test
    // ends.
    button->SetListener(&opener);

    // The combo box's menu, opened by a click, below the box.
    const SPoint comboAt = Centre(combo);
    Click(comboAt.m_x, comboAt.m_y);
    // Having a parent is what this test takes as the sign that a menu is showing. The 5 second
    // default gives the viewer time to handle the click.
    ASSERT_TRUE(RunUntil([&] { return combo->GetMenu()->GetParent() != nullptr; })) << "a click opens the menu";
    RunPasses(2);
    const Picture comboShot = Shoot("gallery-combo.png");
    ExpectShot(comboShot, 440, 300, 20u, {});
    const SRect comboMenu = combo->GetMenu()->AbsRect();
    // Takes the box as starting at y 26 and being 24 high; the menu may overlap it by two pixels,
    // so 48 is the least accepted.
    EXPECT_GE(comboMenu.m_origin.m_y, 26 + 24 - 2) << "the menu opens below the box";
    EXPECT_EQ(4, combo->GetMenu()->Count());
    {
        // The menu's rows in the class's menu colours, not the backdrop.
        const SPoint row = Centre(combo->GetItemAtIndex(3));
        // Six pixels in from the menu's right edge, level with the last row's middle, where the
        // row's fill shows rather than its text.
        EXPECT_FALSE(comboShot.Near(comboMenu.m_origin.m_x + comboMenu.m_size.m_width - 6, row.m_y, {36, 40, 52}, 10))
            << gallery::Describe(comboShot, comboMenu.m_origin.m_x + comboMenu.m_size.m_width - 6, row.m_y);
    }
    // A click outside closes it.
    Click(430, 290);
    // The first menu must be gone before the next click, or that click could serve to close it
    // instead of pressing the menu button.
    ASSERT_TRUE(RunUntil([&] { return combo->GetMenu()->GetParent() == nullptr; })) << "a click outside closes it";

    // The menu button's menu, then its sub-menu by resting on "Kits".
    const SPoint buttonAt = Centre(button);
    Click(buttonAt.m_x, buttonAt.m_y);
    ASSERT_TRUE(RunUntil([&] { return menu->GetParent() != nullptr; })) << "a click opens the button's menu";
    RunPasses(1);
    // Index 4 is "Kits", since the divider before it holds index 3.
    CtrlOptionMenuItem* kitsItem = menu->GetItemAtIndex(4);
    ASSERT_NE(nullptr, kitsItem);
    const SPoint kitsAt = Centre(kitsItem);
    // Two steps within the same row, so the item sees the pointer move and then rest. The sub-menu
    // opens after a rest, which is why the next line waits for it.
    MoveTo(kitsAt.m_x - 10, kitsAt.m_y);
    MoveTo(kitsAt.m_x, kitsAt.m_y);
    ASSERT_TRUE(RunUntil([&] { return kits->GetParent() != nullptr; })) << "resting on the item opens the sub-menu";
    RunPasses(1);
    // Into the sub-menu, onto its second row.
    CtrlOptionMenuItem* nine = kits->GetItemAtIndex(1);
    ASSERT_NE(nullptr, nine);
    const SPoint nineAt = Centre(nine);
    // Goes sideways at the height of "Kits" first, and down to the wanted row once inside the
    // sub-menu. A slanting path would cross other rows of the parent menu, and those could take
    // the highlight.
    MoveTo(nineAt.m_x - 20, kitsAt.m_y);
    MoveTo(nineAt.m_x, nineAt.m_y);
    // Not checked here: a row that failed to become targeted shows up as a wrong colour in the
    // shot below.
    RunUntil([&] { return nine->IsTargeted(); }, 2);
    RunPasses(2);
    const Picture shot = Shoot("gallery-menus.png");
    EXPECT_TRUE(kitsItem->IsTargeted()) << "the sub-menu's item stays highlighted";
    const SRect subRect = kits->AbsRect();
    const SRect menuRect = menu->AbsRect();
    // Measured from the middle of the parent menu rather than its right edge, so the two menus may
    // overlap.
    EXPECT_GT(subRect.m_origin.m_x, menuRect.m_origin.m_x + menuRect.m_size.m_width / 2) << "the sub-menu opens to the right";
    const SRect kitsRow = kitsItem->AbsRect();
    const SRect nineRow = nine->AbsRect();
    const SRect kickRow = menu->GetItemAtIndex(0)->AbsRect();
    // Points lie three or four pixels in from a row's corner, clear of its text. Both highlighted
    // rows are sampled in one shot, so the parent's item and the sub-menu's row must be lit at the
    // same time.
    ExpectShot(shot, 440, 300, 20u, {
                          {"the targeted sub-menu item's highlight", kitsRow.m_origin.m_x + 3, kitsRow.m_origin.m_y + 3,
                           {37, 112, 226}, 8},
                          {"the sub-menu's targeted row", nineRow.m_origin.m_x + nineRow.m_size.m_width - 4,
                           nineRow.m_origin.m_y + 3, {37, 112, 226}, 8},
                          {"a plain row's fill", kickRow.m_origin.m_x + kickRow.m_size.m_width - 4,
                           kickRow.m_origin.m_y + 3, {246, 244, 236}, 8},
                      });
    // The icon's blue disc in the first row's icon column.
    bool iconSeen = false;
    // Searches the first 24 pixels of the row's middle line, as the icon's exact place in its
    // column is not fixed here, and stops at the first match.
    for (int x = kickRow.m_origin.m_x; x < kickRow.m_origin.m_x + 24 && !iconSeen; ++x)
        iconSeen = shot.Near(x, kickRow.m_origin.m_y + kickRow.m_size.m_height / 2, {48, 96, 192}, 24);
    EXPECT_TRUE(iconSeen) << "the menu icon";

    // A click outside closes the whole chain.
    Click(430, 290);
    EXPECT_TRUE(RunUntil([&] { return menu->GetParent() == nullptr && kits->GetParent() == nullptr; }));
    // TearDown closes the viewer after this function's locals are gone, so the button must not
    // keep pointing at the opener.
    button->SetListener(nullptr);
}

// A drum mixer's rows: names, levels and a picture per sound.
struct MixerRows : ICtrlTableViewDataSource, ICtrlTableViewDelegate
{
    int TableView_NumberOfRowsInTableView(CtrlTableView*) override { return static_cast<int>(names.size()); }
    // Text values are returned through the single member cell, which the next text request
    // overwrites, so the table has to use one value before it asks for another. A column that is
    // neither sound nor level gets the picture, and a row out of range gets null.
    VObject* TableView_ObjectValueForTableColumnAndRow(CtrlTableView*, CtrlTableColumn* column, int row) override
    {
        if (row < 0 || row >= static_cast<int>(names.size()))
            return nullptr;
        if (column == soundColumn) {
            cell = VString(names[row]);
            return &cell;
        }
        if (column == levelColumn) {
            // Adding 0.5 before the cut to a whole number rounds to the nearest percent: a level
            // of 0.126 gives 13.1 and shows as 13.
            cell = VString(std::to_string(static_cast<int>(levels[row] * 100.0f + 0.5f)).c_str());
            return &cell;
        }
        return picture;
    }
    void TableView_SetObjectValueForTableColumnAndRow(CtrlTableView*, CtrlTableColumn*, int row, VObject* value,
                                                      bool finished) override
    {
        // The value is the edit control itself rather than a number object, hence the cast to
        // Ctrl. A null value or a bad row changes no level, but a finished edit is still counted.
        if (value != nullptr && row >= 0 && row < static_cast<int>(levels.size()))
            levels[row] = static_cast<Ctrl*>(value)->FloatValue();
        finishedEdits += finished ? 1 : 0;
    }
    bool TableView_FloatValueForTableColumnAndRowWithEditControl(CtrlTableView*, CtrlTableColumn*, int row,
                                                                 float& value) override
    {
        // Gives the editor its starting value. The row is used as it comes, so it must be a valid
        // one.
        value = levels[row];
        return true;
    }
    bool TableView_ShouldEditTableColumnRow(CtrlTableView*, CtrlTableColumn* column, int) override
    {
        // Limits editing to the level column; a press on a name or a picture opens no editor.
        return column == levelColumn;
    }

    std::vector<const char*> names{"Kick", "Snare", "Clap", "Closed hat", "Open hat", "Low tom",
                                   "Mid tom", "High tom", "Rim", "Cowbell", "Crash", "Ride",
                                   "Shaker", "Conga", "Claves"};
    // Must have as many entries as names: the cell lookup checks the row against names and then
    // reads levels with it.
    std::vector<float> levels = std::vector<float>(15, 0.5f);
    VObject* picture = nullptr;
    // The columns are told apart by pointer. While these are null, a real column matches neither
    // and its cells would get the picture.
    CtrlTableColumn* soundColumn = nullptr;
    CtrlTableColumn* levelColumn = nullptr;
    VString cell;
    int finishedEdits = 0;
};

TEST_F(Gallery, ListBoxAndTableWithHeaderSortArrowAndAnOpenSliderEditor)
{
    Open(GALLERY_SKINS "/lists.skin");
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(OpenInput()) << "the server has no XTEST";
    MixerRows rows;
    VObjectRef<VImage> picture(VImage::ImageFromFile(GALLERY_SKINS "/cell12.png"), true);
    ASSERT_NE(nullptr, picture.Get());
    // A plain pointer: the local reference above keeps the image alive while the table draws with
    // it.
    rows.picture = picture.Get();

    // More coloured lines than the box shows, so its bar appears.
    CtrlListBox* list = Find<CtrlListBox>("list");
    ASSERT_NE(nullptr, list);
    for (size_t i = 0; i < rows.names.size(); ++i) {
        VObjectRef<VApplication::VText> line(VApplication::VText::NewText(), true);
        line->SetText(rows.names[i]);
        line->SetColour(i % 3 == 2 ? SColour(200, 40, 40, 255) : SColour(20, 24, 32, 255));
        list->GetLines()->AddObject(line.Get());
    }
    // The lines went straight into the list's array, so the scroll bar has to be worked out again
    // by hand.
    list->CalcScrollBar();
    list->SetSelection(2, false);

    CtrlTableView* table = Find<CtrlTableView>("table");
    ASSERT_NE(nullptr, table);
    table->SetDataSource(&rows);
    table->SetDelegate(&rows);
    const std::pair<const char*, int> columns[] = {{"Sound", 110}, {"Level", 100}, {"Pic", 40}};
    for (const auto& [title, width] : columns) {
        VObjectRef<CtrlTableColumn> column(new CtrlTableColumn(), true);
        column->SetMaxWidth(width);
        column->CreateColumnHeaderWithTitle(title);
        table->AddTableColumn(column.Get());
    }
    // Read back once the columns are in the table, and before Update, so that the first cells
    // asked for already find their column.
    rows.soundColumn = table->GetTableColumns()->ObjectAtIndex(0);
    rows.levelColumn = table->GetTableColumns()->ObjectAtIndex(1);
    CtrlTableColumn* level = rows.levelColumn;
    // Sets the header's look alone: the rows stay in the order that names has.
    table->m_isSorted = true;
    table->m_sortColumn = rows.soundColumn;
    table->m_sortArrowDown = true;
    CtrlStyle* sliderStyle = CtrlStyle::FindStyleWithName("lgCellSlider");
    ASSERT_NE(nullptr, sliderStyle);
    // One slider serves the whole column. The local reference also lets the test ask for its
    // rectangle later.
    VObjectRef<CtrlSlider> editor(new CtrlSlider(sliderStyle), true);
    level->SetEditable(true);
    level->SetEditCtrl(editor.Get(), true);
    table->Update();
    table->Invalidate();
    RunPasses(2);

    // A press in row 3's level cell opens the slider there; held, it stays.
    const SRect levelRect = level->AbsRect();
    const int rowHeight = table->m_rowHeight;
    // The column's rectangle starts at row 0, below the header, so row 3 begins three row heights
    // down and half a height more reaches its middle: rows 16 high would give 56.
    MoveTo(levelRect.m_origin.m_x + 70, levelRect.m_origin.m_y + 3 * rowHeight + rowHeight / 2);
    // The button stays down until after the shot, because letting go closes the editor.
    Press(true);
    ASSERT_TRUE(RunUntil([&] { return level->IsEditing(); }, 2)) << "the press opens the slider editor";
    EXPECT_EQ(3, table->GetSelectedRow());
    RunPasses(2);
    const Picture shot = Shoot("gallery-lists.png");
    const SRect listRect = list->AbsRect();
    const SRect header = table->GetHeaderView()->AbsRect();
    const SRect sound = table->GetTableColumns()->ObjectAtIndex(0)->AbsRect();
    const SRect slider = editor->AbsRect();
    ExpectShot(shot, 460, 260, 40u, {
                          {"the list's selected line", listRect.m_origin.m_x + 100, listRect.m_origin.m_y + 2 + 2 * 13 + 2,
                           {37, 112, 226}, 8},
                          {"an unselected line's fill", listRect.m_origin.m_x + 100, listRect.m_origin.m_y + 2 + 5 * 13 + 6,
                           {246, 244, 236}, 8},
                          {"the header off the sort column", level->AbsRect().m_origin.m_x + level->Width() - 4,
                           header.m_origin.m_y + 2, {70, 76, 92}, 8},
                          {"the sort column's header", sound.m_origin.m_x + 4, header.m_origin.m_y + 2,
                           {230, 140, 40}, 8},
                          {"an even row", sound.m_origin.m_x + sound.m_size.m_width - 6, sound.m_origin.m_y + 4 * rowHeight + 2,
                           {246, 244, 236}, 8},
                          {"an odd row", sound.m_origin.m_x + sound.m_size.m_width - 6, sound.m_origin.m_y + 5 * rowHeight + 2,
                           {226, 230, 238}, 8},
                          {"the selected row", sound.m_origin.m_x + sound.m_size.m_width - 6, sound.m_origin.m_y + 3 * rowHeight + 2,
                           {120, 170, 240}, 8},
                      });
    // The selected line (a red one) is legible on its bar: its text stands
    // out from the bar's blue (white glyphs, smoothed, reach about 4:1), and
    // none of it is left in the line's red.
    {
        const int left = listRect.m_origin.m_x + 4;
        const int top = listRect.m_origin.m_y + 2 + 2 * 13;
        // A ratio of 1 means equal colours, so the search starts from no contrast and keeps the
        // best pixel found. The limit of 3.5 leaves room below the 4 or so that smoothed glyphs
        // reach.
        double strongest = 1.0;
        int red = 0;
        for (int y = top; y < top + 12; ++y)
            for (int x = left; x < left + 100; ++x) {
                strongest = std::max(strongest, gallery::ContrastRatio(shot.At(x, y), {37, 112, 226}));
                red += shot.Near(x, y, {200, 40, 40}, 40) ? 1 : 0;
            }
        EXPECT_GE(strongest, 3.5) << "the selected line's text against its bar";
        EXPECT_EQ(0, red) << "pixels of the line's own red on the bar";
    }
    // The slider fills its cell in the slider style's colours, not the row's.
    EXPECT_EQ(levelRect.m_origin.m_y + 3 * rowHeight, slider.m_origin.m_y);
    bool knobSeen = false;
    // The knob's place depends on the slider's value, so the cell's middle line is searched across
    // its width.
    for (int x = slider.m_origin.m_x; x < slider.m_origin.m_x + slider.m_size.m_width && !knobSeen; ++x)
        knobSeen = shot.Near(x, slider.m_origin.m_y + slider.m_size.m_height / 2, {200, 40, 160}, 12);
    EXPECT_TRUE(knobSeen) << "the editor's knob";
    // The sort arrow: header-text pixels near the sort column's right end.
    bool arrowSeen = false;
    // Covers the last 14 pixels of the sort column's header over its full height, away from the
    // title at the left, and stops at the first pixel in the text colour.
    for (int x = sound.m_origin.m_x + sound.m_size.m_width - 14; x < sound.m_origin.m_x + sound.m_size.m_width && !arrowSeen; ++x)
        for (int y = header.m_origin.m_y; y < header.m_origin.m_y + header.m_size.m_height && !arrowSeen; ++y)
            arrowSeen = shot.Near(x, y, {240, 240, 245}, 40);
    EXPECT_TRUE(arrowSeen) << "the sort arrow";

    // The release ends the edit and takes the slider away.
    Press(false);
    EXPECT_TRUE(RunUntil([&] { return !level->IsEditing(); }, 2)) << "the release closes the editor";
    // Values reported during the press do not count, just the one call marked as finished.
    EXPECT_EQ(1, rows.finishedEdits);
    // The rows object is a local and the table lives on until TearDown, so both pointers to it are
    // cleared first.
    table->SetDataSource(nullptr);
    table->SetDelegate(nullptr);
}

} // namespace
