// Tool tips: the providers' value forms, the tip's delays counted in idle
// passes, its placement and drawing, and what the root asks of it.

#include "CtrlTestSupport.h"
#include "DecimalCommaLocale.h"
#include "RecordingCanvas.h"
#include "RecordingGraphicsContext.h"

#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlToolTip.h"
#include "VCtrl/GraphicsContext.h"
#include "VCtrl/ToolTipProviders.h"

#include <functional>

namespace tooltiptest {

using namespace ctrltest;
using brontel::test::DecimalCommaLocale;

// ---------------------------------------------------------------------------
// Value forms

struct FormCase
{
    const char* form;
    // The bool form turns this into a flag, so 0.0 means false and a nonzero number means true;
    // the other forms take the number as it is.
    float value;
    // Compared character by character, so padding counts: " 50% L" needs its leading space and
    // "064" its leading zero.
    const char* expected;
};

// Picks the provider by the form name and calls its static value form directly, with no control or
// request involved. A name that matches no branch leaves the text as constructed, so a new form in
// the table needs a branch here too. The returned std::string copies the characters before the
// local VString is destroyed.
std::string Formatted(const FormCase& c)
{
    VString text;
    const VString prefix("");
    const std::string form = c.form;
    if (form == "float%")
        ToolTipFloatPercentageProvider::GetToolTipText(prefix, c.value, text);
    else if (form == "long%")
        ToolTipLongPercentageProvider::GetToolTipText(prefix, c.value, text);
    else if (form == "dB")
        ToolTipDBProvider::GetToolTipText(prefix, c.value, text);
    else if (form == "unity")
        ToolTipDBUnityProvider::GetToolTipText(prefix, c.value, text);
    else if (form == "dB12")
        ToolTipDB12Provider::GetToolTipText(prefix, c.value, text);
    else if (form == "pan")
        ToolTipPanProvider::GetToolTipText(prefix, c.value, text);
    else if (form == "bool")
        ToolTipBoolProvider::GetToolTipText(prefix, c.value != 0.0f, text);
    else if (form == "pitch")
        ToolTipPitchProvider::GetToolTipText(prefix, c.value, text);
    else if (form == "depth")
        ToolTipDepthProvider::GetToolTipText(prefix, c.value, text);
    else if (form == "midi")
        ToolTipMidiProvider::GetToolTipText(prefix, c.value, text);
    return text.Buffer();
}

// The rows pin scaling, rounding and limits. Pan counts (value - 0.5) * 200: 0.25 gives 50 to the
// left, 0.502 gives 0.4 and so still "C", 0.506 gives 1.2 and so 1 to the right, and 1.5 stops at
// 100. Depth has the same scale with a sign. The finite "dB" rows fit 6 * ln(value / 0.8) /
// ln(1.25), the finite "unity" rows 20 * ln(value), while "dB12" runs in a straight line through
// 0.00 at 0.5. Zero has no logarithm, hence "-oodB".
const FormCase kForms[] = {
    {"float%", 0.5f, "50.00%"},
    {"long%", 1.0f, "100%"},
    {"long%", 0.005f, "000%"},
    {"pan", 0.0f, "100% L"},
    {"pan", 0.25f, " 50% L"},
    {"pan", 0.5f, "C"},
    {"pan", 0.502f, "C"},
    {"pan", 0.506f, "  1% R"},
    {"pan", 1.0f, "100% R"},
    {"pan", 1.5f, "100% R"},
    {"pan", -0.5f, "100% L"},
    {"depth", 0.0f, "-100%"},
    {"depth", 0.5f, "+000%"},
    {"depth", 0.75f, "+050%"},
    {"depth", 1.0f, "+100%"},
    {"midi", 1.0f, "128"},
    {"midi", 0.5f, "064"},
    {"dB", 0.0f, "-oodB"},
    {"dB", 0.8f, "0.00dB"},
    {"dB", 1.0f, "6.00dB"},
    {"dB", 0.5f, "-12.64dB"},
    {"dB", 0.1f, "-55.91dB"},
    {"unity", 1.0f, "0.00dB"},
    {"unity", 0.5f, "-13.86dB"},
    {"unity", 0.1f, "-46.05dB"},
    {"unity", 0.0f, "-oodB"},
    {"dB12", 0.0f, "-12.04dB"},
    {"dB12", 0.75f, "6.02dB"},
    {"dB12", 0.5f, "0.00dB"},
    {"bool", 1.0f, "On"},
    {"bool", 0.0f, "Off"},
    {"pitch", 0.0f, "-12.00 semitones"},
    {"pitch", 0.5f, "+0.00 semitones"},
};

TEST(ToolTipValueForms, GiveTheSameTextsInEveryLocale)
{
    // The first round runs in the locale the process already has, so a failure in the second round
    // alone points to locale-dependent number formatting.
    for (const FormCase& c : kForms)
        EXPECT_EQ(c.expected, Formatted(c)) << c.form << " " << c.value;
    // Works by its lifetime: it stays in scope until the test ends, so the whole second loop runs
    // under it.
    DecimalCommaLocale comma;
    for (const FormCase& c : kForms)
        EXPECT_EQ(c.expected, Formatted(c)) << c.form << " " << c.value << " under a decimal comma";
}

// A control with a float value and a text.
class ValueCtrl : public Ctrl
{
public:
    float FloatValue() const override { return value; }
    bool BoolValue() const override { return value != 0.0f; }
    // Answers a reference to the member, so a caller may use it no longer than the control lives.
    const VString& GetText() const override { return text; }
    float value = 0.0f;
    VString text;
};

class ToolTipProviders : public CtrlSuite
{
};

TEST_F(ToolTipProviders, PrefixTheDisplayNameAndGiveNothingWithoutAControl)
{
    auto control = Make<ValueCtrl>();
    control->value = 0.5f;
    VString text;
    SRect placement;
    {
        // The request is built once, before the display name and text are set. The later calls
        // still see both, so the providers read the control when asked and not when the request is
        // made.
        CToolTipProviderRequest request(control.Get(), SPoint(), 0, 0);
        ToolTipLongPercentageProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
        // With no display name set yet, the separator still stands in front of the value; 0.5
        // becomes three digits, 050.
        EXPECT_STREQ(": 050%", text.Buffer());
        control->SetDisplayName("Level");
        control->text = VString("Kick");
        ToolTipNameProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
        EXPECT_STREQ("Level", text.Buffer());
        ToolTipTextProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
        EXPECT_STREQ("Kick", text.Buffer());
        ToolTipATOLProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
        // This provider joins display name and text with " - ", where the value providers join
        // name and value with ": ".
        EXPECT_STREQ("Level - Kick", text.Buffer());
        ToolTipBoolProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
        EXPECT_STREQ("Level: On", text.Buffer());
        // The same rectangle went through the calls above, so this shows that none of them left a
        // placement behind.
        EXPECT_EQ(SRect(), placement);
        ToolTipPanProvider::ms_defaultProvider.GetToolTipText(request, text, placement);
        EXPECT_STREQ("Level: C", text.Buffer());
        // The pan provider asks for a shift of 10 downwards and no size of its own; CtrlToolTip
        // adds such a shift to the position it has worked out.
        EXPECT_EQ(SRect(0, 10, 0, 0), placement);
        EXPECT_EQ(ICtrlToolTipProvider::eBelowCentred, ToolTipPanProvider::ms_defaultProvider.GetToolTipPosition());
    }
    CToolTipProviderRequest none(nullptr, SPoint(), 0, 0);
    ICtrlToolTipProvider* all[] = {
        &ToolTipNameProvider::ms_defaultProvider,    &ToolTipFloatPercentageProvider::ms_defaultProvider,
        &ToolTipLongPercentageProvider::ms_defaultProvider, &ToolTipDBProvider::ms_defaultProvider,
        &ToolTipDBUnityProvider::ms_defaultProvider, &ToolTipDB12Provider::ms_defaultProvider,
        &ToolTipPanProvider::ms_defaultProvider,     &ToolTipBoolProvider::ms_defaultProvider,
        &ToolTipPitchProvider::ms_defaultProvider,   &ToolTipDepthProvider::ms_defaultProvider,
        &ToolTipTextProvider::ms_defaultProvider,    &ToolTipMidiProvider::ms_defaultProvider,
        &ToolTipATOLProvider::ms_defaultProvider,
    };
    for (ICtrlToolTipProvider* provider : all) {
        // Refilled for each provider, because an empty text left by the previous one would hide a
        // provider that writes nothing.
        text = VString("old");
        provider->GetToolTipText(none, text, placement);
        EXPECT_EQ(0u, text.Length());
    }
}

// ---------------------------------------------------------------------------
// The tip

// Measures every character 10 pixels wide and 14 high.
drawtest::RecordingCanvas* NewFixedMeasuringCanvas()
{
    // The 14 is the sum of 11.0 and 3.0. With fixed metrics the expected rectangles below can be
    // worked out by hand: "abcde" measures 50 x 14 whatever fonts the machine has.
    auto* canvas = new drawtest::RecordingCanvas();
    canvas->SetTextMetrics(10.0, 11.0, 3.0, 0.0, 10.0);
    return canvas;
}

class ToolTipSuite : public CtrlSuite
{
protected:
    // Puts a fresh tip on a 400 x 300 root. The measuring factory goes in first, so that texts are
    // measured with the fixed widths from the start, and the one it replaces is kept for TearDown.
    void SetUp() override
    {
        m_previous = GraphicsContext::SetMeasuringCanvasFactory(
            []() -> PlatformCanvas* { return NewFixedMeasuringCanvas(); });
        root = Make<CtrlRootVstGui>(SRect(0, 0, 400, 300));
        tip = Make<CtrlToolTip>();
        root->SetToolTip(tip.Get());
        tip->Initialise(root.Get(), nullptr);
        owner = Make<Ctrl>();
        other = Make<Ctrl>();
    }
    void TearDown() override
    {
        // Root and tip are let go while the fixed factory is still in place; after that the
        // previous factory comes back, so other suites measure as before.
        root = VObjectRef<CtrlRootVstGui>();
        tip = VObjectRef<CtrlToolTip>();
        GraphicsContext::SetMeasuringCanvasFactory(m_previous);
        CtrlSuite::TearDown();
    }
    // Ticks the tip directly instead of through the root, so one pass here is exactly one step of
    // the tip's countdown.
    void Idle(int passes)
    {
        for (int i = 0; i < passes; ++i)
            tip->ExtIdle();
    }
    // The position is an int so that a test can pass a number outside the enum, as the placement
    // table does with 42. The default anchor spans x 100 to 140 and y 50 to 70. A null forCtrl
    // shows the tip at once, without the wait, which the placement tests rely on.
    void Show(const char* text, Ctrl* forCtrl, int position = ICtrlToolTipProvider::eBelowCentred,
              SRect anchor = SRect(100, 50, 40, 20), SRect placement = SRect())
    {
        tip->ShowToolTip(anchor, VString(text), forCtrl, static_cast<ICtrlToolTipProvider::EToolTipPosition>(position),
                         placement);
    }

