// Sliders, faders, level strips and pan sliders: geometry and value setters
// as tables, drags, clicks, snapping, wheel and keys called as the root calls
// them, the step buttons held over 40 ms timer passes, drawing on the
// recording context, the level strip's falls and holds ticked by hand, and
// the pan slider's bar.

#include "CtrlTestSupport.h"
#include "GraphicsContextTestSupport.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlPanSlider.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlSlider.h"

#include "VFoundation/VImage.h"
#include "VFoundation/VValue.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace slidertest {

using namespace ctrltest;
using drawtest::LoadTestImage;
using drawtest::RecordingGraphicsContext;

// A call counts when it begins with the prefix, so an expected string may stop before arguments
// that do not matter, as in "DrawLine(".
size_t RecordingGraphicsContextCount(const std::vector<std::string>& calls, const std::string& prefix)
{
    size_t count = 0;
    for (const std::string& call : calls)
        count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

// The opening bracket is part of the match, so "DrawRect" does not also pick up "DrawRectSolid".
// The calls keep the order in which they were drawn.
std::vector<std::string> RecordingGraphicsContextNamed(const std::vector<std::string>& calls, const std::string& name)
{
    std::vector<std::string> named;
    for (const std::string& call : calls)
        if (call.compare(0, name.size() + 1, name + "(") == 0)
            named.push_back(call);
    return named;
}

// Records what the slider hands to its messenger outlets.
class MessagingSlider : public CtrlSlider
{
public:
    using CtrlSlider::CtrlSlider;
    // The base version is not called, so messages end here. Each is kept as identifier and first
    // value; std::to_string gives six decimals, so 0.2 under identifier 1 reads "1:0.200000".
    void MessageSend(int32_t identifier, const SValue& first, const SValue&) override
    {
        messages.push_back(std::to_string(identifier) + ":" + std::to_string(first.ValueAsFloat()));
    }
    std::vector<std::string> messages;
};

class SliderSuite : public CtrlSuite
{
protected:
    void SetUp() override
    {
        root = Make<CtrlRootVstGui>(SRect(0, 0, 600, 400));
        // Both points are static and shared by all sliders, so a drag in an earlier test would
        // otherwise leave its positions for this one.
        CtrlSlider::m_mouseDownPoint = SPoint();
        CtrlSlider::m_mouseMovePoint = SPoint();
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, the listener before the root. Emptying the root
        // here lets its controls go while the listener they were given still exists.
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }
    template <class T = CtrlSlider>
    T* Add(CtrlStyle* style, const SRect& rect)
    {
        auto slider = Make<T>(style);
        slider->Init(0, rect, root.Get(), &listener);
        // The local reference ends at the return. The plain pointer stays good because Init has
        // made the slider a child of the root, so it must not be used once the root is gone.
        return slider.Get();
    }
    CtrlSlider* AddSlider(CtrlStyle* style, const SRect& rect = SRect(0, 0, 200, 20))
    {
        return Add<CtrlSlider>(style, rect);
    }
    static VObjectRef<CtrlSliderStyle> Style(uint32_t flags, VImage* knobOff = nullptr, VImage* strip = nullptr,
                                             VImage* altStrip = nullptr, VImage* knobOn = nullptr)
    {
        // The flags replace the ones the class would choose itself, so Style(0) means a slider
        // that has a style but no option set.
        return Make<CtrlSliderStyle>(SColour(0, 0, 0, 255), SColour(0, 0, 0, 255), flags, nullptr, knobOff, strip,
                                     altStrip, knobOn);
    }
    // A new context per call keeps one drawing's calls apart from the next. The visible area
    // starts at (0, 0) whatever the control's place in its parent, so the expected coordinates are
    // the control's own.
    static std::vector<std::string> DrawCalls(Ctrl* control)
    {
        RecordingGraphicsContext context;
        context.SetVisibleRect(SRect(0, 0, control->Width(), control->Height()));
        control->Draw(context);
        return context.Calls();
    }
    // Running the timer list by hand lets a test count passes instead of waiting for real time.
    static void Pass() { CStaticTimer::Get()->ProcessCallbackList(); }
    // All controls of a test share the listener, so this counts every value change since the
    // events were last cleared, whichever slider sent it.
    int ValueChanges() const
    {
        int count = 0;
        for (const RecordedEvent& e : listener.events)
            count += e.id == CtrlEvent::kCtrlValCh ? 1 : 0;
        return count;
    }

    VObjectRef<CtrlRootVstGui> root;
    RecordingListener listener;
};

TEST_F(SliderSuite, OrientationKnobLengthAndTravelFollowTheStyle)
{
    auto knob = LoadTestImage("sliderknob20x10.png");
    auto plain = Style(0);
    auto image = Style(0, knob.Get());
    auto scaled = Style(CtrlSliderStyle::kOptScaleKnob, knob.Get());
    auto buttons = Style(0);
    // The two buttons are 20 pixels long each and shorten the track from 196 to 156, so the knob
    // is 78 instead of 98.
    buttons->m_liIncDecButtonMode = CtrlSliderStyle::kButtonsTop;
    auto histogram = Style(CtrlSliderStyle::kOptHistogram);
    // A border of 2 at both ends makes the track of a 200 pixel slider 196. The knob takes half of
    // it, 98, and the travel is what remains, 98. At a height of 6 the border is 1, so 30 gives a
    // track of 28 and a knob of 14. An image knob ignores the border: 200 - 20 leaves 180, and
    // scaled to half the length it gives 100 and 100. A histogram has no knob, so the whole 196 is
    // travel.
    const struct
    {
        const char* name;
        CtrlStyle* style;
        SRect rect;
        bool vertical;
        int size;
        int travel;
    } cases[] = {
        {"unstyled 200 x 20", nullptr, SRect(0, 0, 200, 20), false, 98, 98},
        {"unstyled 20 x 100", nullptr, SRect(0, 0, 20, 100), true, 48, 48},
        {"square", nullptr, SRect(0, 0, 100, 100), false, 48, 48},
        {"thin: border 1, short knob 10", nullptr, SRect(0, 0, 30, 6), false, 14, 14},
        {"image knob", image.Get(), SRect(0, 0, 200, 20), false, 20, 180},
        {"scaled image knob", scaled.Get(), SRect(0, 0, 200, 20), false, 100, 100},
        {"buttons before the track", buttons.Get(), SRect(0, 0, 200, 20), false, 78, 78},
        {"histogram", histogram.Get(), SRect(0, 0, 200, 20), false, 0, 196},
        {"image knob as long as the track", image.Get(), SRect(0, 0, 20, 10), false, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CtrlSlider* slider = AddSlider(c.style, c.rect);
        // The longer side decides, and a square counts as horizontal.
        EXPECT_EQ(c.vertical, slider->IsVertical());
        EXPECT_EQ(c.size, slider->SliderSize());
        EXPECT_EQ(c.travel, slider->AvailableSpace());
    }
}

TEST_F(SliderSuite, TheKnobSitsAtItsValueAndFlippingPutsZeroAtTheEnd)
{
    auto flipped = Style(CtrlSliderStyle::kOptFlipDirection);
    // The knob starts at 2 + value * 98: for 0.25 that is 26.5, rounded to 27, and for 1 it is
    // 100. Flipped, the value 0 takes the far end, which is 100 across and 2 + 48 = 50 down.
    const struct
    {
        CtrlStyle* style;
        SRect rect;
        float value;
        SRect knob;
    } cases[] = {
        {nullptr, SRect(0, 0, 200, 20), 0.0f, SRect(2, 2, 98, 16)},
        {nullptr, SRect(0, 0, 200, 20), 0.25f, SRect(27, 2, 98, 16)},
        {nullptr, SRect(0, 0, 200, 20), 1.0f, SRect(100, 2, 98, 16)},
        {flipped.Get(), SRect(0, 0, 200, 20), 0.0f, SRect(100, 2, 98, 16)},
        {flipped.Get(), SRect(0, 0, 20, 100), 0.0f, SRect(2, 50, 16, 48)},
        {nullptr, SRect(0, 0, 20, 100), 0.0f, SRect(2, 2, 16, 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CtrlSlider* slider = AddSlider(c.style, c.rect);
        slider->SetValue01(c.value);
        // CalcKnobRect works the rectangle out from the value of the moment, so it is called after
        // the value is set and before GetKnobRect is read.
        slider->CalcKnobRect();
        EXPECT_EQ(RectText(c.knob), RectText(slider->GetKnobRect()));
    }
}

TEST_F(SliderSuite, TheHistogramBarGrowsFromTheStartEdgeAndItsGrabBandSetsHover)
{
    auto plain = Style(CtrlSliderStyle::kOptHistogram);
    auto flipped = Style(CtrlSliderStyle::kOptHistogram | CtrlSliderStyle::kOptFlipDirection);
    // A quarter of the 196 pixel track is 49, so the bar covers 2 to 51, or 149 to 198 when
    // flipped. The grab band is 20 pixels long and centred on the bar's moving end: 51 - 10 = 41
    // and 149 - 10 = 139.
    const struct
    {
        CtrlStyle* style;
        SRect rect;
        SRect bar;
        SRect band;
    } cases[] = {
        {plain.Get(), SRect(0, 0, 200, 20), SRect(2, 2, 49, 16), SRect(41, 2, 20, 16)},
        {flipped.Get(), SRect(0, 0, 200, 20), SRect(149, 2, 49, 16), SRect(139, 2, 20, 16)},
        {plain.Get(), SRect(0, 0, 20, 200), SRect(2, 2, 16, 49), SRect(2, 41, 16, 20)},
        {flipped.Get(), SRect(0, 0, 20, 200), SRect(2, 149, 16, 49), SRect(2, 139, 16, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RectText(c.bar));
        CtrlSlider* slider = AddSlider(c.style, c.rect);
        // The bar follows the ranged value (0.25 of the track), not the
        // normalised one (0.125).
        slider->SetMinMax(0.0f, 2.0f);
        slider->SetValue(0.25f);
        slider->CalcKnobRect();
        EXPECT_EQ(RectText(c.bar), RectText(slider->GetKnobRect()));
        const SPoint inside(c.band.m_origin.m_x + 5, c.band.m_origin.m_y + 5);
        // The result says whether the hover state changed, not whether the point is inside.
        // Entering the band gives true, staying in it gives false, and leaving it gives true
        // again.
        EXPECT_TRUE(slider->CalcGrabArea(inside));
        EXPECT_TRUE(slider->IsGrabHover());
        EXPECT_EQ(RectText(c.band), RectText(slider->GetGrabArea()));
        EXPECT_FALSE(slider->CalcGrabArea(inside)) << "no change, no redraw";
        EXPECT_TRUE(slider->CalcGrabArea(SPoint(-50, -50)));
        EXPECT_FALSE(slider->IsGrabHover());
    }
}

TEST_F(SliderSuite, ValueSettersKeepThePositionNotifyOnceAndFeedTheMessenger)
{
    auto slider = Make<MessagingSlider>(nullptr);
    slider->Init(0, SRect(0, 0, 200, 20), root.Get(), &listener);
    slider->SetMinMax(0.0f, 10.0f);
    // A new slider stands at 0.5, which is 5 in the range 0 to 10.
    EXPECT_FLOAT_EQ(5.0f, slider->FloatValue()) << "the position stays, the value follows the range";
    slider->SetValue01(0.2f);
    EXPECT_EQ(0, ValueChanges());
    EXPECT_EQ(std::vector<std::string>{"1:0.200000"}, slider->messages);
    slider->messages.clear();
    // Sending puts out message 1 as any change does, then message 0, and tells the listener with
    // the given point and modifiers. The second call has the same value and adds nothing, so two
    // messages and one event are expected in total.
    slider->SetValueAndSend01(0.3f, SPoint(4, 5), 2);
    slider->SetValueAndSend01(0.3f, SPoint(4, 5), 2);
    EXPECT_EQ(1, ValueChanges());
    EXPECT_EQ(SPoint(4, 5), listener.events.back().point);
    EXPECT_EQ(2, listener.events.back().modifiers);
    EXPECT_EQ((std::vector<std::string>{"1:0.300000", "0:0.300000"}), slider->messages);
    // SetValue takes a value in the slider's range, so 8 of 10 is position 0.8, and the text "2.5"
    // becomes 0.25. The setters ending in 01 take the position itself.
    slider->SetValue(8.0f);
    EXPECT_FLOAT_EQ(0.8f, slider->GetValue01());
    slider->SetValue(VString("2.5"));
    EXPECT_FLOAT_EQ(0.25f, slider->GetValue01());
    // A position beyond the end is limited to 1.
    slider->SetValueAndSend01(7.0f, SPoint(), 0);
    EXPECT_FLOAT_EQ(1.0f, slider->GetValue01());
    // A NaN is dropped and the last position stays. Once stored, it would spread to everything
    // worked out from the position.
    slider->SetValue01(std::nanf(""));
    EXPECT_FLOAT_EQ(1.0f, slider->GetValue01());
}

TEST_F(SliderSuite, DragsScaleByTravelShiftAndSidewaysDistance)
{
    auto xfine = Style(CtrlSliderStyle::kOptXFineBehaviour);
    // The travel is 98, so 49 pixels are half the range: 0.5 becomes 1 or 0. Shift scales the move
    // by 0.05, which gives 0.5 + 0.025. With the sideways option, a pointer 32 pixels off the line
    // has the same move divided by 2.024, which ends near 0.747.
    const struct
    {
        const char* name;
        CtrlStyle* style;
        int modifiers;
        SPoint to;
        float expected;
    } cases[] = {
        {"plain", nullptr, 0, SPoint(100 + 49, 10), 1.0f},
        {"backwards", nullptr, 0, SPoint(100 - 49, 10), 0.0f},
        {"shift", nullptr, 1, SPoint(100 + 49, 10), 0.525f},
        {"sideways fine at 32 pixels", xfine.Get(), 0, SPoint(100 + 49, 10 + 32), 0.5f + 0.5f / 2.024f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CtrlSlider* slider = AddSlider(c.style);
        // At 0.5 the knob covers 51 to 149, so the press at 100 lands on it and starts a drag
        // without a jump.
        slider->SetValue01(0.5f);
        slider->OnMouseLButtonDown(SPoint(100, 10), c.modifiers);
        EXPECT_TRUE(slider->IsDragging());
        // The modal control is shared by all controls. The release has to clear it, or the next
        // row would begin with the previous slider still modal.
        EXPECT_EQ(slider, Ctrl::ModalCtrl());
        slider->OnMouseMove(c.to, c.modifiers);
        EXPECT_NEAR(c.expected, slider->GetValue01(), 1e-5);
        slider->OnMouseLButtonUp(c.to, c.modifiers);
        EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
        EXPECT_FALSE(slider->IsDragging());
    }
}

TEST_F(SliderSuite, NewModifiersReanchorTheDragAndAFullKnobOrNoTravelIgnoresMoves)
{
    CtrlSlider* slider = AddSlider(nullptr);
    slider->SetValue01(0.5f);
    slider->OnMouseLButtonDown(SPoint(100, 10), 0);
    // Ten pixels of 98 move the value from 0.5 to about 0.602, so the re-anchored drag starts from
    // a value other than the pressed one.
    slider->OnMouseMove(SPoint(110, 10), 0);
    const float before = slider->GetValue01();
    slider->OnMouseMove(SPoint(110, 10), 1);
    EXPECT_FLOAT_EQ(before, slider->GetValue01()) << "Shift pressed: no jump";
    // Counted from the new anchor at 110, the move is 20 pixels: 0.05 * 20 / 98, about 0.010.
    // Counted from the press at 100 it would be 30 pixels and the value would jump.
    slider->OnMouseMove(SPoint(130, 10), 1);
    EXPECT_NEAR(before + 0.05f * 20.0f / 98.0f, slider->GetValue01(), 1e-5);
    // Shift by key re-anchors at the last drag position.
    slider->OnMouseMove(SPoint(140, 10), 1);
    const float atKey = slider->GetValue01();
    // The key handler resets the anchor but reports the key as not handled.
    EXPECT_FALSE(slider->OnKeyUp(16, 0));
    slider->OnMouseMove(SPoint(140, 10), 1);
    EXPECT_FLOAT_EQ(atKey, slider->GetValue01());
    slider->OnMouseLButtonUp(SPoint(140, 10), 0);

    CtrlSlider* full = AddSlider(nullptr);
    // A portion of 1 lets the knob fill the track, so there is no travel to divide a move by and
    // the value has to stay.
    full->SetSliderPortion(1.0f);
    full->SetValue01(0.5f);
    full->OnMouseLButtonDown(SPoint(100, 10), 0);
    full->OnMouseMove(SPoint(150, 10), 0);
    EXPECT_FLOAT_EQ(0.5f, full->GetValue01());
    full->OnMouseLButtonUp(SPoint(150, 10), 0);

    // A knob image as long as the track leaves no travel: nothing moves and
    // nothing becomes NaN.
    auto knob = LoadTestImage("sliderknob20x10.png");
    auto style = Style(0, knob.Get());
    CtrlSlider* stuck = AddSlider(style.Get(), SRect(0, 0, 20, 10));
    stuck->SetValue01(0.5f);
    stuck->OnMouseLButtonDown(SPoint(5, 5), 0);
    stuck->OnMouseMove(SPoint(15, 5), 0);
    // The second move goes backwards and with a modifier, so the re-anchoring path also runs
    // without travel.
    stuck->OnMouseMove(SPoint(-15, 5), 1);
    EXPECT_FLOAT_EQ(0.5f, stuck->GetValue01());
    stuck->OnMouseLButtonUp(SPoint(15, 5), 0);
}

TEST_F(SliderSuite, ClicksOffTheKnobJumpRefuseOrSnap)
{
    CtrlSlider* jump = Add<CtrlSlider>(nullptr, SRect(0, 0, 400, 20));
    jump->SetValue01(0.0f);
    // The track is 396 and the knob 198, so at 0 the knob covers 2 to 200 and the click at 250
    // misses it. To centre the knob there its start goes to 250 - 99 = 151, a position of about
    // 0.753.
    jump->OnMouseLButtonDown(SPoint(250, 10), 0);
    jump->CalcKnobRect();
    EXPECT_EQ(250, jump->GetKnobRect().m_origin.m_x + jump->GetKnobRect().m_size.m_width / 2)
        << "the knob's centre is carried to the click";
    EXPECT_TRUE(jump->IsDragging());
    jump->OnMouseLButtonUp(SPoint(250, 10), 0);

    CtrlSlider* withShift = Add<CtrlSlider>(nullptr, SRect(0, 0, 400, 20));
    withShift->SetValue01(0.0f);
    withShift->OnMouseLButtonDown(SPoint(250, 10), 1);
    EXPECT_FLOAT_EQ(0.0f, withShift->GetValue01()) << "a click with modifiers re-anchors and stays";
    withShift->OnMouseLButtonUp(SPoint(250, 10), 1);

    auto refuse = Style(CtrlSliderStyle::kOptNoClickOutsideKnobMove);
    CtrlSlider* still = AddSlider(refuse.Get());
    still->SetValue01(0.0f);
    listener.events.clear();
    // At 0 the knob ends at 100, so this click is on the track.
    still->OnMouseLButtonDown(SPoint(190, 10), 0);
    // A refused press reaches the listener twice as a press, with no value change in between.
    EXPECT_EQ((std::vector<int32_t>{CtrlEvent::kMouseLBD, CtrlEvent::kMouseLBD}), listener.Ids());
    EXPECT_FLOAT_EQ(0.0f, still->GetValue01());
    EXPECT_FALSE(still->IsDragging());

    auto snapping = Style(0);
    // Five steps are five positions with four gaps, at 0, 0.25, 0.5, 0.75 and 1.
    snapping->m_liSnapSteps = 5;
    const struct
    {
        int x;
        float expected;
    } clicks[] = {{150, 0.75f}, {190, 1.0f}, {60, 0.25f}, {100, 0.5f}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.x);
        CtrlSlider* snap = AddSlider(snapping.Get());
        // A knob of a tenth of the track keeps the four clicks off it while it stands at 0. With
        // the default half, the click at 60 would land on the knob and start a drag.
        snap->SetSliderPortion(0.1f);
        snap->SetValue01(0.0f);
        snap->OnMouseLButtonDown(SPoint(c.x, 10), 0);
        EXPECT_FLOAT_EQ(c.expected, snap->GetValue01());
        // A snapped click puts the knob in place and ends there; moves after it do not drag.
        EXPECT_FALSE(snap->IsDragging());
    }

    // A knob image as long as the control: a captured click beyond it has no
    // snap position to go to and moves nothing.
    auto knob = LoadTestImage("sliderknob20x10.png");
    auto full = Style(0, knob.Get());
    full->m_liSnapSteps = 5;
    CtrlSlider* packed = AddSlider(full.Get(), SRect(0, 0, 20, 10));
    packed->SetValue01(0.5f);
    packed->OnMouseLButtonDown(SPoint(45, 5), 0);
    EXPECT_FLOAT_EQ(0.5f, packed->GetValue01());
    packed->OnMouseLButtonUp(SPoint(45, 5), 0);
}

TEST_F(SliderSuite, SnappedDragsGiveOnlyTheStepsAndHalvesRoundAway)
{
    auto snapping = Style(0);
    snapping->m_liSnapSteps = 5;
    CtrlSlider* slider = AddSlider(snapping.Get());
    slider->SetSliderPortion(0.1f);
    slider->SetValue01(0.0f);
    slider->CalcKnobRect();
    // Quarters are exact in binary floating point, so looking a value up in a set of floats is
    // sound here. With six steps the fifths would not be exact.
    const std::set<float> allowed = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    // The press at 5 is on the short knob at the start, so a drag begins instead of a snapping
    // click.
    slider->OnMouseLButtonDown(SPoint(5, 10), 0);
    for (int x = 5; x <= 200; x += 3) {
        slider->OnMouseMove(SPoint(x, 10), 0);
        EXPECT_EQ(1u, allowed.count(slider->GetValue01())) << slider->GetValue01();
    }
    slider->OnMouseLButtonUp(SPoint(200, 10), 0);
    // Travel 88: a drag of 11 gives exactly 0.125, halfway between 0 and
    // 0.25, and rounds up; one of 10 rounds down.
    const struct
    {
        int delta;
        float expected;
    } halves[] = {{11, 0.25f}, {10, 0.0f}};
    for (const auto& h : halves) {
        SCOPED_TRACE(h.delta);
        CtrlSlider* half = AddSlider(snapping.Get(), SRect(0, 0, 102, 20));
        // A portion of 0 leaves the shortest knob, 10 pixels, and the track of a 102 pixel slider
        // is 98, so the travel is 88. A move of 11 is 11 / 88 = 0.125, or 0.5 of a step, which
        // rounds up to one step; 10 / 88 is about 0.45 of a step and falls back to 0.
        half->SetSliderPortion(0.0f);
        half->SetValue01(0.0f);
        // The halfway case holds for this travel alone, so the test stops if the geometry gives
        // another one.
        ASSERT_EQ(88, half->AvailableSpace());
        half->OnMouseLButtonDown(SPoint(5, 10), 0);
        half->OnMouseMove(SPoint(5 + h.delta, 10), 0);
        EXPECT_FLOAT_EQ(h.expected, half->GetValue01());
        half->OnMouseLButtonUp(SPoint(5 + h.delta, 10), 0);
    }
}

TEST_F(SliderSuite, AHistogramClickSetsTheValueAtOnceAndDrags)
{
    auto style = Style(CtrlSliderStyle::kOptHistogram);
    CtrlSlider* slider = AddSlider(style.Get());
    slider->SetValue01(0.0f);
    slider->OnMouseLButtonDown(SPoint(100, 10), 0);
    // The value comes straight from the place on the track: (100 - 2) / 196 = 0.5. The drag then
    // goes on from there, and 49 more pixels add 0.25.
    EXPECT_FLOAT_EQ(0.5f, slider->GetValue01());
    EXPECT_EQ(1, ValueChanges());
    EXPECT_TRUE(slider->IsDragging());
    slider->OnMouseMove(SPoint(149, 10), 0);
    EXPECT_NEAR(0.5f + 49.0f / 196.0f, slider->GetValue01(), 1e-5);
    slider->OnMouseLButtonUp(SPoint(149, 10), 0);
}

TEST_F(SliderSuite, TheWheelNeedsTheFocusOnlyOnStyledSliders)
{
    auto styled = Style(0);
    auto scrollbar = Style(CtrlSliderStyle::kOptIsScrollbar);
    // One notch is 0.05. It lowers the value, except on a styled horizontal slider that has the
    // focus, where it raises it. A scroll bar has a style but moves without the focus, as an
    // unstyled slider does.
    const struct
    {
        const char* name;
        CtrlStyle* style;
        SRect rect;
        bool focused;
        float expected;
    } cases[] = {
        {"unstyled", nullptr, SRect(0, 0, 200, 20), false, 0.45f},
        {"styled without focus", styled.Get(), SRect(0, 0, 200, 20), false, 0.5f},
        {"styled horizontal with focus", styled.Get(), SRect(0, 0, 200, 20), true, 0.55f},
        {"styled vertical with focus", styled.Get(), SRect(0, 0, 20, 200), true, 0.45f},
        {"scroll bar", scrollbar.Get(), SRect(0, 0, 200, 20), false, 0.45f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CtrlSlider* slider = AddSlider(c.style, c.rect);
        slider->SetValue01(0.5f);
        Ctrl::SetFocusCtrl(c.focused ? slider : nullptr);
        // The wheel counts as handled in every row, even where the missing focus leaves the value
        // at 0.5.
        EXPECT_TRUE(slider->OnMouseWheel(SPoint(5, 5), 1.0f, 0));
        EXPECT_NEAR(c.expected, slider->GetValue01(), 1e-6);
    }
    // The focus is shared by all controls, so it is left empty for the next test whatever the last
    // row was.
    Ctrl::SetFocusCtrl(nullptr);
}

TEST_F(SliderSuite, ButtonModesReadWriteAndPlaceTheButtons)
{
    const struct
    {
        const char* text;
        int mode;
    } texts[] = {{"Split", 2}, {"TOP", 1}, {"bottom", 3}, {"off", 0}, {"sideways", 0}, {"", 0}, {nullptr, 0}};
    // Case does not matter. A word that is not a mode, and a null pointer, both read as 0, which
    // is off.
    for (const auto& t : texts)
        EXPECT_EQ(t.mode, CtrlSliderStyle::String2IncDecMode(t.text)) << (t.text != nullptr ? t.text : "null");
    EXPECT_STREQ("split", CtrlSliderStyle::IncDecMode2String(2));
    // A number outside the modes is written as "off" too, so the text can be read back.
    EXPECT_STREQ("off", CtrlSliderStyle::IncDecMode2String(7));

    // The buttons are squares as wide as the slider is thick, here 20. Mode 3 puts both at the
    // end, at 160 and 180, and the knob keeps its start at 2. Mode 1 puts both in front, which
    // moves the knob to 40 + 2 = 42. Mode 2 puts one at either end, so the knob starts at 20 + 2 =
    // 22.
    const struct
    {
        int mode;
        SRect rect;
        SRect dec;
        SRect inc;
        int knobX;
    } cases[] = {
        {3, SRect(0, 0, 200, 20), SRect(160, 0, 20, 20), SRect(180, 0, 20, 20), 2},
        {1, SRect(0, 0, 200, 20), SRect(0, 0, 20, 20), SRect(20, 0, 20, 20), 42},
        {2, SRect(0, 0, 200, 20), SRect(0, 0, 20, 20), SRect(180, 0, 20, 20), 22},
        {2, SRect(0, 0, 20, 200), SRect(0, 0, 20, 20), SRect(0, 180, 20, 20), 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto style = Style(0);
        style->m_liIncDecButtonMode = c.mode;
        CtrlSlider* slider = AddSlider(style.Get(), c.rect);
        slider->SetValue01(0.0f);
        EXPECT_EQ(RectText(c.dec), RectText(slider->GetDecButtonRect()));
        EXPECT_EQ(RectText(c.inc), RectText(slider->GetIncButtonRect()));
        ASSERT_NE(nullptr, slider->GetIncButton());
        // The buttons are children of the slider, so their rectangles are in its coordinates and
        // equal the ones the slider reports.
        EXPECT_EQ(slider, slider->GetIncButton()->GetParent());
        EXPECT_EQ(RectText(c.inc), RectText(slider->GetIncButton()->GetRect()));
        EXPECT_EQ(1, slider->GetIncButton()->GetID());
        EXPECT_EQ(2, slider->GetDecButton()->GetID());
        EXPECT_STREQ("v", slider->GetIncButton()->GetText().Buffer());
        EXPECT_STREQ("^", slider->GetDecButton()->GetText().Buffer());
        // Dynamic controls are left out when a skin is saved; the slider makes its buttons again
        // from the style's mode.
        EXPECT_TRUE(slider->GetIncButton()->IsDynamicCtrl());
        EXPECT_EQ(nullptr, slider->GetIncButton()->GetStyle());
        slider->CalcKnobRect();
        const SRect& knob = slider->GetKnobRect();
        // For a vertical slider the table's knobX is compared with the y origin, the coordinate
        // along the track.
        EXPECT_EQ(c.knobX, slider->IsVertical() ? knob.m_origin.m_y : knob.m_origin.m_x);
        // Without buttons the next Init takes them out again.
        style->m_liIncDecButtonMode = 0;
        slider->Init(0, c.rect, root.Get(), &listener);
        EXPECT_EQ(0, slider->ChildCtrlCount());
    }
}

TEST_F(SliderSuite, HoldingAButtonStepsAtThePressThenRepeatsOnTimerPasses)
{
    auto style = Style(0);
    style->m_liIncDecButtonMode = CtrlSliderStyle::kButtonsBottom;
    CtrlSlider* slider = AddSlider(style.Get());
    slider->SetValue01(0.0f);
    // Events from setting up are dropped, so the count after the release covers the button steps
    // alone.
    listener.events.clear();
    CtrlButton* inc = slider->GetIncButton();
    inc->OnMouseLButtonDown(SPoint(5, 5), 0);
    // The first step of 0.05 comes with the press itself, before any timer pass.
    EXPECT_NEAR(0.05f, slider->GetValue01(), 1e-6);
    std::vector<int> stepPasses;
    float last = slider->GetValue01();
    for (int pass = 1; pass <= 17; ++pass) {
        Pass();
        if (slider->GetValue01() != last)
            stepPasses.push_back(pass);
        last = slider->GetValue01();
    }
    // The value rests for eight passes before it repeats. After that there are seven steps in nine
    // passes, with gaps at 11 and 16, so the repeat runs a little slower than one step per pass.
    EXPECT_EQ((std::vector<int>{9, 10, 12, 13, 14, 15, 17}), stepPasses);
    inc->OnMouseLButtonUp(SPoint(5, 5), 0);
    const float released = slider->GetValue01();
    // Ten more passes are longer than the first wait, so a repeat that was still running would
    // show.
    for (int pass = 0; pass < 10; ++pass)
        Pass();
    EXPECT_FLOAT_EQ(released, slider->GetValue01());
    EXPECT_EQ(0, ValueChanges()) << "button steps do not notify";

    CtrlButton* dec = slider->GetDecButton();
    dec->OnMouseLButtonDown(SPoint(5, 5), 0);
    EXPECT_NEAR(released - 0.05f, slider->GetValue01(), 1e-6);
    dec->OnMouseLButtonUp(SPoint(5, 5), 0);
    // Both holds have taken their timers off the root again, including the short one on the other
    // button that ended before any pass.
    EXPECT_EQ(0, root->TimerCount());
}

TEST_F(SliderSuite, FlatDrawingTracksKnobsHighlightAndDisabledAlpha)
{
    CtrlSlider* plain = AddSlider(nullptr);
    plain->SetValue01(0.25f);
    // The whole list is compared, so the order counts: save and clip, background, outline, the
    // knob on top, and the restore at the end. The knob is at 27 because 2 + 24.5 is rounded up.
    EXPECT_EQ((std::vector<std::string>{"SaveState()", "SetClipRect(0, 0, 200, 20)",
                                        "DrawRectSolid(0, 0, 200, 20, #ffffffff)",
                                        "DrawRect(0, 0, 200, 20, #000000ff, 0, 1)",
                                        "DrawRectSolid(27, 2, 98, 16, #000000ff)", "RestoreState()"}),
              DrawCalls(plain));

    // The flag removes the background and the outline but not the knob. No value is set on this
    // slider, so the knob stands at the starting 0.5, at 2 + 49 = 51.
    auto none = Style(CtrlStyle::kNoDefaultDrawing);
    none->m_colSlider = SColour(0, 0, 255, 255);
    CtrlSlider* bare = AddSlider(none.Get());
    EXPECT_EQ((std::vector<std::string>{"SaveState()", "SetClipRect(0, 0, 200, 20)",
                                        "DrawRectSolid(51, 2, 98, 16, #0000ffff)", "RestoreState()"}),
              DrawCalls(bare));

    auto bevel = Style(CtrlSliderStyle::kOptHistogram | CtrlSliderStyle::kOptDrawVectorHighlight);
    bevel->m_colSlider = SColour(0, 0, 128, 255);
    CtrlSlider* bar = AddSlider(bevel.Get());
    bar->SetValue01(0.5f);
    bar->CalcKnobRect();
    // The grab band is drawn while the pointer is over it. At 0.5 the bar ends at 100 and the band
    // covers 90 to 110, so this point turns the hover on.
    bar->CalcGrabArea(SPoint(100, 10));
    const std::vector<std::string> calls = DrawCalls(bar);
    EXPECT_EQ(1u, RecordingGraphicsContextCount(calls, "DrawRectSolid(2, 2, 98, 16, #000080ff)"));
    EXPECT_EQ(8u, RecordingGraphicsContextCount(calls, "DrawLine("));
    EXPECT_EQ(1u, RecordingGraphicsContextCount(calls, "DrawLine(2, 2, 100, 2, #000199ff, 0, 1)"))
        << "outer light edge at 1.2 of the value (through the colour's own HSV round trip)";
    // The band is filled with the slider's colour at half alpha, 7f, and then outlined.
    EXPECT_EQ(1u, RecordingGraphicsContextCount(calls, "DrawRoundedRectSolid(90, 2, 20, 16, 3, #0000807f)"));
    EXPECT_EQ(1u, RecordingGraphicsContextCount(calls, "DrawRoundedRect(90, 2, 20, 16, 3, #0004ffff, 0, 1)"));

    auto knob = LoadTestImage("sliderknob20x10.png");
    auto images = Style(0, knob.Get());
    CtrlSlider* disabled = AddSlider(images.Get());
    disabled->SetValue01(0.0f);
    disabled->SetEnabled(false);
    // A disabled slider draws the same image at alpha 0.5. Its y of 5 centres the 10 pixel high
    // knob in the 20 pixel control.
    EXPECT_EQ(1u, RecordingGraphicsContextCount(DrawCalls(disabled),
                                                "DrawImageWithAlpha(image:20x10, 0, 5, 20, 10, 0, 0, 20, 10, 0.5)"));
}

TEST_F(SliderSuite, ImageDrawingUsesTheDragImageStripsAndThreeSlices)
{
    auto knobOff = LoadTestImage("sliderknob20x10.png");
    // A knob-on image of another shape shows which image the knob takes.
    auto knobOn = LoadTestImage("sliderknobon10x20.png");
    auto strip = LoadTestImage("sliderstrip200x20.png");
    auto lit = LoadTestImage("sliderstriplit200x20.png");

    auto images = Style(0, knobOff.Get(), strip.Get(), nullptr, knobOn.Get());
    CtrlSlider* slider = AddSlider(images.Get());
    slider->SetValue01(1.0f);
    std::vector<std::string> calls = DrawCalls(slider);
    EXPECT_EQ(1u, RecordingGraphicsContextCount(calls, "DrawImageEdgeTiled(image:200x20, #ffffffff, [0 0 200 20], 101, 1)"));
    EXPECT_EQ(1u, RecordingGraphicsContextCount(calls, "DrawImageWithAlpha(image:20x10, 180, 5, 20, 10"));
    // The image is picked by the drag state, so the test has to press on the knob, which covers
    // 180 to 200. The knob-on image is drawn at its own size from the same left edge, 180,
    // although it is 10 pixels narrower.
    slider->OnMouseLButtonDown(SPoint(190, 10), 0);
    calls = DrawCalls(slider);
    EXPECT_EQ(1u, RecordingGraphicsContextCount(calls, "DrawImageWithAlpha(image:10x20, 180, 0, 10, 20"))
        << "the knob-on image while dragged";
    slider->OnMouseLButtonUp(SPoint(190, 10), 0);

    // The scaled knob: caps of the minor dimension (20) from both ends of
    // the image, then the middle squeezed in between.
    auto scaled = Style(CtrlSliderStyle::kOptScaleKnob, knobOff.Get());
    // The caps are 4 pixels here. The knob is 100 long, so they are drawn at 0 and 96, taken from
    // 0 and 16 in the image. The 92 pixels between are filled with the image's 12 pixel middle:
    // seven full pieces up to 88, then one that squeezes the same 12 source pixels into the last
    // 8.
    scaled->m_knobCapLength = SValue(4);
    CtrlSlider* longKnob = AddSlider(scaled.Get());
    longKnob->SetValue01(0.0f);
    calls = DrawCalls(longKnob);
    EXPECT_EQ((std::vector<std::string>{"DrawImageWithAlpha(image:20x10, 0, 5, 4, 10, 0, 0, 4, 10, 1)",
                                        "DrawImageWithAlpha(image:20x10, 96, 5, 4, 10, 16, 0, 4, 10, 1)",
                                        "DrawImageWithAlpha(image:20x10, 4, 5, 12, 10, 4, 0, 12, 10, 1)",
                                        "DrawImageWithAlpha(image:20x10, 16, 5, 12, 10, 4, 0, 12, 10, 1)",
                                        "DrawImageWithAlpha(image:20x10, 28, 5, 12, 10, 4, 0, 12, 10, 1)",
                                        "DrawImageWithAlpha(image:20x10, 40, 5, 12, 10, 4, 0, 12, 10, 1)",
                                        "DrawImageWithAlpha(image:20x10, 52, 5, 12, 10, 4, 0, 12, 10, 1)",
                                        "DrawImageWithAlpha(image:20x10, 64, 5, 12, 10, 4, 0, 12, 10, 1)",
                                        "DrawImageWithAlpha(image:20x10, 76, 5, 12, 10, 4, 0, 12, 10, 1)",
                                        "DrawImageWithAlpha(image:20x10, 88, 5, 8, 10, 4, 0, 12, 10, 1)"}),
              RecordingGraphicsContextNamed(calls, "DrawImageWithAlpha"));

    // The two-image bar graph: dark strip beyond the value, lit strip up to it.
    auto bars = Style(CtrlSliderStyle::kOptHistogram, nullptr, strip.Get(), lit.Get());
    CtrlSlider* graph = AddSlider(bars.Get());
    // With strip images the bar uses the full 200 pixels, without the border, so 0.25 splits it at
    // 50. Source and target rectangles are equal because the images are as large as the slider.
    graph->SetValue01(0.25f);
    EXPECT_EQ((std::vector<std::string>{"DrawImageWithAlpha(image:200x20, 50, 0, 150, 20, 50, 0, 150, 20, 1)",
                                        "DrawImageWithAlpha(image:200x20, 0, 0, 50, 20, 0, 0, 50, 20, 1)"}),
              RecordingGraphicsContextNamed(DrawCalls(graph), "DrawImageWithAlpha"));
}

TEST_F(SliderSuite, FadersTakeTheirKnobFromTheHeadSizeAndDrawAtTheirAlpha)
{
    auto fader = Make<CtrlFaderStyle>();
    fader->m_liFaderHeadSize = 20;
    EXPECT_EQ(static_cast<uint32_t>(CtrlSliderStyle::kOptFlipDirection | CtrlSliderStyle::kOptShiftFineBehaviour),
              fader->GetFlags());
    // The portion is head length over slider length. The style's 20 of 200 gives 0.1. Without a
    // style both rows fit a head half as long as the slider is thick: 10 of 200 is 0.05 and 4 of
    // 40 is 0.1.
    const struct
    {
        CtrlStyle* style;
        SRect rect;
        float portion;
    } cases[] = {
        {fader.Get(), SRect(0, 0, 20, 200), 0.1f},
        {nullptr, SRect(0, 0, 20, 200), 0.05f},
        {nullptr, SRect(0, 0, 40, 8), 0.1f},
    };
    for (const auto& c : cases) {
        CtrlFader* control = Add<CtrlFader>(c.style, c.rect);
        EXPECT_FLOAT_EQ(c.portion, control->GetSliderPortion());
    }

    CtrlSlider* reference = AddSlider(nullptr);
    // A fader works out its own portion, so both controls are given the same one; otherwise their
    // knobs would differ in length.
    reference->SetSliderPortion(0.25f);
    reference->SetValue01(0.4f);
    CtrlFaderAlpha* alpha = Add<CtrlFaderAlpha>(nullptr, SRect(0, 0, 200, 20));
    alpha->SetSliderPortion(0.25f);
    alpha->SetValue01(0.4f);
    EXPECT_EQ(DrawCalls(reference), DrawCalls(alpha)) << "alpha 1 draws as the slider";
    alpha->SetAlpha(0.0f);
    // At alpha 0 nothing is recorded, not even the calls that save the state and set the clip.
    EXPECT_TRUE(DrawCalls(alpha).empty());
    // Each colour's alpha is halved: 255 * 0.5 is cut to 127, or 7f. The knob is a quarter of 196,
    // 49 long, and starts at 2 + 0.4 * 147, which rounds to 61.
    alpha->SetAlpha(0.5f);
    EXPECT_EQ((std::vector<std::string>{"SaveState()", "SetClipRect(0, 0, 200, 20)",
                                        "DrawRectSolid(0, 0, 200, 20, #ffffff7f)",
                                        "DrawRect(0, 0, 200, 20, #0000007f, 0, 1)",
                                        "DrawRectSolid(61, 2, 49, 16, #0000007f)", "RestoreState()"}),
              DrawCalls(alpha));

    // A full-length strip is drawn unscaled at the fader's alpha, and the
    // flipped fader's head at the top for the value 1.
    auto strip = LoadTestImage("sliderstrip20x200.png");
    auto head = LoadTestImage("faderhead20x10.png");
    auto images = Make<CtrlFaderStyle>();
    images->SetBackingStrip(strip.Get());
    images->SetKnobOffImage(head.Get());
    CtrlFaderAlpha* imaged = Add<CtrlFaderAlpha>(images.Get(), SRect(0, 0, 20, 200));
    imaged->SetValue01(1.0f);
    imaged->SetAlpha(0.25f);
    EXPECT_EQ((std::vector<std::string>{"DrawImageWithAlpha(image:20x200, 0, 0, 20, 200, 0, 0, 20, 200, 0.25)",
                                        "DrawImageWithAlpha(image:20x10, 0, 0, 20, 10, 0, 0, 20, 10, 0.25)"}),
              RecordingGraphicsContextNamed(DrawCalls(imaged), "DrawImageWithAlpha"));
}

TEST_F(SliderSuite, LevelStripsFallHoldTheirPeakAndClip)
{
    auto style = Style(0);
    CtrlLevelStrip* strip = Add<CtrlLevelStrip>(style.Get(), SRect(0, 0, 8, 100));
    EXPECT_FLOAT_EQ(0.0f, strip->GetValue01());
    EXPECT_TRUE(strip->WantsAnimation() || strip->IsRegisteredForAnimation());
    strip->SetValue(1.0f);
    std::vector<float> shown = {strip->GetValue01()};
    for (int i = 0; i < 4; ++i) {
        // A rise shows at once, but a fall is limited to 0.1 per call, so four calls with 0 bring
        // the level from 1 to 0.6.
        strip->SetValue(0.0f);
        shown.push_back(strip->GetValue01());
    }
    const float expected[] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f};
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(expected[i], shown[i], 1e-5) << i;
    // The clip mark is kept apart from the level: it stays after the level has fallen.
    EXPECT_TRUE(strip->IsClipped());
    EXPECT_EQ(0, ValueChanges());

    CtrlLevelStrip* meter = Add<CtrlLevelStrip>(style.Get(), SRect(10, 0, 8, 100));
    meter->SetValue(0.5f);
    EXPECT_FALSE(meter->IsClipped());
    // The ticks are called by hand, so holding times are counted in ticks and not in real time.
    for (int tick = 1; tick <= 35; ++tick)
        meter->OnAnimate(nullptr);
    EXPECT_FLOAT_EQ(0.5f, meter->GetPeak()) << "held for 35 ticks";
    // On the 36th tick the peak starts to sink, by 0.01 per tick.
    meter->OnAnimate(nullptr);
    EXPECT_NEAR(0.49f, meter->GetPeak(), 1e-6);
    meter->OnAnimate(nullptr);
    EXPECT_NEAR(0.48f, meter->GetPeak(), 1e-6);

    // A level of 0.98 already sets the clip mark, while 0.5 above did not.
    meter->SetValue(0.98f);
    EXPECT_TRUE(meter->IsClipped());
    // The loop makes 69 ticks, with the mark still lit; the single call after the check is the
    // 70th and puts it out.
    for (int tick = 1; tick < 70; ++tick)
        meter->OnAnimate(nullptr);
    EXPECT_TRUE(meter->IsClipped());
    meter->OnAnimate(nullptr);
    EXPECT_FALSE(meter->IsClipped()) << "lit for 70 ticks";

    // A click on either strip of a pair clears both marks.
    strip->m_pPartner = meter;
    meter->m_pPartner = strip;
    meter->SetValue(1.0f);
    // The first strip is still marked from its level of 1, as it has had no ticks of its own to
    // count the mark down.
    ASSERT_TRUE(strip->IsClipped() && meter->IsClipped());
    listener.events.clear();
    EXPECT_TRUE(meter->OnMouseLButtonDown(SPoint(2, 2), 0));
    EXPECT_FALSE(strip->IsClipped());
    EXPECT_FALSE(meter->IsClipped());
    // The press is reported once and clearing the marks sends no value change.
    EXPECT_EQ(std::vector<int32_t>{CtrlEvent::kMouseLBD}, listener.Ids());
    const float before = meter->GetValue01();
    meter->OnMouseMove(SPoint(2, 90), 0);
    meter->OnMouseWheel(SPoint(2, 90), 3.0f, 0);
    EXPECT_FLOAT_EQ(before, meter->GetValue01()) << "read only";
}

TEST_F(SliderSuite, LevelStripsDrawTheirLitPartPeakLineAndClipBand)
{
    // Both images are 8x100 and look the same in the recording. Their order tells them apart: the
    // dark one comes first, and the lit one follows inside the clip that covers the level.
    auto dark = LoadTestImage("levelstrip8x100.png");
    auto lit = LoadTestImage("levelstriplit8x100.png");
    auto style = Style(0, nullptr, dark.Get(), lit.Get());
    // At 0.5 the clip keeps the lower 50 of 100 pixels and the peak line is green at y 50. At 1
    // the clip covers everything, the line is red and a 2 pixel band marks the end. The 100x100
    // strip is drawn as a vertical one, with its band along the top; the wide one has its band on
    // the right, from 98 to 100.
    const struct
    {
        SRect rect;
        float level;
        std::vector<std::string> expected;
    } cases[] = {
        {SRect(0, 0, 8, 100), 0.5f,
         {"DrawImage(image:8x100, 0, 0)", "SaveState()", "SetClipRect(0, 50, 8, 50)", "DrawImage(image:8x100, 0, 0)",
          "RestoreState()", "DrawLine(0, 50, 8, 50, #00ff00ff, 0, 1)"}},
        {SRect(0, 0, 100, 100), 1.0f,
         {"DrawImage(image:8x100, 0, 0)", "SaveState()", "SetClipRect(0, 0, 100, 100)",
          "DrawImage(image:8x100, 0, 0)", "RestoreState()", "DrawLine(0, 0, 100, 0, #ff0000ff, 0, 1)",
          "DrawRectSolid(0, 0, 100, 2, #ff0000ff)"}},
        {SRect(0, 0, 100, 8), 1.0f,
         {"DrawImage(image:8x100, 0, 0)", "SaveState()", "SetClipRect(0, 0, 100, 8)", "DrawImage(image:8x100, 0, 0)",
          "RestoreState()", "DrawLine(100, 0, 100, 8, #ff0000ff, 0, 1)", "DrawRectSolid(98, 0, 2, 8, #ff0000ff)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RectText(c.rect));
        CtrlLevelStrip* strip = Add<CtrlLevelStrip>(style.Get(), c.rect);
        strip->SetValue(c.level);
        std::vector<std::string> calls = DrawCalls(strip);
        // The first two calls and the last are cut off below, so the list has to hold at least
        // three.
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ("SetClipRect(0, 0, " + std::to_string(c.rect.m_size.m_width) + ", " +
                      std::to_string(c.rect.m_size.m_height) + ")",
                  calls[1]);
        calls.erase(calls.begin(), calls.begin() + 2);
        calls.pop_back();
        EXPECT_EQ(c.expected, calls);
    }
    CtrlLevelStrip* unstyled = Add<CtrlLevelStrip>(nullptr, SRect(0, 0, 8, 100));
    unstyled->SetValue(1.0f);
    // Without a style there are no strip images, and the strip records nothing at all, even at
    // full level.
    EXPECT_TRUE(DrawCalls(unstyled).empty());
}

TEST_F(SliderSuite, ThePanBarRunsFromTheCentreToTheKnobInBlueOrRed)
{
    // The bar joins the centre of the track, 100, to the centre of the knob. The knob is 98 long,
    // so its centre runs from 2 + 49 = 51 at position 0 to 149 at position 1, which makes the bar
    // 49 wide at either end. The rows for 0.75 and 0.76 share one rectangle and pin down where the
    // colour changes.
    const struct
    {
        float position;
        std::vector<std::string> bar;
    } cases[] = {
        {0.5f, {}},
        {0.0f, {"DrawRectSolid(51, 2, 49, 16, #0000ffff)"}},
        {0.75f, {"DrawRectSolid(100, 2, 25, 16, #0000ffff)"}},
        {0.76f, {"DrawRectSolid(100, 2, 25, 16, #ff0000ff)"}},
        {1.0f, {"DrawRectSolid(100, 2, 49, 16, #ff0000ff)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        auto pan = Make<CtrlPanSlider>();
        pan->Init(0, SRect(0, 0, 200, 20), root.Get(), &listener);
        pan->SetMinMax(-1.0f, 1.0f);
        pan->SetValue01(c.position);
        // Picking out the solid rectangles drops the outline and the state calls, so at the centre
        // just the track and the knob remain and the bar's list is empty.
        std::vector<std::string> calls = RecordingGraphicsContextNamed(DrawCalls(pan.Get()), "DrawRectSolid");
        // Track first, knob last; the bar between them.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ("DrawRectSolid(0, 0, 200, 20, #ffffffff)", calls.front());
        calls.erase(calls.begin());
        calls.pop_back();
        EXPECT_EQ(c.bar, calls);
    }
    // The style's own colours are kept, not used.
    auto style = Make<CtrlPanSliderStyle>();
    // With no option set the styled slider runs in the same direction as the unstyled ones above,
    // so the rectangle of the 0.0 row is expected again.
    style->SetFlags(0);
    style->m_colLeft = SColour(0, 255, 0, 255);
    style->m_colRight = SColour(0, 255, 0, 255);
    auto pan = Make<CtrlPanSlider>();
    pan->SetStyle(style.Get());
    pan->Init(0, SRect(0, 0, 200, 20), root.Get(), &listener);
    pan->SetValue01(0.0f);
    EXPECT_EQ(1u, RecordingGraphicsContextCount(DrawCalls(pan.Get()), "DrawRectSolid(51, 2, 49, 16, #0000ffff)"));
}

} // namespace slidertest
