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
#include "VCtrl/CtrlMeter.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlPanSlider.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlPlot.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlScrollView.h"
#include "VCtrl/CtrlSlider.h"
#include "VCtrl/VProgressBar.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

// Under AddressSanitizer: fontconfig's font caches (filled through pango's
// font map) and cairo's per-display data behind the root view's surface
// live as long as the process and nobody frees them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:NativeRootViewX11::Build\n";
}

// Full stacks through the libraries (built without frame pointers), so that
// the suppressions above match by the caller and nothing more.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace {

using namespace VCtrl;
using gallery::Picture;
using gallery::Rgb;

struct Spot
{
    const char* what;
    int x;
    int y;
    Rgb colour;
    int tolerance;
};

void ExpectSpots(const Picture& shot, std::initializer_list<Spot> spots)
{
    for (const Spot& spot : spots)
        EXPECT_TRUE(shot.Near(spot.x, spot.y, spot.colour, spot.tolerance))
            << spot.what << ": " << gallery::Describe(shot, spot.x, spot.y);
}

class Gallery : public ::testing::Test
{
protected:
    void Open(const char* skin)
    {
        if (!gallery::HaveDisplay())
            GTEST_SKIP() << "no DISPLAY";
        skinview::Options options;
        options.skin = skin;
        std::string error;
        ASSERT_TRUE(m_viewer.Open(options, error)) << error;
        RunUntil([this] { return m_viewer.Passes() >= 2; });
    }
    void TearDown() override
    {
        m_viewer.Close();
        if (m_input != nullptr)
            XCloseDisplay(m_input);
    }

    template <class Condition>
    bool RunUntil(Condition condition, int seconds = 5)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= giveUp)
                return false;
            m_viewer.Turn(10);
        }
        return true;
    }
    void RunPasses(int passes)
    {
        const int until = m_viewer.Passes() + passes;
        RunUntil([&] { return m_viewer.Passes() >= until; });
    }
    template <class T>
    T* Find(const char* name)
    {
        Ctrl* found = m_viewer.Root()->GetChildWithNameAndClass(name, T::TheClass(), true);
        EXPECT_NE(nullptr, found) << name;
        return static_cast<T*>(found);
    }
    // The window as it stands once the root's changes have been painted.
    Picture Shoot(const char* name)
    {
        // The viewer's timer passes do not hand the root's invalid
        // rectangles to the window by themselves (only input does).
        m_viewer.Root()->ExtIdle();
        RunPasses(2);
        const std::string path = gallery::ShotPath(name);
        std::string error;
        EXPECT_TRUE(m_viewer.Shot(path, error)) << error;
        Picture picture(path);
        gallery::Discard(path);
        return picture;
    }

    // XTEST input, for the menus.
    bool OpenInput()
    {
        for (int attempt = 0; attempt < 20 && m_input == nullptr; ++attempt) {
            m_input = XOpenDisplay(nullptr);
            if (m_input == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        return m_input != nullptr && XTestQueryExtension(m_input, &eventBase, &errorBase, &major, &minor);
    }
    void MoveTo(int x, int y)
    {
        int originX = 0;
        int originY = 0;
        Window child = None;
        XTranslateCoordinates(m_input, m_viewer.TopWindow(), DefaultRootWindow(m_input), 0, 0, &originX, &originY,
                              &child);
        XTestFakeMotionEvent(m_input, DefaultScreen(m_input), originX + x, originY + y, CurrentTime);
        XSync(m_input, False);
        m_viewer.Turn(10);
    }
    void Click(int x, int y)
    {
        MoveTo(x, y);
        XTestFakeButtonEvent(m_input, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_input, 1, False, CurrentTime);
        XSync(m_input, False);
        m_viewer.Turn(10);
    }

    skinview::SkinViewer m_viewer;
    Display* m_input = nullptr;
};

TEST_F(Gallery, ButtonsKnobsLabelsImagesLampsAndProgress)
{
    Open(GALLERY_SKINS "/buttons.skin");
    if (IsSkipped() || HasFatalFailure())
        return;
    Find<CtrlButton>("imageDown")->SetValue(1.0f);
    Find<CtrlButton>("imageDisabled")->SetEnabled(false);
    Find<CtrlButton>("plainOn")->SetValue(1.0f);
    Find<CtrlButtonGroup>("radio")->SetValue(1);
    Find<CtrlKnob>("knobStrip")->SetValue(0.0f);
    Find<CtrlKnob>("knobKeyed")->SetValue(1.0f);
    Find<CtrlKnob>("knobNeedle")->SetValue(0.8f);
    Find<CtrlKnob>("knobVector")->SetValue(0.25f);
    Find<CtrlKnob>("knobVectorWarm")->SetValue(0.75f);
    Find<CtrlIndicator>("lampOn")->StartAnimation();
    Find<CtrlIndicator>("ledOn")->StartAnimation();
    VProgressBar* progress = Find<VProgressBar>("progress");
    progress->setBarColour(SColour(40, 120, 220, 255));
    progress->setCompletionPercentage(65);
    VProgressBar* flat = Find<VProgressBar>("progressFlat");
    flat->SetShaded(false);
    flat->setBarColour(SColour(230, 140, 40, 255));
    flat->setCompletionPercentage(30);

    // The mouse-over look is the pointer's doing: it rests on the button.
    ASSERT_TRUE(OpenInput()) << "the server has no XTEST";
    MoveTo(180, 20);
    RunUntil([&] { return Find<CtrlButton>("imageOver")->IsHighlighted(); }, 2);

    const Picture shot = Shoot("gallery-buttons.png");
    EXPECT_EQ(420, shot.Width());
    EXPECT_EQ(280, shot.Height());
    EXPECT_GT(shot.ColourCount(), 40u);
    ExpectSpots(shot, {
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
    EXPECT_TRUE(shaded.b > shaded.r + 40 && shaded.b > 150) << gallery::Describe(shot, 20, 228);
    // The needle strip at 0.8 shows a frame whose needle points right.
    EXPECT_TRUE(shot.Near(148, 100, {208, 32, 32}, 30)) << gallery::Describe(shot, 148, 100);
}

} // namespace
