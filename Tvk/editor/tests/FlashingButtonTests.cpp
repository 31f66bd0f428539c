// The flashing buttons with the GUI timer ticked by hand: the pulse and the
// single fade tick by tick, stopping and restarting, standing still inside a
// hidden panel, the auto-hiding button's visibility and clicks, and the
// overlay each one draws.

#include "RootedControlFixture.h"

#include "RecordingGraphicsContext.h"

#include "editor/FlashingButton.h"
#include "editor/Styles.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace FlashingButtonTests_ {

namespace {

using drawtest::RecordingGraphicsContext;

// One period of the pulse, tick by tick from a start.
const std::vector<int> kPulse = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 120,
                                 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0};

// Drives three kinds of flashing button through the shared static timer, one hand-made tick at a
// time, and compares the overlay alpha after each tick with a worked-out sequence. The buttons sit
// in a panel under the fixture's root, so a test can hide the parent or send mouse events through
// the root. Clicks are seen through a listener that stores event ids, and drawing through a
// recording context whose last call is taken as the overlay. A button has to be started before
// ticks change its alpha.
class CountingListener : public VCtrl::ICtrlListener
{
public:
    void ControlEvent(VCtrl::CtrlEvent* event) override { m_ids.push_back(event->EventID()); }
    std::vector<int> m_ids;
};

class FlashingButtonTest : public editortest::RootedControlFixture
{
protected:
    void SetUp() override
    {
        RootedControlFixture::SetUp();
        m_panel = VObjectRef<VCtrl::Ctrl>(new VCtrl::Ctrl(), true);
        // The panel needs the root made by the base set-up. Its offset of (10, 10) adds to the
        // position of a button inside it when a test works out root coordinates.
        m_panel->Init(0, SRect(10, 10, 150, 80), m_root.Get(), nullptr);
    }
    void ReleaseControls() override { m_panel = VObjectRef<VCtrl::Ctrl>(); }

    template <class T>
    VObjectRef<T> Add(const SRect& rect)
    {
        VObjectRef<T> button(new T(), true);
        // The listener is a fixture member, so it outlives the button references held in the test
        // bodies.
        button->Init(7, rect, m_panel.Get(), &m_listener);
        return button;
    }

    // One pass over the timer's callback list stands for one timer period and moves every running
    // button together.
    static void Tick() { VCtrl::CStaticTimer::Get()->ProcessCallbackList(); }

    template <class T>
    static std::vector<int> Alphas(T& button, size_t ticks)
    {
        std::vector<int> alphas;
        // The alpha is read after the tick, so the starting value is not in the result. Some
        // callers drop the result and use this just to let time pass.
        for (size_t i = 0; i < ticks; ++i) {
            Tick();
            alphas.push_back(button.OverlayAlpha());
        }
        return alphas;
    }

    // The button's last drawing call when it is the overlay's kind.
    static std::vector<std::string> Overlays(VCtrl::Ctrl& button, const char* call)
    {
        RecordingGraphicsContext context;
        button.Draw(context);
        // rfind from position 0 is a prefix test, and the added bracket makes the whole call name
        // match, not just its beginning. An empty result means the last call was something other
        // than the overlay.
        if (context.Calls().empty() || context.Calls().back().rfind(std::string(call) + "(", 0) != 0)
            return {};
        return {context.Calls().back()};
    }

    VObjectRef<VCtrl::Ctrl> m_panel;
    CountingListener m_listener;
};

