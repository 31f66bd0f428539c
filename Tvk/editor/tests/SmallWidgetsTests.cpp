// The small widgets read from a skin of the test's own: the kick button's
// two reports, the shortening label's text and placement, the sync clock's
// ticks and drawing, the bordered panel drawing only its children, and the
// bordered panel style's skin form.

#include "RootedControlFixture.h"
#include "StubEditorDelegate.h"

#include "RecordingGraphicsContext.h"
#include "StyleXmlSupport.h"

#include "editor/SmallWidgets.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlStyle.h"

#include "VFoundation/VObjectRef.h"
#include "VFoundation/VXMLFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace SmallWidgetsTests_ {

namespace {

using drawtest::RecordingGraphicsContext;

// KickPlain names no style, so the kick button gets tried with no style, with optMomentary off and
// with it on. BorderedDefaults carries nothing but its name, which forces the reader onto its
// defaults, while BorderedOwn leaves out two colours so that given and default values mix. The
// labels inside Bordered have z-orders far apart, 32767 and 0, for the drawing test.
const char* const kSmallWidgetsSkin = R"(<?xml version="1.0" ?>
<root>
    <CtrlButtonStyle name="KickToggleStyle" optMomentary="false" />
    <CtrlButtonStyle name="KickMomentaryStyle" optMomentary="true" />
    <CtrlLabelStyle name="ShortCentredStyle" centeredText="true" colText="[r:10 g:20 b:30 a:255]" />
    <CtrlLabelStyle name="ShortRightStyle" rightAlignText="true" colText="[r:10 g:20 b:30 a:255]" />
    <CtrlLabelStyle name="ShortLeftStyle" colText="[r:10 g:20 b:30 a:255]" />
    <AutoBorderedPanelStyle name="BorderedDefaults" />
    <AutoBorderedPanelStyle name="BorderedOwn" colFill="[r:90 g:0 b:0 a:255]" LinePos="7"
                            GradientPeakColour="[r:1 g:2 b:3 a:255]" TitleColour="[r:4 g:5 b:6 a:128]" />
    <CtrlPanel name="Page" rect="[x:0 y:0 w:200 h:100]">
        <KickButton name="KickPlain" rect="[x:0 y:0 w:20 h:20]" />
        <KickButton name="KickToggle" rect="[x:20 y:0 w:20 h:20]" style="KickToggleStyle" />
        <KickButton name="KickMomentary" rect="[x:40 y:0 w:20 h:20]" style="KickMomentaryStyle" />
        <AutoShorteningLabel name="Label" rect="[x:0 y:30 w:60 h:14]" />
        <SyncTimer name="Clock" rect="[x:70 y:30 w:20 h:20]" />
        <AutoBorderedPanel name="Bordered" rect="[x:100 y:30 w:80 h:60]" style="BorderedOwn">
            <CtrlLabel name="High" rect="[x:0 y:0 w:40 h:14]" text="High" zorder="32767" />
            <CtrlLabel name="Low" rect="[x:0 y:20 w:40 h:14]" text="Low" zorder="0" />
        </AutoBorderedPanel>
    </CtrlPanel>
</root>
)";

// Keeps two parallel lists, one entry per event heard, so a test can compare the whole sequence of
// reports and not just the last one.
class WidgetEvents : public VCtrl::ICtrlListener
{
public:
    void ControlEvent(VCtrl::CtrlEvent* event) override
    {
        // The source is asked for its value while the event is being delivered, since the button
        // changes again on the release. An event with another ID is stored as false without asking
        // the source.
        values.push_back(event->GetEventID() == VCtrl::CtrlEvent::kCtrlValCh && event->GetSource()->BoolValue());
        ids.push_back(event->GetEventID());
    }
    std::vector<bool> values;
    std::vector<int> ids;
};

