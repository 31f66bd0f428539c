// Knobs: drags through a root (coarse, fine, sideways-fine and vector),
// value setters and rotary switches, sizing from strips, the hit test,
// release, wheel and cursor hiding, animation ticked by hand, and drawing
// on the recording context (strips, overlays, vectors and needles).

#include "CtrlTestSupport.h"
#include "GraphicsContextTestSupport.h"
#include "RecordingGraphicsContext.h"
#include "ScriptedMouseBackEnd.h"

#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VImage.h"

#include <cmath>
#include <string>
#include <vector>

namespace knobtest {

using namespace ctrltest;
using drawtest::LoadTestImage;
using drawtest::RecordingGraphicsContext;

// Records wheel calls that reach it.
class WheelParent : public Ctrl
{
public:
    // Answering true marks the wheel as consumed. The test can then tell a knob that handed the
    // wheel on from one that used it by looking at this list.
    bool OnMouseWheel(const SPoint&, float delta, int) override
    {
        wheels.push_back(delta);
        return true;
    }
    std::vector<float> wheels;
};

// Gives each test a real root, so presses, focus and modal tracking run their usual course, and
// one listener shared by the knobs it adds. Knobs live in the root's tree, and tests hold plain
// pointers to them.
class KnobSuite : public CtrlSuite
{
protected:
    void SetUp() override { root = Make<CtrlRootVstGui>(SRect(0, 0, 300, 200)); }
    void TearDown() override
    {
        // The root is let go before the base suite cleans up. It also has to go before the
        // listener, which is declared after it and so would be destroyed first, while knobs in the
        // tree still pointed to it.
        root = VObjectRef<CtrlRootVstGui>();
        CtrlSuite::TearDown();
    }

    // A knob at (10, 10) under the root.
    CtrlKnob* AddKnob(CtrlStyle* style, const SRect& rect = SRect(10, 10, 40, 40), Ctrl* parent = nullptr)
    {
        auto knob = Make<CtrlKnob>(style);
        knob->Init(0, rect, parent != nullptr ? parent : root.Get(), &listener);
        // The local reference ends here and the parent keeps the knob alive. The returned pointer
        // must therefore not be used once the knob has been removed from its parent.
        return knob.Get();
    }
    VObjectRef<CtrlKnobStyle> Style(uint32_t flags)
    {
        // The last two numbers are the coarse and fine drag lengths in pixels for the full range:
        // 20 pixels move the value by 20 / 200 = 0.1 or by 20 / 2000 = 0.01. With no images given,
        // the knob is drawn from lines and ellipses.
        return Make<CtrlKnobStyle>(nullptr, nullptr, nullptr, SColour(0, 0, 0, 255), nullptr, flags, 200.0, 2000.0);
    }
    std::vector<std::string> DrawCalls(CtrlKnob* knob)
    {
        // A new context for each draw keeps the lists of successive draws apart.
        RecordingGraphicsContext context;
        knob->Draw(context);
        return context.Calls();
    }