// From 0 the alpha reaches 120 in 12 ticks, holds for one, is back at 0 after 12 more and holds
// for one again: 12 + 1 + 12 + 1 = 26.
TEST_F(FlashingButtonTest, ThePulseRisesAndFallsInTenAndRepeatsEveryTwentySixTicks)
{
    VObjectRef<FlashingButton> button = Add<FlashingButton>(SRect(0, 0, 40, 20));
    EXPECT_TRUE(button->IsPaused());
    EXPECT_EQ(0, button->OverlayAlpha());
    EXPECT_EQ((std::vector<int>(3, 0)), Alphas(*button, 3)) << "idle buttons do not tick";

    button->DoStartFlashing();
    EXPECT_FALSE(button->IsPaused());
    EXPECT_EQ(0, button->OverlayAlpha());
    std::vector<int> twoPeriods = kPulse;
    twoPeriods.insert(twoPeriods.end(), kPulse.begin(), kPulse.end());
    EXPECT_EQ(twoPeriods, Alphas(*button, twoPeriods.size()));

    // Stopped mid-pulse: no overlay at once, the timer paused, the alpha kept.
    Alphas(*button, 14);
    // Two full periods ended at 0, so 14 more ticks pass the held 120 and land on the first
    // falling step.
    ASSERT_EQ(110, button->OverlayAlpha());
    ASSERT_FALSE(button->IsRising());
    EXPECT_EQ(1u, Overlays(*button, "DrawRoundedRectSolid").size());
    button->DoStopFlashing();
    EXPECT_TRUE(button->IsPaused());
    EXPECT_TRUE(Overlays(*button, "DrawRoundedRectSolid").empty());
    // The alpha stays at 110 although nothing is drawn, so the drawing must depend on the flashing
    // state and not on the alpha alone.
    EXPECT_EQ((std::vector<int>(2, 110)), Alphas(*button, 2));

    // A restart, also one during a flash, begins at nothing and rises.
    for (int start = 0; start < 2; ++start) {
        // The first round starts from the stopped 110, the second from a running flash at 30; both
        // must drop to 0 first.
        button->DoStartFlashing();
        EXPECT_EQ(0, button->OverlayAlpha());
        EXPECT_TRUE(button->IsRising());
        EXPECT_EQ((std::vector<int>{10, 20, 30}), Alphas(*button, 3));
    }
}

TEST_F(FlashingButtonTest, InsideAHiddenPanelTheAnimationStandsStill)
{
    VObjectRef<FlashingButton> pulsing = Add<FlashingButton>(SRect(0, 0, 40, 20));
    VObjectRef<SingleFlashButton> single = Add<SingleFlashButton>(SRect(0, 30, 40, 20));
    pulsing->DoStartFlashing();
    single->DoFlash();
    Alphas(*pulsing, 4);
    m_panel->SetVisible(false);
    // Four ticks brought the pulse to 40 and the single fade to 190 - 4 * 5 = 170. The panel is
    // hidden, not the buttons, so their animation has to heed the parent's visibility.
    EXPECT_EQ((std::vector<int>(5, 40)), Alphas(*pulsing, 5));
    EXPECT_EQ(170, single->OverlayAlpha());
    m_panel->SetVisible(true);
    EXPECT_EQ((std::vector<int>{50, 60}), Alphas(*pulsing, 2));
    EXPECT_EQ(160, single->OverlayAlpha());
}

TEST_F(FlashingButtonTest, TheAutoHidingButtonIsOnlyThereAndClickableWhileItFlashes)
{
    VObjectRef<AutoHideFlashingButton> button = Add<AutoHideFlashingButton>(SRect(20, 20, 40, 20));
    // Panel offset plus button offset is 30, so the button covers 30 to 70 by 30 to 50 in the
    // root, and (40, 40) lies inside.
    const SPoint inside(10 + 30, 10 + 30);
    // Clearing the ids first makes the answer depend on this press and release alone.
    auto click = [&] {
        m_listener.m_ids.clear();
        m_root->OnMouseLButtonDown(inside, 0);
        m_root->OnMouseLButtonUp(inside, 0);
        return !m_listener.m_ids.empty();
    };
    EXPECT_FALSE(button->IsVisible());
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_FALSE(click());

    button->DoStartFlashing();
    EXPECT_TRUE(button->IsVisible());
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ((std::vector<int>{10, 20}), Alphas(*button, 2));
    EXPECT_TRUE(click());
    // The click does not end the flash: the overlay is still drawn after it.
    EXPECT_EQ(1u, Overlays(*button, "DrawRoundedRectSolid").size());

    button->DoStopFlashing();
    EXPECT_FALSE(button->IsVisible());
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_TRUE(button->IsPaused());
    EXPECT_FALSE(click());
}