// Loads the skin into a page under the fixture's root, so the widgets under test are built by the
// skin reader and looked up by name.
class SmallWidgetsTest : public editortest::RootedControlFixture
{
protected:
    void SetUp() override
    {
        // Has to run first: the resource folder and m_root used below come from the base fixture.
        RootedControlFixture::SetUp();
        const std::string path = Resources() + "/small-widgets.skin";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the page reads it below.
        std::ofstream(path) << kSmallWidgetsSkin;
        m_page = VObjectRef<VCtrl::CtrlPanel>(new VCtrl::CtrlPanel(), true);
        m_page->Init(0, SRect(0, 0, 200, 100), m_root.Get(), nullptr);
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to search a
        // page that failed to load.
        ASSERT_TRUE(m_page->InitializeSkinFromXMLDefinitionFileNamed(VString(path.c_str()), false, false, false));
    }
    // Assigning an empty reference drops the fixture's hold on the page.
    void ReleaseControls() override { m_page = VObjectRef<VCtrl::CtrlPanel>(); }

    // The class goes into the lookup together with the name, which is what justifies the
    // static_cast. Callers assert that the result is not null before using it.
    template <class T>
    T* Find(const char* name)
    {
        return static_cast<T*>(m_page->GetChildWithNameAndClass(name, T::TheClass(), true));
    }

    // A new context for each call means the list holds the calls of this one draw and nothing from
    // earlier ones.
    static std::vector<std::string> Drawn(VCtrl::Ctrl& control)
    {
        RecordingGraphicsContext context;
        control.Draw(context);
        return context.Calls();
    }

    // Runs the timer callbacks by hand, so a test decides when the clock reads its delegate and
    // need not wait for real time to pass.
    static void Tick() { VCtrl::CStaticTimer::Get()->ProcessCallbackList(); }

    VObjectRef<VCtrl::CtrlPanel> m_page;
};

// Two clicks per button tell a press-and-release report from a toggle: a toggling button would
// stay true after the first release and turn false on the second click.
TEST_F(SmallWidgetsTest, AKickButtonReportsTrueOnThePressAndFalseOnTheReleaseWhateverItsStyle)
{
    for (const char* name : {"KickPlain", "KickToggle", "KickMomentary"}) {
        SCOPED_TRACE(name);
        KickButton* button = Find<KickButton>(name);
        ASSERT_NE(nullptr, button);
        WidgetEvents events;
        button->SetListener(&events);
        for (int click = 0; click < 2; ++click) {
            // The handlers are called directly on the button, and their return value false is
            // pinned along with the change of state.
            EXPECT_FALSE(button->OnMouseLButtonDown(SPoint(5, 5), 0));
            EXPECT_TRUE(button->BoolValue());
            // Released far outside the button.
            EXPECT_FALSE(button->OnMouseLButtonUp(SPoint(-300, 400), 0));
            EXPECT_FALSE(button->BoolValue());
        }
        // Two clicks give four reports. The ID check below matters because a wrong event ID would
        // also be stored as false here and could pass for a release.
        EXPECT_EQ((std::vector<bool>{true, false, true, false}), events.values);
        EXPECT_EQ(std::vector<int>(4, VCtrl::CtrlEvent::kCtrlValCh), events.ids);
        // The listener is local to this pass of the loop while the button lives on in the page, so
        // it must be unhooked before it goes out of scope.
        button->SetListener(nullptr);
    }
}

