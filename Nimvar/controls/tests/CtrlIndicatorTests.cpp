// The indicator: its colours along the fade, the decay ticked by hand
// through a root's animation list, the image layers, and its clicks.

#include "CtrlTestSupport.h"
#include "GraphicsContextTestSupport.h"
#include "PixelSurface.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlIndicator.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VXMLFile.h"

#include <string>

namespace CtrlIndicatorTests_ {

using namespace ctrltest;

namespace {

// The lamp's lists hold only its own drawing, with no clip or state calls around it, so tests can
// compare the full list with the expected layers.
std::vector<std::string> LampCalls(CtrlIndicator& lamp)
{
    drawtest::RecordingGraphicsContext context;
    lamp.Draw(context);
    return context.Calls();
}

// Adds nothing to the shared suite; it only groups these tests under their own name.
class CtrlIndicators : public CtrlSuite
{
};

TEST_F(CtrlIndicators, WithoutAStyleTheLampFadesFromRedToGreyInFourTicks)
{
    auto root = Make<TestRoot>();
    auto lamp = Make<CtrlIndicator>();
    lamp->Init(0, SRect(4, 6, 10, 8), root.Get(), nullptr);
    // Discards any redraw requested by Init, so the counts below start with StartAnimation.
    root->invalidated.clear();
    ASSERT_EQ(1u, root->animated.size()) << "an indicator asks for animation";
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, 10, 8, #808080ff)"}), LampCalls(*lamp));

    lamp->StartAnimation();
    EXPECT_EQ(1u, root->invalidated.size());
    // Each row: the fill drawn at that level, then the tick that follows.
    const std::vector<std::vector<std::string>> fills = {
        {"DrawRectSolid(0, 0, 10, 8, #ff0000ff)"},
        {"DrawRectSolid(0, 0, 10, 8, #df2020ff)", "DrawRectSolid(0, 0, 10, 8, #df2020ff)"},
        {"DrawRectSolid(0, 0, 10, 8, #bf4040ff)", "DrawRectSolid(0, 0, 10, 8, #bf4040ff)"},
        {"DrawRectSolid(0, 0, 10, 8, #9f6060ff)", "DrawRectSolid(0, 0, 10, 8, #9f6060ff)"},
        {"DrawRectSolid(0, 0, 10, 8, #808080ff)"},
    };
    // Each tick takes off 0.25. These fractions are exact in binary, so the lamp reaches exactly 0
    // on the fourth tick with no remainder left to fade.
    const float levels[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (size_t tick = 0; tick < fills.size(); ++tick) {
        // Level and drawing are checked before the tick, so row 0 is the freshly lit lamp and row
        // 4 the dark one.
        EXPECT_FLOAT_EQ(levels[tick], lamp->GetLevel()) << tick;
        EXPECT_EQ(fills[tick], LampCalls(*lamp)) << "after tick " << tick;
        root->ATC_Tick();
    }
    // Ticks 2 to 5 redraw the level the previous tick left; none after that.
    EXPECT_EQ(5u, root->invalidated.size());
    // The count was 1 from StartAnimation plus 4 from the ticks. A dark lamp that has already been
    // redrawn must cost nothing, however long the root goes on ticking.
    root->ATC_Tick();
    EXPECT_EQ(5u, root->invalidated.size());
    // The redraw is requested in the root's coordinates, with the lamp's origin at (4, 6), while
    // the lamp itself draws from (0, 0).
    EXPECT_EQ("[4 6 10 8]", RectText(root->invalidated.back()));
}

TEST_F(CtrlIndicators, ALitLampIsNeitherRestartedNorRedrawnAndStopRedrawsOnce)
{
    auto root = Make<TestRoot>();
    auto lamp = Make<CtrlIndicator>();
    lamp->Init(0, SRect(0, 0, 10, 10), root.Get(), nullptr);
    root->invalidated.clear();
    lamp->StartAnimation();
    // The level is already 1, so the second start changes nothing and must not ask for another
    // redraw.
    lamp->StartAnimation();
    EXPECT_EQ(1u, root->invalidated.size());
    // The first tick after a start lowers the level without a redraw request, which is why the
    // count is still 1 when the lamp is lit again.
    root->ATC_Tick();
    EXPECT_FLOAT_EQ(0.75f, lamp->GetLevel());
    lamp->StartAnimation();
    EXPECT_FLOAT_EQ(1.0f, lamp->GetLevel()) << "a fading lamp is lit again";
    EXPECT_EQ(2u, root->invalidated.size());

    // Stopping drops the level to 0 at once instead of fading, and asks for a redraw itself.
    lamp->StopAnimation();
    EXPECT_FLOAT_EQ(0.0f, lamp->GetLevel());
    EXPECT_EQ(3u, root->invalidated.size());
    root->ATC_Tick();
    EXPECT_EQ(4u, root->invalidated.size()) << "the next tick redraws once more";
    // Now the lamp is dark and its last change has been redrawn, so neither another stop nor the
    // tick after it adds a request.
    lamp->StopAnimation();
    root->ATC_Tick();
    EXPECT_EQ(4u, root->invalidated.size());
}

TEST_F(CtrlIndicators, AnInvisibleLampDoesNotDecay)
{
    auto root = Make<TestRoot>();
    auto lamp = Make<CtrlIndicator>();
    lamp->Init(0, SRect(0, 0, 10, 10), root.Get(), nullptr);
    root->invalidated.clear();
    lamp->StartAnimation();
    lamp->SetVisible(false);
    // Six ticks are more than the four a full fade takes, so a lamp that decayed while hidden
    // would be dark by the end.
    for (int i = 0; i < 6; ++i)
        root->ATC_Tick();
    EXPECT_FLOAT_EQ(1.0f, lamp->GetLevel());
    // The fade goes on from the level it was held at, one step for one tick; the ticks that passed
    // while hidden are not made up.
    lamp->SetVisible(true);
    root->ATC_Tick();
    EXPECT_FLOAT_EQ(0.75f, lamp->GetLevel());
}

TEST_F(CtrlIndicators, ASkinStyleDecaysUnlessOptAnimateIsFalse)
{
    struct Case
    {
        const char* element;
        float levelAfterTwoTicks;
    };
    // The first row leaves the attribute out and must behave like the second, which sets it to
    // true. The levels are 1 - 2 * 0.25 = 0.5 with decay and an unchanged 1 without.
    const Case cases[] = {
        {"<CtrlIndicatorStyle name=\"lampA\" />", 0.5f},
        {"<CtrlIndicatorStyle name=\"lampB\" optAnimate=\"true\" />", 0.5f},
        {"<CtrlIndicatorStyle name=\"lampC\" optAnimate=\"false\" />", 1.0f},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("<?xml version=\"1.0\" ?><root>") + c.element + "</root>";
        VObjectRef<CtrlIndicatorStyle> style(CtrlIndicatorStyle::New(), true);
        // The flags are cleared before reading so that the result comes from the element. Without
        // this, the row with no attribute could pass merely because a new style already animates.
        style->SetFlags(0);
        VXMLFile file;
        // The element is wrapped in a root element whose name is the one asked for here. A failed
        // read ends the test, as the levels below would then describe the cleared style.
        ASSERT_TRUE(file.ReadFileFromString(VString(text.c_str()), "root")) << c.element;
        ASSERT_TRUE(file.ReadObject(nullptr, *style)) << c.element;

        auto root = Make<TestRoot>();
        auto lamp = Make<CtrlIndicator>(style.Get());
        lamp->Init(0, SRect(0, 0, 10, 10), root.Get(), nullptr);
    root->invalidated.clear();
        lamp->StartAnimation();
        root->ATC_Tick();
        root->ATC_Tick();
        EXPECT_FLOAT_EQ(c.levelAfterTwoTicks, lamp->GetLevel()) << c.element;
    }
}

TEST_F(CtrlIndicators, ImagesAreCutToTheLampAndCrossFade)
{
    // Both images have the same size, so their plain DrawImage calls read alike. What the recorded
    // text can show is the number of layers and the opacity of the upper one.
    VObjectRef<VImage> off(drawtest::NewFilledImage(20, 20, SColour(0, 0, 255, 255), false), true);
    VObjectRef<VImage> on(drawtest::NewFilledImage(20, 20, SColour(255, 255, 0, 255), false), true);
    auto style = Make<CtrlIndicatorStyle>(CtrlIndicatorStyle::kOptAnimate, off.Get(), on.Get());
    auto root = Make<TestRoot>();
    auto lamp = Make<CtrlIndicator>(style.Get());
    lamp->Init(0, SRect(0, 0, 10, 30), root.Get(), nullptr);
    root->invalidated.clear();

    // The 20x20 image is cut to what the 10x30 lamp can show: the width shrinks to 10, the height
    // stays at 20. It is not stretched, so the lower 10 rows get nothing.
    EXPECT_EQ((std::vector<std::string>{"DrawImage(image:20x20, 0, 0, 10, 20, 0, 0, 10, 20)"}), LampCalls(*lamp));
    lamp->StartAnimation();
    EXPECT_EQ((std::vector<std::string>{"DrawImage(image:20x20, 0, 0, 10, 20, 0, 0, 10, 20)"}), LampCalls(*lamp));
    root->ATC_Tick();
    // While fading, the off image is drawn opaque and the on image over it with the level as its
    // opacity, 0.75 after one tick.
    EXPECT_EQ((std::vector<std::string>{"DrawImage(image:20x20, 0, 0, 10, 20, 0, 0, 10, 20)",
                                        "DrawImageWithAlpha(image:20x20, 0, 0, 10, 20, 0, 0, 10, 20, 0.75)"}),
              LampCalls(*lamp));

    // Only an on image: the off layer is the blended colour.
    style->SetImOff(nullptr);
    // The blended fill covers the full 10x30 lamp, while the on image above it reaches down only
    // 20 rows.
    EXPECT_EQ((std::vector<std::string>{"DrawRectSolid(0, 0, 10, 30, #df2020ff)",
                                        "DrawImageWithAlpha(image:20x20, 0, 0, 10, 20, 0, 0, 10, 20, 0.75)"}),
              LampCalls(*lamp));
}

TEST_F(CtrlIndicators, TheLampsDrawnOnPixels)
{
    VObjectRef<VImage> off = drawtest::LoadTestImage("lamp12off.png");
    VObjectRef<VImage> on = drawtest::LoadTestImage("lamp12on.png");
    auto style = Make<CtrlIndicatorStyle>(CtrlIndicatorStyle::kOptAnimate, off.Get(), on.Get());
    auto lamp = Make<CtrlIndicator>(style.Get());
    lamp->SetRect(0, 0, 12, 12);
    // The lamp has no root here, so no tick can follow. It stays at level 1, where only the on
    // image is drawn.
    lamp->StartAnimation();
    drawtest::PixelSurface surface(12, 12);
    lamp->Draw(surface.Context());
    EXPECT_TRUE(drawtest::ColourNear(surface.Colour(6, 6), SColour(0xe0, 0, 0, 255), 4));
    // The corner of the lamp image is transparent, so an alpha of 0 also shows that no solid fill
    // was painted beneath it.
    EXPECT_EQ(0, surface.Alpha(0, 0)) << "the corners stay clear";
}

TEST_F(CtrlIndicators, OnlyALampWithAListenerConsumesClicks)
{
    auto lamp = Make<CtrlIndicator>();
    lamp->SetRect(0, 0, 10, 10);
    // With no listener the press is reported as unhandled, which leaves it free for something else
    // to take.
    EXPECT_FALSE(lamp->OnMouseLButtonDown(SPoint(2, 3), 0));
    RecordingListener listener;
    lamp->SetListener(&listener);
    EXPECT_TRUE(lamp->OnMouseLButtonDown(SPoint(2, 3), kModifierAlt));
    ASSERT_EQ(1u, listener.events.size());
    EXPECT_EQ(CtrlEvent::kMouseLBD, listener.events[0].id);
    EXPECT_EQ(SPoint(2, 3), listener.events[0].point);
    // There is no root to ask, and the modifiers arrive as they were passed in.
    EXPECT_EQ(kModifierAlt, listener.events[0].modifiers);
    // Even with a listener only the left press is consumed; the release and the right button are
    // declined.
    EXPECT_FALSE(lamp->OnMouseLButtonUp(SPoint(2, 3), 0));
    EXPECT_FALSE(lamp->OnMouseRButtonDown(SPoint(2, 3), 0));
}

} // namespace

} // namespace CtrlIndicatorTests_