TEST_F(FlashingButtonTest, ASingleFlashFadesInFivesOverThirtyEightTicksAndRestartsAtTheTop)
{
    VObjectRef<SingleFlashButton> button = Add<SingleFlashButton>(SRect(0, 0, 30, 16));
    EXPECT_TRUE(button->IsPaused());
    button->DoFlash();
    EXPECT_EQ(190, button->OverlayAlpha());
    std::vector<int> fade;
    for (int a = 185; a >= 0; a -= 5)
        fade.push_back(a);
    ASSERT_EQ(38u, fade.size());
    EXPECT_EQ(fade, Alphas(*button, fade.size()));
    EXPECT_TRUE(button->IsActive());
    EXPECT_FALSE(button->IsPaused());
    // The 38th tick reaches 0 with the flash still active; it takes a 39th to end it and pause the
    // timer.
    Tick();
    EXPECT_FALSE(button->IsActive());
    EXPECT_TRUE(button->IsPaused());
    EXPECT_EQ(0, button->OverlayAlpha());
    EXPECT_TRUE(Overlays(*button, "DrawRectSolid").empty());

    // A second trigger during a flash keeps it lit from the top.
    button->DoFlash();
    // Ten ticks take the alpha from 190 to 140, so the second trigger has a visible jump back to
    // make.
    Alphas(*button, 10);
    button->DoFlash();
    EXPECT_EQ(190, button->OverlayAlpha());
    EXPECT_EQ((std::vector<int>{185}), Alphas(*button, 1));
}

TEST_F(FlashingButtonTest, OverlaysAreDrawnInTheHighlightColourOverTheWholeButton)
{
    VObjectRef<FlashingButton> pulsing = Add<FlashingButton>(SRect(3, 4, 40, 20));
    VObjectRef<SingleFlashButton> single = Add<SingleFlashButton>(SRect(5, 6, 30, 16));
    pulsing->DoStartFlashing();
    // Twelve ticks bring the pulse to its peak of 120, which is 78 in hex at the end of the
    // colour. The single flash starts after them and is drawn unticked at 190, hex be.
    Alphas(*pulsing, 12);
    single->DoFlash();
    // The overlay comes after the button's own face.
    EXPECT_EQ((std::vector<std::string>{"DrawRoundedRectSolid(0, 0, 40, 20, 8, #ff8a1f78)"}),
              Overlays(*pulsing, "DrawRoundedRectSolid"));
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, 30, 16, #ff8a1fbe)"}), Overlays(*single, "DrawRectSolid"));
}

TEST_F(FlashingButtonTest, WithoutTheNamedColourTheHighlightIsWhite)
{
    VColour* named = VColour::GetColourNamed("HighlightedObjectColour");
    ASSERT_NE(nullptr, named);
    // The rename makes the look-up by name fail while the two buttons are created.
    named->SetName("Renamed for this test");
    VObjectRef<FlashingButton> pulsing = Add<FlashingButton>(SRect(0, 0, 40, 20));
    VObjectRef<SingleFlashButton> single = Add<SingleFlashButton>(SRect(0, 0, 30, 16));
    // The name is back before anything is drawn, yet white is expected, so the colour must be
    // picked up at creation. It also leaves the shared colour as it was found.
    named->SetName("HighlightedObjectColour");
    pulsing->DoStartFlashing();
    Tick();
    single->DoFlash();
    EXPECT_EQ((std::vector<std::string>{"DrawRoundedRectSolid(0, 0, 40, 20, 8, #ffffff0a)"}),
              Overlays(*pulsing, "DrawRoundedRectSolid"));
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, 30, 16, #ffffffbe)"}), Overlays(*single, "DrawRectSolid"));
}

} // namespace

} // namespace FlashingButtonTests_