// One label is reused for all rows, so each row sets style, width and text anew before drawing.
TEST_F(SmallWidgetsTest, AShorteningLabelCutsItsTextFromTheEndToItsWidthAndPlacesItByItsStyle)
{
    AutoShorteningLabel* label = Find<AutoShorteningLabel>("Label");
    ASSERT_NE(nullptr, label);
    // The recorder measures 7 pixels a character.
    struct Case
    {
        const char* style;
        int width;
        const char* text;
        const char* draw;
    };
    // At 7 pixels a character, 30 pixels hold four letters (28), so "Snare drum" becomes "Snar".
    // At 3 pixels none fits, yet one letter is kept. Right alignment starts at the width less the
    // text: 60 - 21 = 39 for "Hat" and 22 - 21 = 1 for "Cym". The style colour 10, 20, 30 is
    // recorded as 0a141e.
    const Case cases[] = {
        {"ShortLeftStyle", 60, "Kick", "DrawText(0, 0, \"Kick\", #0a141eff, [0 0 60 14])"},
        {"ShortLeftStyle", 30, "Snare drum", "DrawText(0, 0, \"Snar\", #0a141eff, [0 0 30 14])"},
        {"ShortLeftStyle", 3, "Snare", "DrawText(0, 0, \"S\", #0a141eff, [0 0 3 14])"},
        {"ShortCentredStyle", 60, "Tom", "DrawTextCentered(0, 0, 60, 14, \"Tom\", #0a141eff)"},
        {"ShortCentredStyle", 20, "Clap", "DrawTextCentered(0, 0, 20, 14, \"Cl\", #0a141eff)"},
        {"ShortRightStyle", 60, "Hat", "DrawText(39, 0, \"Hat\", #0a141eff)"},
        {"ShortRightStyle", 22, "Cymbal", "DrawText(1, 0, \"Cym\", #0a141eff)"},
        {nullptr, 20, "Rimshot", "DrawText(0, 0, \"Ri\", #000000ff, [0 0 20 14])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        // The last row takes the style away again; the label then draws from the left in opaque
        // black.
        label->SetStyle(c.style != nullptr ? VCtrl::CtrlStyle::FindStyleWithName(c.style) : nullptr);
        label->SetRect(0, 30, c.width, 14);
        label->SetText(c.text);
        const std::vector<std::string> calls = Drawn(*label);
        // Keeps the indexes used below, 2 and size - 2, inside the list.
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ("SaveState()", calls.front());
        EXPECT_EQ("RestoreState()", calls.back());
        // The text is the last thing drawn before the state is restored, hence the second call
        // from the end.
        EXPECT_EQ(c.draw, calls[calls.size() - 2]);
        // The label hands over its full width and the uncut text; the cutting is the context's
        // work, so the shortened string appears first in the draw call.
        EXPECT_EQ("ReduceStringToFillTextArea(" + std::to_string(c.width) + ", \"" + c.text + "\", 2)", calls[2]);
    }
}

// Separates a label that was never given a text from one given an empty text. The placeholder is
// not shortened: "<nil>" needs 35 pixels and is drawn whole in a label 10 wide.
TEST_F(SmallWidgetsTest, AShorteningLabelWithoutTextDrawsNil)
{
    VObjectRef<AutoShorteningLabel> label(new AutoShorteningLabel(), true);
    label->Init(0, SRect(0, 0, 10, 14), m_page.Get(), nullptr);
    const std::vector<std::string> calls = Drawn(*label);
    EXPECT_EQ("DrawText(0, 0, \"<nil>\", #000000ff, [0 0 10 14])", calls[calls.size() - 2]);
    EXPECT_STREQ("<nil>", label->GetShortenedText().Buffer());
    // An empty caption is a text: nothing is drawn for it.
    label->SetText("");
    // The recorded calls are dropped; what counts is the shortened text the label holds after this
    // draw, which must have replaced the placeholder.
    Drawn(*label);
    EXPECT_STREQ("", label->GetShortenedText().Buffer());
}

// The clock polls the delegate on each tick. The rows share one clock, so a refused value leaves
// what an earlier row stored, and their order is part of the test.
TEST_F(SmallWidgetsTest, TheSyncClockTakesTheDelegatesStepAndLengthOnlyWhenTheyMakeSense)
{
    SyncTimer* clock = Find<SyncTimer>("Clock");
    ASSERT_NE(nullptr, clock);
    // The skin gives the clock no step or length, so these are its built-in starting values.
    EXPECT_EQ(0, clock->GetStep());
    EXPECT_EQ(32, clock->GetNumberOfSteps());
    editortest::StubEditorDelegate delegate;
    delegate.m_syncStep = 4;
    delegate.m_syncSteps = 8;
    Tick();
    EXPECT_EQ(0, clock->GetStep()) << "no delegate, nothing read";

    clock->SetDelegate(&delegate);
    struct Case
    {
        int step, steps;
        int storedStep, storedSteps;
    };
    // A length is taken when positive, and then the step when it does not exceed the length now
    // stored. So 3 of 0 keeps length 16 and takes step 3; 20 of 16 keeps step 3; 16 of 16 is
    // taken, the end being included. For 2 of 1 the new length 1 comes first, and step 2 is
    // refused against it. A step of -1 passes, as there is no lower bound at that value.
    const Case cases[] = {
        {5, 16, 5, 16},   {3, 0, 3, 16},   {20, 16, 3, 16}, {16, 16, 16, 16},
        {-1, -4, -1, 16}, {2, 1, -1, 1},   {1, 1, 1, 1},    {0, 12, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " of " + std::to_string(c.steps));
        delegate.m_syncStep = c.step;
        delegate.m_syncSteps = c.steps;
        Tick();
        EXPECT_EQ(c.storedStep, clock->GetStep());
        EXPECT_EQ(c.storedSteps, clock->GetNumberOfSteps());
    }

    // Hidden, the clock stands still.
    m_page->SetVisible(false);
    delegate.m_syncStep = 7;
    Tick();
    EXPECT_EQ(0, clock->GetStep());
    m_page->SetVisible(true);
    Tick();
    // Step 7 fits the length 12 left by the last row, so the first tick after showing the page
    // takes it.
    EXPECT_EQ(7, clock->GetStep());
}

// The disc is clipped by an arc from 90 degrees to 90 - 360 * step / (steps - 1). Step 8 of 17
// gives 90 - 180 = -90, step 1 of 5 gives 0, and step 31 of 32 is a whole turn, -270. Step 0 draws
// with no clip at all.
TEST_F(SmallWidgetsTest, TheSyncClockDrawsItsOutlineAndTheDiscLeftOfTheTurn)
{
    SyncTimer* clock = Find<SyncTimer>("Clock");
    ASSERT_NE(nullptr, clock);
    editortest::StubEditorDelegate delegate;
    clock->SetDelegate(&delegate);
    const float pi = static_cast<float>(M_PI);
    // The expected clip goes through the same recorder, so both angles are turned into text the
    // same way and can be compared as strings.
    auto clipFor = [&](float thetaDegrees) {
        RecordingGraphicsContext expected;
        expected.IntersectClipArc(11, 10, 10, 90.0f * (pi / 180.0f), thetaDegrees * (pi / 180.0f), false);
        return expected.Calls().back();
    };
    const std::string outline = "DrawEllipse(0, 0, 20, 20, #a8cce2ff, 0, 1)";
    // Inset by 2 on each side of the 20 x 20 clock: 20 - 2 * 2 = 16.
    const std::string disc = "DrawEllipseSolid(2, 2, 16, 16, #a8cce2ff)";
    struct Case
    {
        int step, steps;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, 32, {outline, "SaveState()", disc, "RestoreState()"}},
        {8, 17, {outline, "SaveState()", clipFor(-90.0f), disc, "RestoreState()"}},
        {1, 5, {outline, "SaveState()", clipFor(0.0f), disc, "RestoreState()"}},
        {31, 32, {outline, "SaveState()", clipFor(-270.0f), disc, "RestoreState()"}},
        // One step: no turn to share out, the disc stays full.
        {1, 1, {outline, "SaveState()", disc, "RestoreState()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " of " + std::to_string(c.steps));
        delegate.m_syncStep = c.step;
        delegate.m_syncSteps = c.steps;
        Tick();
        // Stops if the clock refused the step, as the drawing would then belong to the previous
        // row.
        ASSERT_EQ(c.step, clock->GetStep());
        EXPECT_EQ(c.calls, Drawn(*clock));
    }
}

// Checks the recorded calls for parts that must or must not appear, leaving the labels' own
// drawing calls otherwise open.
TEST_F(SmallWidgetsTest, TheBorderedPanelDrawsChildrenOfEveryZOrderAndNothingOfItsOwn)
{
    AutoBorderedPanel* panel = Find<AutoBorderedPanel>("Bordered");
    ASSERT_NE(nullptr, panel);
    const std::vector<std::string> calls = Drawn(*panel);
    // Looks for the part anywhere within a call, so the caller need not know the remaining
    // arguments.
    auto has = [&calls](const std::string& part) {
        for (const std::string& call : calls)
            if (call.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("\"High\""));
    EXPECT_TRUE(has("\"Low\""));
    // The style's fill and the panel's clip are the plain panel's, not these.
    EXPECT_FALSE(has("#5a0000ff"));
    // The fill 90, 0, 0 would be recorded as 5a0000, and 80 x 60 is the panel's own size.
    EXPECT_FALSE(has("SetClipRect(0, 0, 80, 60)"));
}

// Turns a colour into "r g b a" text, so that a failed comparison prints the channels.
std::string Rgba(const SColour& colour)
{
    return std::to_string(colour.iRed()) + " " + std::to_string(colour.iGreen()) + " " +
           std::to_string(colour.iBlue()) + " " + std::to_string(colour.iAlpha());
}

// Covers both directions: the styles as read from the skin, the text written from them, and that
// text read back into another object.
TEST_F(SmallWidgetsTest, TheBorderedPanelStyleReadsDefaultsForWhatASkinLeavesOutAndWritesOnlyWhatDiffers)
{
    auto* defaults = static_cast<AutoBorderedPanelStyle*>(VCtrl::CtrlStyle::FindStyleWithName("BorderedDefaults"));
    auto* own = static_cast<AutoBorderedPanelStyle*>(VCtrl::CtrlStyle::FindStyleWithName("BorderedOwn"));
    ASSERT_NE(nullptr, defaults);
    ASSERT_NE(nullptr, own);
    ASSERT_TRUE(defaults->IsKindOfClass(AutoBorderedPanelStyle::TheClass()));
    // The skin element has no keys beyond its name, so this value and the colours below come from
    // the reader's defaults.
    EXPECT_EQ(18, defaults->m_liLinePos);
    EXPECT_EQ(Rgba(SColour(248, 248, 248, 255)), Rgba(defaults->m_colGradientPeak));
    EXPECT_EQ(Rgba(SColour(222, 222, 222, 255)), Rgba(defaults->m_colGradientBase));
    EXPECT_EQ(Rgba(SColour(212, 212, 212, 255)), Rgba(defaults->m_colUnderline));
    EXPECT_EQ(Rgba(SColour(49, 49, 49, 255)), Rgba(defaults->m_colTitle));

    EXPECT_EQ(7, own->m_liLinePos);
    EXPECT_EQ(Rgba(SColour(1, 2, 3, 255)), Rgba(own->m_colGradientPeak));
    EXPECT_EQ(Rgba(SColour(4, 5, 6, 128)), Rgba(own->m_colTitle));
    EXPECT_EQ(Rgba(SColour(222, 222, 222, 255)), Rgba(own->m_colGradientBase));
    EXPECT_EQ(Rgba(SColour(90, 0, 0, 255)), Rgba(own->m_colFill)) << "the base style's keys are read too";

    const std::string written = ctrltest::WriteStyle(*own);
    EXPECT_NE(std::string::npos, written.find("GradientPeakColour=\"[r:1 g:2 b:3 a:255]\"")) << written;
    EXPECT_NE(std::string::npos, written.find("TitleColour=\"[r:4 g:5 b:6 a:128]\"")) << written;
    // This colour and the underline still have their default values, so their keys are left out.
    EXPECT_EQ(std::string::npos, written.find("GradientBaseColour")) << written;
    EXPECT_EQ(std::string::npos, written.find("UnderlineColour")) << written;
    EXPECT_NE(std::string::npos, written.find("LinePos=\"7\"")) << written;
    // The line position is treated differently from the colours: 18 is the default and is written
    // all the same.
    EXPECT_NE(std::string::npos, ctrltest::WriteStyle(*defaults).find("LinePos=\"18\""));

    // A key left out of a second read resets that colour to its default.
    VObjectRef<AutoBorderedPanelStyle> reread(new AutoBorderedPanelStyle(), true);
    // Both values differ from the default and from the text to be read, so a reader that skipped a
    // missing key would be caught by the 9, 9, 9 left behind.
    reread->m_colUnderline = SColour(9, 9, 9, 255);
    reread->m_liLinePos = 3;
    ctrltest::ReadStyle(*reread, written.c_str());
    EXPECT_EQ(Rgba(SColour(212, 212, 212, 255)), Rgba(reread->m_colUnderline));
    EXPECT_EQ(Rgba(SColour(1, 2, 3, 255)), Rgba(reread->m_colGradientPeak));
    EXPECT_EQ(7, reread->m_liLinePos);
}

} // namespace

} // namespace SmallWidgetsTests_