    VObjectRef<CtrlRootVstGui> root;
    RecordingListener listener;
};

TEST_F(KnobSuite, VerticalDragsMoveByTheScaleTheModifiersChoose)
{
    const uint32_t shiftFine = CtrlKnobStyle::kOptShiftFineBehaviour;
    // Each drag starts at 0.5 from (30, 30), and up increases the value. In the sideways row the
    // pointer also goes 20 up; the 100 pixels to the side add nothing themselves but divide that
    // 0.1 by 11, giving about 0.5091. The clamped row goes 220 up, which would be 0.5 + 1.1 = 1.6.
    // The unstyled rows show that a knob without a style uses the same 200 and 2000.
    const struct
    {
        const char* name;
        bool styled;
        uint32_t flags;
        int modifiers;
        SPoint to;
        double expected;
        bool fine;
    } cases[] = {
        {"coarse, 20 up", true, shiftFine, 0, SPoint(30, 10), 0.6, false},
        {"Shift alone is fine", true, shiftFine, kModifierShift, SPoint(30, 10), 0.51, true},
        {"Shift with Command is coarse", true, shiftFine, kModifierShift | kModifierCmd, SPoint(30, 10), 0.6, false},
        {"without the flag Shift changes nothing", true, 0, kModifierShift, SPoint(30, 10), 0.6, false},
        {"20 down", true, shiftFine, 0, SPoint(30, 50), 0.4, false},
        {"100 to the side is 11 times finer", true, shiftFine | CtrlKnobStyle::kOptXFineBehaviour, 0,
         SPoint(130, 10), 0.5 + 0.1 / 11.0, false},
        {"clamped at the top", true, shiftFine, 0, SPoint(30, -190), 1.0, false},
        {"unstyled, coarse", false, 0, 0, SPoint(30, 10), 0.6, false},
        {"unstyled, Shift is fine", false, 0, kModifierShift, SPoint(30, 10), 0.51, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = Style(c.flags);
        CtrlKnob* knob = AddKnob(style.Get());
        // The knob is still created with a style, so that setup is the same for all rows, and
        // loses it only afterwards.
        if (!c.styled)
            knob->SetStyle(nullptr);
        // The listener is shared by all rows; without clearing it the event list below would
        // include those of the previous knob.
        listener.events.clear();
        // The root takes points in its own coordinates, so (30, 30) is the centre of a 40x40 knob
        // placed at (10, 10).
        root->OnMouseLButtonDown(SPoint(30, 30), 0);
        // The pressed knob becomes the modal control, which is what lets it follow the pointer to
        // places far outside itself, such as (130, 10).
        EXPECT_EQ(knob, Ctrl::ModalCtrl());
        root->OnMouseMove(c.to, c.modifiers);
        EXPECT_NEAR(c.expected, knob->DoubleValue(), 1e-9);
        // Fine mode comes from the modifiers of the move; the press above carries none.
        EXPECT_EQ(c.fine, knob->IsFine());
        root->OnMouseLButtonUp(c.to, 0);
        EXPECT_EQ(nullptr, Ctrl::ModalCtrl());
        // One move gives one value change, between the press with its focus event and the release.
        EXPECT_EQ((std::vector<int32_t>{CtrlEvent::kMouseLBD, CtrlEvent::kGotFocus, CtrlEvent::kCtrlValCh,
                                        CtrlEvent::kMouseLBU}),
                  listener.Ids());
        // Takes the knob out so that the next row's knob, at the same place, is the only one the
        // press can hit.
        root->RemoveChild(knob);
    }
}

TEST_F(KnobSuite, VectorBehaviourFollowsThePointersAngle)
{
    auto style = Style(CtrlKnobStyle::kOptVectorBehaviour);
    CtrlKnob* knob = AddKnob(style.Get(), SRect(0, 0, 40, 40));
    // The travel covers 270 degrees with 0.5 at the top. Straight left is 90 degrees before the
    // top, so 0.5 - 90 / 270 = 1/6, and straight right gives 5/6. The points just either side of
    // the bottom fall in the 90-degree gap and are held at the nearer end, 1 on the right and 0 on
    // the left.
    const struct
    {
        SPoint point;
        double expected;
    } cases[] = {
        {SPoint(20, 0), 0.5},  {SPoint(21, 39), 1.0}, {SPoint(19, 39), 0.0},
        {SPoint(0, 20), static_cast<float>(1.0 / 6.0)},
        {SPoint(40, 20), static_cast<float>(5.0 / 6.0)},
    };
    // The knob is called directly, so points are relative to it. The press on the centre has no
    // angle of its own; the values come from the moves.
    knob->OnMouseLButtonDown(SPoint(20, 20), 0);
    for (const auto& c : cases) {
        knob->OnMouseMove(c.point, 0);
        EXPECT_NEAR(c.expected, knob->DoubleValue(), 1e-6) << c.point.m_x << "," << c.point.m_y;
    }
    knob->OnMouseLButtonUp(SPoint(20, 20), 0);
}

TEST_F(KnobSuite, SettersIgnoreDragsAndTinyChangesAndSwitchesSnap)
{
    auto style = Style(CtrlKnobStyle::kOptShiftFineBehaviour);
    CtrlKnob* knob = AddKnob(style.Get());
    // The difference from 0.5 is only 0.0000005, too small to count as a change, so the stored
    // value stays exactly 0.5.
    knob->SetValue(0.5000005);
    EXPECT_EQ(0.5, knob->DoubleValue());
    knob->SetValue(0.7f);
    EXPECT_FLOAT_EQ(0.7f, knob->FloatValue());
    // From press to release the pointer owns the value. If a setter got through in between, a late
    // reply from the model would pull the knob away from the hand.
    knob->OnMouseLButtonDown(SPoint(20, 20), 0);
    knob->SetValue(0.1);
    EXPECT_FLOAT_EQ(0.7f, knob->FloatValue()) << "the model's echo is ignored while dragged";
    knob->OnMouseLButtonUp(SPoint(20, 20), 0);
    // The two events are the press and the release; the setter calls before and during the drag
    // added none.
    EXPECT_TRUE(listener.events.size() == 2) << "setters send nothing";
    knob->SetValueAndSend(1.5, SPoint(1, 2), kModifierAlt);
    // Drags and the wheel stop at 0 and 1, but this setter stores what it is given, so the caller
    // has to keep the range.
    EXPECT_EQ(1.5, knob->DoubleValue()) << "not clamped here";
    ASSERT_EQ(3u, listener.events.size());
    EXPECT_EQ(CtrlEvent::kCtrlValCh, listener.events[2].id);
    EXPECT_EQ(kModifierAlt, listener.events[2].modifiers);
    EXPECT_EQ(1, knob->IntValue()) << "truncated";

    style->SetValueForFlag(true, CtrlKnobStyle::kOptRotarySwitch);
    style->m_liSwitchCount = 5;
    const struct
    {
        double value;
        int index;
        // The index is the value times (count - 1), rounded to nearest, and the shown value is the
        // index divided by (count - 1). With 5 positions 0.6 gives 2.4, so index 2 and 0.5, while
        // 0.63 gives 2.52, so index 3 and 0.75.
        double shown;
    } positions[] = {{0.6, 2, 0.5}, {0.63, 3, 0.75}, {0.0, 0, 0.0}, {1.0, 4, 1.0}};
    for (const auto& p : positions) {
        knob->SetValueAndDontSend(static_cast<float>(p.value));
        EXPECT_EQ(p.index, knob->IntValue()) << p.value;
        EXPECT_NEAR(p.shown, knob->ConvertValueToRotarySwitchValue01(), 1e-9) << p.value;
        EXPECT_NEAR(p.shown, knob->GetGUINotchPosition(), 1e-9) << p.value;
    }
    // A switch of one position shows its only position.
    style->m_liSwitchCount = 1;
    // Here count - 1 is 0, so dividing the index by it has to be avoided; the result is 0 whatever
    // the value.
    EXPECT_EQ(0.0, knob->ConvertValueToRotarySwitchValue01());

    // Counts from a hostile skin and values from a careless caller stay
    // defined: no overflow, no NaN turned into an integer.
    style->m_liSwitchCount = -2147483647 - 1;
    knob->SetValueAndDontSend(-1.0f);
    EXPECT_EQ(2147483647, knob->IntValue());
    // Converting a NaN to an integer is undefined in C++, so it must be caught first; both the
    // index and the notch position then read 0.
    knob->SetValueAndDontSend(std::nanf(""));
    EXPECT_EQ(0, knob->IntValue());
    EXPECT_EQ(0.0, knob->GetGUINotchPosition());
    RecordingGraphicsContext context;
    knob->Draw(context);
    // Even with these inputs the knob draws its usual two parts, the disc and the needle.
    EXPECT_EQ(2u, context.Calls().size());
}

TEST_F(KnobSuite, InitSizesFromTheStripAndAnimatedStylesRegister)
{
    VObjectRef<VImage> strip = LoadTestImage("knob40x400.png");
    VObjectRef<VImage> horizontal = LoadTestImage("strip40x10.png");
    // A frame is square by default, with the strip's shorter side: 40x400 gives 40x40 and 40x10
    // gives 10x10. A long dimension replaces the frame's length along the strip, so 80 gives 40x80
    // and 20 gives 20x10. With no image an empty rectangle becomes 32x32, but one with a height of
    // 10 is left as it is, even with zero width.
    const struct
    {
        VImage* image;
        int longDim;
        SRect rect;
        SSize size;
    } cases[] = {
        {strip.Get(), 0, SRect(5, 5, 0, 0), SSize(40, 40)},
        {strip.Get(), 80, SRect(5, 5, 1, 1), SSize(40, 80)},
        {horizontal.Get(), 0, SRect(5, 5, 0, 0), SSize(10, 10)},
        {horizontal.Get(), 20, SRect(5, 5, 0, 0), SSize(20, 10)},
        {nullptr, 0, SRect(5, 5, 0, 0), SSize(32, 32)},
        {nullptr, 0, SRect(5, 5, 0, 10), SSize(0, 10)},
    };
    for (const auto& c : cases) {
        auto style = Style(0);
        style->m_pImNormal = c.image;
        // The field takes a plain pointer and counts nothing, so the reference held by the style
        // is added by hand.
        if (c.image != nullptr)
            c.image->Retain();
        style->m_liLongDim = c.longDim;
        CtrlKnob* knob = AddKnob(style.Get(), c.rect);
        EXPECT_EQ(c.size.m_width, knob->Width()) << c.longDim;
        EXPECT_EQ(c.size.m_height, knob->Height()) << c.longDim;
        // Only the size is derived from the strip; the position given to Init stays.
        EXPECT_EQ(5, knob->GetRect().m_origin.m_x);
        root->RemoveChild(knob);
    }

    // The count is compared with its earlier value, so the test doesn't depend on what else the
    // root animates.
    const int before = root->AnimationCount();
    AddKnob(Style(CtrlKnobStyle::kOptAnimate).Get());
    EXPECT_EQ(before + 1, root->AnimationCount());
}

TEST_F(KnobSuite, HitTestReleaseHighlightWheelAndCursor)
{
    // Stands in for the mouse until the end of the test and records hide and show calls, so the
    // real pointer is left alone.
    mousetest::ScopedScriptedBackEnd mouse;
    auto style = Style(CtrlStyle::kHighlight | CtrlKnobStyle::kOptHideCursor);
    // The hit zone is the circle in the rectangle, or with a long dimension the rectangle.
    CtrlKnob* round = AddKnob(style.Get(), SRect(0, 0, 20, 40));
    // In the 20x40 knob the circle has radius 10 around (10, 10), at the top of the rectangle.
    // (10, 0) and (10, 20) lie exactly on its edge and count as inside; (1, 1) is about 12.7 from
    // the centre and (10, 30) is 20 away.
    EXPECT_TRUE(round->PointInActiveZone(SPoint(10, 0)));
    EXPECT_TRUE(round->PointInActiveZone(SPoint(10, 20)));
    EXPECT_FALSE(round->PointInActiveZone(SPoint(1, 1)));
    EXPECT_FALSE(round->PointInActiveZone(SPoint(10, 30)));
    style->m_liLongDim = 40;
    EXPECT_TRUE(round->PointInActiveZone(SPoint(1, 1)));
    style->m_liLongDim = 0;

    // A release inside keeps the highlight, one outside clears it; the
    // pointer is hidden while held.
    VApplication::VMouse::ShowCursor();
    // Empties the record after putting the cursor in a known visible state, so that the next list
    // holds only what the press caused.
    mouse.BackEnd().TakeCalls();
    round->SetHighlighted(true);
    round->OnMouseLButtonDown(SPoint(10, 10), 0);
    EXPECT_EQ(std::vector<std::string>{"hide"}, mouse.BackEnd().TakeCalls());
    // (10, 30) is outside the circle but inside the 20x40 rectangle, and the highlight stays. The
    // release is thus judged by the rectangle, and y 41 below is the first point tried that lies
    // beyond it.
    round->OnMouseLButtonUp(SPoint(10, 30), 0);
    EXPECT_EQ(std::vector<std::string>{"show"}, mouse.BackEnd().TakeCalls());
    EXPECT_TRUE(round->IsHighlighted());
    round->OnMouseLButtonDown(SPoint(10, 10), 0);
    round->OnMouseLButtonUp(SPoint(10, 41), 0);
    EXPECT_FALSE(round->IsHighlighted());

    // The wheel: an unfocused knob hands it to its parent.
    auto parent = Make<WheelParent>();
    parent->Init(0, SRect(100, 0, 100, 100), root.Get(), nullptr);
    CtrlKnob* knob = AddKnob(nullptr, SRect(0, 0, 40, 40), parent.Get());
    knob->SetStyle(nullptr);
    EXPECT_TRUE(knob->OnMouseWheel(SPoint(5, 5), 1.0f, 0));
    EXPECT_EQ(std::vector<float>{1.0f}, parent->wheels);
    EXPECT_EQ(0.5, knob->DoubleValue());
    Ctrl::SetFocusCtrl(knob);
    // The step is the delta divided by the scale, here 0.5 / 2 = 0.25 on top of 0.5.
    knob->OnMouseWheel(SPoint(5, 5), 0.5f, 0);
    EXPECT_DOUBLE_EQ(0.75, knob->DoubleValue()) << "coarse wheel scale 2 without a style";
    knob->OnMouseLButtonDown(SPoint(20, 20), 0);
    // A drag that goes nowhere but has Shift held leaves the value at 0.75 and turns fine mode on.
    // The mode outlasts the release, so the next wheel step is 20 / 2000 = 0.01.
    knob->OnMouseMove(SPoint(20, 20), kModifierShift);
    knob->OnMouseLButtonUp(SPoint(20, 20), 0);
    knob->OnMouseWheel(SPoint(5, 5), 20.0f, 0);
    EXPECT_DOUBLE_EQ(0.76, knob->DoubleValue()) << "fine wheel scale 2000 without a style";
    // This would add 4000 / 2000 = 2, and the value stops at 1.
    knob->OnMouseWheel(SPoint(5, 5), 4000.0f, 0);
    EXPECT_EQ(1.0, knob->DoubleValue());
}

TEST_F(KnobSuite, AnimationTicksMovePhaseAndEaseTheHighlight)
{
    auto style = Style(CtrlStyle::kHighlight | CtrlKnobStyle::kOptAnimate);
    CtrlKnob* knob = AddKnob(style.Get());
    knob->SetHighlighted(true);
    EXPECT_EQ(0.0f, knob->GetHighlightLevel()) << "the root animates: no jump";
    // A tick is called by hand, so the steps are exact. The phase advances by 0.01 and the level
    // covers a fifth of the distance to its target: 0 to 0.2, then 0.2 + 0.8 * 0.2 = 0.36.
    knob->OnAnimate(nullptr);
    EXPECT_FLOAT_EQ(0.01f, knob->GetAnimationPhase());
    EXPECT_FLOAT_EQ(0.2f, knob->GetHighlightLevel());
    knob->OnAnimate(nullptr);
    EXPECT_NEAR(0.36f, knob->GetHighlightLevel(), 1e-4);
    knob->SetHighlighted(false);
    // Each tick leaves four fifths of the level, so 120 ticks bring it close to 0. Together with
    // the two before, the phase has been advanced 122 times by 0.01, past 1, so the checks below
    // also show that it is kept in range.
    for (int i = 0; i < 120; ++i)
        knob->OnAnimate(nullptr);
    // The rounding step settles the level a few float steps above 0, below
    // the level the overlay is drawn from.
    EXPECT_LT(knob->GetHighlightLevel(), 1e-10f);
    EXPECT_LE(knob->GetAnimationPhase(), 1.0f);
    EXPECT_GE(knob->GetAnimationPhase(), 0.0f);

    // With the root not animating there would be no ticks to ease the level, so the highlight must
    // jump straight to its end value.
    root->SetAnimate(false);
    knob->SetHighlighted(true);
    EXPECT_EQ(1.0f, knob->GetHighlightLevel());
    knob->SetHighlighted(false);
    EXPECT_EQ(0.0f, knob->GetHighlightLevel());
}

// ---------------------------------------------------------------------------
// Drawing

class KnobDrawing : public KnobSuite
{
protected:
    VObjectRef<CtrlKnobStyle> StripStyle(const char* image, uint32_t flags)
    {
        auto style = Style(flags);
        VObjectRef<VImage> strip = LoadTestImage(image);
        style->m_pImNormal = strip.Get();
        // The local reference ends when this function returns. Without this extra one the style
        // would be left with a pointer to an image nobody keeps.
        strip->Retain();
        return style;
    }
};

TEST_F(KnobDrawing, StripFramesByValueWithWobbleKeyColourAndDisabledOpacity)
{
    using V = std::vector<std::string>;
    // The frame is the value times (frames - 1), cut down to a whole number. The 40x400 strip has
    // 10 frames, so 0.5 gives 4.5, frame 4, at source y 160, and 1.0 gives frame 9 at 360.
    // Inverting counts from the other end, so 1.0 shows frame 0. The 40x10 strip runs sideways
    // with 4 frames, and its last begins at x 30.
    const struct
    {
        const char* name;
        const char* image;
        uint32_t flags;
        bool withoutAlphaFlag;
        bool enabled;
        double value;
        V calls;
    } cases[] = {
        {"value 0.5 shows frame 4", "knob40x400.png", 0, false, true, 0.5,
         {"DrawImageWithAlpha(image:40x400, 0, 0, 40, 40, 0, 160, 40, 40, 1)"}},
        {"wobble at phase 0 blends frame 5 at half", "knob40x400.png", CtrlKnobStyle::kOptNotchWobble, false, true,
         0.5,
         {"DrawImageWithAlpha(image:40x400, 0, 0, 40, 40, 0, 160, 40, 40, 1)",
          "DrawImageWithAlpha(image:40x400, 0, 0, 40, 40, 0, 200, 40, 40, 0.5)"}},
        {"disabled, with transparency, at half opacity", "knob40x400.png", 0, false, false, 1.0,
         {"DrawImageWithAlpha(image:40x400, 0, 0, 40, 40, 0, 360, 40, 40, 0.5)"}},
        {"opaque: keyed on green", "knob40x400green.png", CtrlKnobStyle::kOptNotchWobble, true, true, 0.5,
         {"DrawImageWithTransparency(image:40x400, 0, 0, 40, 40, 0, 160, #008000ff)"}},
        // A PNG says it has transparency; with no pixel below full alpha it
        // is still a strip on the key, and has no wobble to blend.
        {"opaque PNG saying it has transparency: keyed on green", "knob40x400green.png",
         CtrlKnobStyle::kOptNotchWobble, false, true, 0.5,
         {"DrawImageWithTransparency(image:40x400, 0, 0, 40, 40, 0, 160, #008000ff)"}},
        {"inverted strip", "knob40x400.png", CtrlKnobStyle::kOptStripInverted, false, true, 1.0,
         {"DrawImageWithAlpha(image:40x400, 0, 0, 40, 40, 0, 0, 40, 40, 1)"}},
        {"side by side frames", "strip40x10.png", 0, false, true, 1.0,
         {"DrawImageWithTransparency(image:40x10, 0, 0, 10, 10, 30, 0, #008000ff)"}},
        {"one frame: the image at its own size", "checker16.png", 0, false, true, 0.5,
         {"DrawImage(image:16x16, 0, 0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto style = StripStyle(c.image, c.flags);
        // The flag belongs to the image, not to the style, so it is set for each row and put back
        // to true below.
        style->m_pImNormal->SetTransparency(!c.withoutAlphaFlag);
        // A zero-sized rectangle makes the knob take the size of one frame, which is why the
        // target sizes in the rows follow the image.
        CtrlKnob* knob = AddKnob(style.Get(), SRect(0, 0, 0, 0));
        knob->SetValueAndDontSend(static_cast<float>(c.value));
        knob->SetEnabled(c.enabled);
        EXPECT_EQ(c.calls, DrawCalls(knob));
        style->m_pImNormal->SetTransparency(true);
        root->RemoveChild(knob);
    }

    // A rotary switch spreads its positions by the skip from the start frame.
    auto style = StripStyle("knob40x400.png", CtrlKnobStyle::kOptRotarySwitch);
    // The frame is start + index * skip. With 3 positions the value 1.0 is index 2, so frame 1 + 2
    // * 4 = 9 at y 360; 0.4 gives 0.8, rounded to index 1, so frame 5 at y 200.
    style->m_liSwitchCount = 3;
    style->m_liSwitchStart = 1;
    style->m_liSwitchSkip = 4;
    CtrlKnob* knob = AddKnob(style.Get(), SRect(0, 0, 0, 0));
    knob->SetValueAndDontSend(1.0f);
    EXPECT_EQ(V{"DrawImageWithAlpha(image:40x400, 0, 0, 40, 40, 0, 360, 40, 40, 1)"}, DrawCalls(knob));
    knob->SetValueAndDontSend(0.4f);
    EXPECT_EQ(V{"DrawImageWithAlpha(image:40x400, 0, 0, 40, 40, 0, 200, 40, 40, 1)"}, DrawCalls(knob));
}

TEST_F(KnobDrawing, HighlightOverlayOrHighlightedStrip)
{
    using V = std::vector<std::string>;
    // Without animation the highlight level is either 0 or 1, so the overlay appears at full
    // opacity as soon as the knob is highlighted.
    root->SetAnimate(false);
    auto style = StripStyle("knob40x400.png", CtrlStyle::kHighlight);
    VObjectRef<VImage> focus = LoadTestImage("knobfocus40x40.png");
    style->m_pImFocused = focus.Get();
    focus->Retain();
    CtrlKnob* knob = AddKnob(style.Get(), SRect(0, 0, 0, 0));
    knob->SetValueAndDontSend(0.0f);
    EXPECT_EQ(V{"DrawImageWithAlpha(image:40x400, 0, 0, 40, 40, 0, 0, 40, 40, 1)"}, DrawCalls(knob));
    knob->SetHighlighted(true);
    EXPECT_EQ((V{"DrawImageWithAlpha(image:40x400, 0, 0, 40, 40, 0, 0, 40, 40, 1)",
                 "DrawImageWithAlpha(image:40x40, 0, 0, 40, 40, 0, 0, 40, 40, 1)"}),
              DrawCalls(knob));
    knob->SetEnabled(false);
    EXPECT_EQ(1u, DrawCalls(knob).size()) << "no overlay on a disabled knob";
    knob->SetEnabled(true);

    // This image is 40x80, two frames of 40x40 and not one, so it is used as a strip of its own in
    // place of the normal one. The value 1 picks its second frame at y 40, and no overlay is
    // added.
    VObjectRef<VImage> highlighted = LoadTestImage("knobhilite40x80.png");
    // Gives back the style's reference to the old image before the pointer is replaced; the local
    // variable still holds its own.
    focus->Release();
    style->m_pImFocused = highlighted.Get();
    highlighted->Retain();
    knob->SetValueAndDontSend(1.0f);
    EXPECT_EQ(V{"DrawImageWithAlpha(image:40x80, 0, 0, 40, 40, 0, 40, 40, 40, 1)"}, DrawCalls(knob));
}

TEST_F(KnobDrawing, VectorKnobNeedlesAndStripsWithoutWholeFrames)
{
    using V = std::vector<std::string>;
    const std::string disc = "DrawEllipse(0, 0, 40, 40, #000000ff, 0, 1)";
    auto style = Style(0);
    CtrlKnob* knob = AddKnob(style.Get());
    // The needle runs from the centre to the rim: straight up at 0.5, to the lower left at 0 and
    // to the lower right at 1.
    EXPECT_EQ((V{disc, "DrawLine(20, 20, 20, 0, #000000ff, 0, 1)"}), DrawCalls(knob));
    knob->SetValueAndDontSend(0.0f);
    EXPECT_EQ((V{disc, "DrawLine(20, 20, 7, 33, #000000ff, 0, 1)"}), DrawCalls(knob));
    knob->SetValueAndDontSend(1.0f);
    EXPECT_EQ((V{disc, "DrawLine(20, 20, 34, 33, #000000ff, 0, 1)"}), DrawCalls(knob));

    // A visible fill is drawn first; without a style the defaults apply.
    style->m_colFill = SColour(10, 20, 30, 255);
    EXPECT_EQ("DrawEllipseSolid(0, 0, 40, 40, #0a141eff)", DrawCalls(knob).at(0));
    knob->SetStyle(nullptr);
    EXPECT_EQ((V{disc, "DrawLine(20, 20, 34, 33, #000000ff, 0, 1)"}), DrawCalls(knob));
    knob->SetStyle(style.Get());
    // An alpha of 0 makes the fill invisible again, so the lists below begin with the outline.
    style->m_colFill = SColour(128, 128, 128, 0);

    // The needle strip: its middle on a smaller knob, at its own size on a larger one.
    VObjectRef<VImage> needle = LoadTestImage("needle50x500.png");
    style->m_pImNeedle = needle.Get();
    needle->Retain();
    knob->SetValueAndDontSend(0.5f);
    // The strip has 10 frames of 50x50, and 0.5 picks frame 4 at y 200. The knob is 10 smaller
    // than a frame, so 5 is cut from each side and the source starts at (5, 205).
    EXPECT_EQ((V{disc, "DrawImage(image:50x500, 0, 0, 40, 40, 5, 205, 40, 40)"}), DrawCalls(knob));
    knob->SetRect(SRect(10, 10, 60, 60));
    // Now the knob is 10 larger, so the whole frame is drawn, moved in by 5 on each side and not
    // stretched.
    EXPECT_EQ((V{"DrawEllipse(0, 0, 60, 60, #000000ff, 0, 1)", "DrawImage(image:50x500, 5, 5, 50, 50, 0, 200, 50, 50)"}),
              DrawCalls(knob));
    knob->SetRect(SRect(10, 10, 40, 40));

    // Strips and needles with no whole frame count as absent: the plain
    // vector knob, nothing divided by zero.
    VObjectRef<VImage> empty(VImage::New(), true);
    VObjectRef<VImage> strip = LoadTestImage("knob40x400.png");
    const V plain = {disc, "DrawLine(20, 20, 20, 0, #000000ff, 0, 1)"};
    style->m_pImNeedle->Release();
    style->m_pImNeedle = empty.Get();
    empty->Retain();
    EXPECT_EQ(plain, DrawCalls(knob)) << "a needle of zero width";
    style->m_pImNormal = empty.Get();
    // The style now holds the same image in two fields and needs a reference for each, since each
    // is released separately further down.
    empty->Retain();
    EXPECT_EQ(plain, DrawCalls(knob)) << "a strip of zero frame length";
    style->m_pImNormal->Release();
    style->m_pImNormal = strip.Get();
    strip->Retain();
    // One frame would be 500 long and the strip has only 400, so the count of whole frames is 0.
    style->m_liLongDim = 500;
    EXPECT_EQ(plain, DrawCalls(knob)) << "a strip shorter than one frame";
    style->m_liLongDim = 0;
    VObjectRef<VImage> wide = LoadTestImage("strip40x10.png");
    style->m_pImNormal->Release();
    style->m_pImNormal = strip.Get();
    strip->Retain();
    style->m_pImNeedle->Release();
    style->m_pImNeedle = wide.Get();
    wide->Retain();
    // The normal strip has to go before the needle can be tested, as a usable strip is drawn
    // instead of the disc and needle. The field is set to null so that the style doesn't keep a
    // pointer it has given up.
    style->m_pImNormal->Release();
    style->m_pImNormal = nullptr;
    // Frames are counted downwards as height / width, and 10 / 40 is 0 in whole numbers, so the
    // plain line is drawn instead.
    EXPECT_EQ(plain, DrawCalls(knob)) << "a needle wider than tall has no square frame";
}

} // namespace knobtest