    VObjectRef<CtrlRootVstGui> root;
    VObjectRef<CtrlToolTip> tip;
    VObjectRef<Ctrl> owner;
    VObjectRef<Ctrl> other;

private:
    GraphicsContext::MeasuringCanvasFactory m_previous = nullptr;
};

using CtrlToolTipTest = ToolTipSuite;

TEST_F(CtrlToolTipTest, AShowWaitsFiftyIdlePassesAndHidesAfterAHundredAndFifty)
{
    EXPECT_FALSE(tip->IsEnabled());
    Show("abcde", owner.Get());
    EXPECT_TRUE(tip->IsPending());
    // One pass short of the 50, so the next single pass is the one that shows the tip.
    Idle(49);
    EXPECT_FALSE(tip->IsShowing());
    Idle(1);
    EXPECT_TRUE(tip->IsShowing());
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(root.Get(), tip->GetParent());
    EXPECT_EQ(CtrlToolTip::kToolTipCtrlID, tip->GetID());
    // The pass that showed it counts as the first of the 150.
    Idle(148);
    EXPECT_TRUE(tip->IsShowing());
    // The showing pass, the 148 and this one make 150.
    Idle(1);
    EXPECT_FALSE(tip->IsShowing());
    EXPECT_FALSE(tip->IsVisible());
}

TEST_F(CtrlToolTipTest, MovesOfMoreThanFourPixelsRestartTheWait)
{
    tip->OnMouseMoveTT(SPoint(0, 0), 0);
    Show("abcde", owner.Get());
    Idle(40);
    // The limit is exclusive: exactly 4.0 leaves the countdown alone, so 40 and 10 passes add up
    // to the 50.
    tip->OnMouseMoveTT(SPoint(4, 0), 0);  // 4.0 pixels: no restart
    Idle(10);
    EXPECT_TRUE(tip->IsShowing());

    tip->HideToolTip();
    Show("abcde", owner.Get());
    Idle(40);
    tip->OnMouseMoveTT(SPoint(3, 4), 0);  // 5.0 pixels from (0, 0): restart
    // Counted from the restart, these 49 are one short; without it, 40 + 49 would have shown the
    // tip long before.
    Idle(49);
    EXPECT_FALSE(tip->IsShowing());
    // Three pixels from (3, 4), but about 7.2 from (0, 0). That this does not restart the wait
    // shows that the restart also moved the reference point to (3, 4).
    tip->OnMouseMoveTT(SPoint(6, 4), kModifierShift);  // 3 pixels
    Idle(1);
    EXPECT_TRUE(tip->IsShowing());
}

TEST_F(CtrlToolTipTest, ALeftReleaseHidesAfterAHundredPassesOrAtOnceOverTheLeftEdge)
{
    // No owner is given, so the tip is up before any idle pass.
    Show("abcde", nullptr);
    ASSERT_TRUE(tip->IsShowing());
    Idle(10);
    tip->HideToolTipDelayed();
    // The delayed hide sets its own count of 100, in place of the roughly 140 passes the tip had
    // left.
    Idle(99);
    EXPECT_TRUE(tip->IsShowing());
    Idle(1);
    EXPECT_FALSE(tip->IsShowing());

    Show("abcde", nullptr, ICtrlToolTipProvider::eOverLeftMiddle);
    ASSERT_TRUE(tip->IsShowing());
    // A tip in this position goes at once, with no idle pass in between.
    tip->HideToolTipDelayed();
    EXPECT_FALSE(tip->IsShowing());
}

TEST_F(CtrlToolTipTest, ANewTextForTheOwnerOfAVisibleTipReplacesItAtOnce)
{
    Show("abcde", owner.Get());
    Idle(50);
    ASSERT_TRUE(tip->IsShowing());
    Show("abcdefghij", owner.Get());
    EXPECT_STREQ("abcdefghij", tip->GetTipText().Buffer());
    // Ten characters measure 100, widened by a fifth to 120. Centred under the anchor that gives x
    // = 100 + 20 - 60 = 60, and y = 50 + 20 = 70.
    EXPECT_EQ(SRect(60, 70, 120, 20), tip->GetTipRect());
    // Clears the dirty state left by the replacement, so that the check below sees just the effect
    // of the repeated call. Showing the same text for the same owner again must not cause a
    // redraw.
    root->ExtIdle();
    Show("abcdefghij", owner.Get());
    EXPECT_FALSE(root->IsDirty());
    // Another control waits again.
    Show("xyz", other.Get());
    EXPECT_TRUE(tip->IsPending());
    Show("", other.Get());
    EXPECT_FALSE(tip->IsShowing());
    EXPECT_FALSE(tip->IsPending());
}

TEST_F(CtrlToolTipTest, PlacementFollowsThePositionTableWithTheWidenedTextWidth)
{
    struct Case
    {
        // An int, since the table also holds 42: a position outside the enum falls back to the
        // anchor's own corner, (100, 50).
        int position;
        const char* text;
        SRect expected;
    };
    // The anchor is (100, 50, 40, 20). Widths are widened by a fifth, 50 to 60 and 10 to 12, and
    // the tip is at least 20 each way. Positions come from the values before that minimum: "above"
    // is 50 - 14 - 5 = 31 and the tight form 50 - 14 = 36, both with the text height 14. Likewise
    // "a" sits at 100 + 20 - 6 = 114, although it is drawn 20 wide.
    const Case cases[] = {
        // 50 x 14: tw 60, th 14, h raised to 20.
        {ICtrlToolTipProvider::eBelowCentred, "abcde", SRect(90, 70, 60, 20)},
        {ICtrlToolTipProvider::eAboveCentred, "abcde", SRect(90, 31, 60, 20)},
        {ICtrlToolTipProvider::eAboveFromRight, "abcde", SRect(140, 31, 60, 20)},
        {ICtrlToolTipProvider::eRightMiddle, "abcde", SRect(140, 50, 60, 20)},
        {ICtrlToolTipProvider::eBelowRight, "abcde", SRect(140, 70, 60, 20)},
        {ICtrlToolTipProvider::eBelowLeft, "abcde", SRect(100, 70, 60, 20)},
        {ICtrlToolTipProvider::eLeftMiddle, "abcde", SRect(40, 50, 60, 20)},
        {ICtrlToolTipProvider::eAboveLeftTight, "abcde", SRect(100, 36, 60, 20)},
        {ICtrlToolTipProvider::eOverLeftMiddle, "abcde", SRect(100, 50, 60, 20)},
        {42, "abcde", SRect(100, 50, 60, 20)},
        // 10 wide: tw 12 places it, the tip is 20 wide.
        {ICtrlToolTipProvider::eBelowCentred, "a", SRect(114, 70, 20, 20)},
    };
    for (const Case& c : cases) {
        // Each case starts from a hidden tip, so nothing carries over from the one before.
        tip->HideToolTip();
        Show(c.text, nullptr, c.position);
        EXPECT_EQ(RectText(c.expected), RectText(tip->GetTipRect())) << c.position << " " << c.text;
    }
}

TEST_F(CtrlToolTipTest, ATipAboveAControlAtTheTopGoesBelowIt)
{
    // Above would be 2 - 14 - 5 = -17, over the root's top edge, so the tip takes the place below,
    // 2 + 20 = 22.
    Show("abcde", nullptr, ICtrlToolTipProvider::eAboveCentred, SRect(100, 2, 40, 20));
    EXPECT_EQ("[90 22 60 20]", RectText(tip->GetTipRect()));
    tip->HideToolTip();
    // The tight form has no gap of 5, yet 10 - 14 = -4 is still too high, so it goes to 10 + 20 =
    // 30.
    Show("abcde", nullptr, ICtrlToolTipProvider::eAboveLeftTight, SRect(100, 10, 40, 20));
    EXPECT_EQ("[100 30 60 20]", RectText(tip->GetTipRect()));
    tip->HideToolTip();
    // With room above, it stays there.
    Show("abcde", nullptr, ICtrlToolTipProvider::eAboveCentred, SRect(100, 40, 40, 20));
    EXPECT_EQ("[90 21 60 20]", RectText(tip->GetTipRect()));
}

TEST_F(CtrlToolTipTest, TheTipStaysInsideTheRootExceptAboveTheTop)
{
    // Centred, the tip would span x 370 to 430; it is pushed left until its right edge meets 400.
    Show("abcde", nullptr, ICtrlToolTipProvider::eBelowCentred, SRect(380, 100, 40, 20));
    EXPECT_EQ("[340 120 60 20]", RectText(tip->GetTipRect()));
    tip->HideToolTip();
    // To the left of the anchor would be 10 - 60 = -50, which is raised to 0.
    Show("abcde", nullptr, ICtrlToolTipProvider::eLeftMiddle, SRect(10, 100, 40, 20));
    EXPECT_EQ("[0 100 60 20]", RectText(tip->GetTipRect()));
    tip->HideToolTip();
    root->SetRect(0, 0, 400, 10);
    // The tip is 20 high in a root of 10, so the two edges cannot both be kept. The bottom one
    // wins: 10 - 20 = -10.
    Show("abcde", nullptr, ICtrlToolTipProvider::eBelowCentred, SRect(100, 0, 40, 5));
    EXPECT_EQ("[90 -10 60 20]", RectText(tip->GetTipRect()));
}

TEST_F(CtrlToolTipTest, APlacementMovesTheTipAndASizeFixesIt)
{
    Show("abcde", nullptr, ICtrlToolTipProvider::eBelowCentred, SRect(100, 50, 40, 20), SRect(0, 10, 0, 0));
    EXPECT_EQ("[90 80 60 20]", RectText(tip->GetTipRect()));
    tip->HideToolTip();
    // A size in the placement is taken as it is, even below the minimum of 20. The x still comes
    // from the measured width: 90 + 5 = 95, where centring the fixed 30 would have given 110.
    Show("abcde", nullptr, ICtrlToolTipProvider::eBelowCentred, SRect(100, 50, 40, 20), SRect(5, 0, 30, 12));
    EXPECT_EQ("[95 70 30 12]", RectText(tip->GetTipRect()));
}

TEST_F(CtrlToolTipTest, BlankTextsAndAnUninitialisedTipShowNothing)
{
    // Without an owner a real text would show at once, so it is the blanks that keep the tip
    // hidden.
    Show("   ", nullptr);
    EXPECT_FALSE(tip->IsShowing());
    tip->Uninitialise();
    Show("abcde", owner.Get());
    // A full wait, enough to show the tip if the call had been accepted.
    Idle(50);
    EXPECT_FALSE(tip->IsShowing());
    EXPECT_FALSE(tip->IsPending());
}

TEST_F(CtrlToolTipTest, DrawsARoundedBoxWithTheTextCentred)
{
    Show("abcde", nullptr);
    drawtest::RecordingGraphicsContext context;
    tip->Draw(context);
    ASSERT_EQ(1u, context.CallsNamed("DrawRoundedRectSolid").size());
    // Drawing is in the tip's own coordinates, so the box starts at (0, 0) although the tip sits
    // at (90, 70) in the root.
    EXPECT_EQ("DrawRoundedRectSolid(0, 0, 60, 20, 5, #ffff00c8)", context.CallsNamed("DrawRoundedRectSolid")[0]);
    ASSERT_EQ(1u, context.CallsNamed("DrawRoundedRect").size());
    EXPECT_EQ("DrawRoundedRect(0, 0, 60, 20, 5, #000000ff, 0, 1)", context.CallsNamed("DrawRoundedRect")[0]);
    ASSERT_EQ(1u, context.CallsNamed("DrawText").size());
    // The text area is inset by 2 on the left and right, 60 - 4 = 56, and keeps the full height.
    EXPECT_EQ("DrawText(\"abcde\", #000000ff, 2, 0, 56, 20, 1, 1)", context.CallsNamed("DrawText")[0]);
}

// ---------------------------------------------------------------------------
// What the root asks

// Records each request and answers a fixed text.
class RecordingProvider : public ICtrlToolTipProvider
{
public:
    // Leaves the placement untouched, so the tip goes where its position puts it. The controls are
    // kept as plain pointers, good for comparing while the control lives.
    void GetToolTipText(const CToolTipProviderRequest& request, VString& text, SRect&) override
    {
        reasons.push_back(request.GetReason());
        controls.push_back(request.GetCtrl());
        text = VString(answer.c_str());
    }
    std::vector<int> reasons;
    std::vector<Ctrl*> controls;
    std::string answer = "tip";
};

class Clickable : public Ctrl
{
public:
    // The handlers answer the flag, so a test can play a control that takes an event or one that
    // lets it pass on. The button release is not overridden and keeps the base behaviour.
    bool OnMouseLButtonDown(const SPoint&, int) override { return handles; }
    bool OnMouseLButtonDblClick(const SPoint&, int) override { return handles; }
    bool OnMouseWheel(const SPoint&, float, int) override { return handles; }
    bool handles = true;
};

using CtrlRootToolTips = ToolTipSuite;

TEST_F(CtrlRootToolTips, RequestsCarryTheirReasonsAndShowTheAnswer)
{
    RecordingProvider provider;
    Clickable* button = new Clickable();
    button->Init(0, SRect(10, 10, 50, 20), root.Get(), nullptr);
    // Gives up the creator's reference; from here on the root's child list keeps the button alive.
    button->Release();
    button->SetToolTipProvider(&provider);

    // Entering asks with 7; the climb then hides the tip, since a request
    // already counts, and the next move asks with 0.
    root->OnMouseMove(SPoint(20, 15), 0);
    EXPECT_EQ((std::vector<int>{7}), provider.reasons);
    provider.reasons.clear();
    root->OnMouseMove(SPoint(21, 15), 0);
    EXPECT_EQ(std::vector<int>{0}, provider.reasons);
    EXPECT_TRUE(tip->IsPending());
    EXPECT_EQ(button, tip->GetOwner());
    provider.reasons.clear();
    root->OnMouseLButtonDown(SPoint(20, 15), 0);
    root->OnMouseLButtonDblClick(SPoint(20, 15), 0);
    // The double click is sent once taken and once refused, so both answers of the control are
    // covered.
    button->handles = false;
    root->OnMouseLButtonDblClick(SPoint(20, 15), 0);
    button->handles = true;
    root->OnMouseWheel(SPoint(20, 15), 1.0f, 0);
    EXPECT_EQ((std::vector<int>{1, 3, 3, 23}), provider.reasons);
    for (Ctrl* asked : provider.controls)
        EXPECT_EQ(button, asked);

    // The focus refresh only while a tip is visible.
    provider.reasons.clear();
    // The tip is not visible yet, so the provider must not be asked.
    root->UpdateFocusCtrlToolTip();
    EXPECT_TRUE(provider.reasons.empty());
    // Events sent through the root may already have used up part of the wait, so the loop stops as
    // soon as the tip shows instead of counting exactly 50.
    for (int i = 0; i < 50 && !tip->IsShowing(); ++i)
        root->ExtIdle();
    ASSERT_TRUE(tip->IsShowing());
    root->UpdateFocusCtrlToolTip();
    EXPECT_EQ(std::vector<int>{3}, provider.reasons);
}

TEST_F(CtrlRootToolTips, TheRootDrivesTheTipThroughItsEvents)
{
    RecordingProvider provider;
    Clickable* button = new Clickable();
    button->Init(0, SRect(10, 10, 50, 20), root.Get(), nullptr);
    button->Release();
    button->SetToolTipProvider(&provider);
    root->OnMouseMove(SPoint(20, 15), 0);
    root->OnMouseMove(SPoint(20, 15), 0);
    // The second move's own idle pass counts down: 49 passes to go.
    for (int i = 0; i < 49; ++i)
        root->ExtIdle();
    EXPECT_TRUE(tip->IsShowing());
    // A release starts the 100-pass hide.
    root->OnMouseLButtonUp(SPoint(20, 15), 0);
    // The release event runs one idle pass itself, so 1 + 98 leaves the tip one short of its 100.
    for (int i = 0; i < 98; ++i)
        root->ExtIdle();
    EXPECT_TRUE(tip->IsShowing());
    root->ExtIdle();
    EXPECT_FALSE(tip->IsShowing());

    // Leaving the root hides a waiting tip.
    root->OnMouseMove(SPoint(21, 15), 0);
    EXPECT_TRUE(tip->IsPending());
    // x = 500 lies outside the 400 wide root.
    root->OnMouseMove(SPoint(500, 15), 0);
    EXPECT_FALSE(tip->IsPending());

    // Removing the owner hides its tip.
    root->OnMouseMove(SPoint(20, 15), 0);
    root->OnMouseMove(SPoint(21, 15), 0);
    ASSERT_EQ(button, tip->GetOwner());
    // The root holds the button through its child list, so without this reference removing it
    // could destroy it in the middle of the test.
    VObjectRef<Ctrl> keep(button);
    root->RemoveChild(button);
    // The tip must forget a removed owner, or it would keep pointing at a control that may be
    // gone.
    EXPECT_EQ(nullptr, tip->GetOwner());
    EXPECT_FALSE(tip->IsPending());

    root->GDestroyWindow();
    EXPECT_FALSE(tip->IsInitialised());
}

TEST_F(CtrlRootToolTips, SettingAnotherTipReleasesTheOld)
{
    // Taken while both the fixture and the root hold the tip, so replacing it must lower the count
    // by exactly one.
    const auto count = tip->RetainCount();
    auto second = Make<CtrlToolTip>();
    root->SetToolTip(second.Get());
    EXPECT_EQ(count - 1, tip->RetainCount());
    EXPECT_EQ(second.Get(), root->GetToolTip());
    root->SetToolTip(nullptr);
    EXPECT_EQ(nullptr, root->GetToolTip());
}

} // namespace tooltiptest
