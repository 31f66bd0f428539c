// The BPM box, the tap box and the timed knob under a root, with synthetic
// mouse events, a field editor that only records, a stop watch the test
// moves by hand and the GUI timer ticked by hand.

#include "RootedControlFixture.h"
#include "StubEditorDelegate.h"

#include "RecordingGraphicsContext.h"
#include "TypedEditField.h"

#include "core/Message.h"
#include "editor/Styles.h"
#include "editor/TempoBoxes.h"

#include "VCtrl/CStaticTimer.h"
#include "VCtrl/CtrlEvent.h"
#include "VCtrl/CtrlPopupEditBox.h"
#include "VCtrl/CtrlTextBox.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace TempoBoxesTests_ {

namespace {

using drawtest::RecordingGraphicsContext;

// A stop watch on a clock the test sets.
class HandStopWatch : public IEditorStopWatch
{
public:
    // Holds a reference to the caller's clock, not a copy, so raising the fixture's m_now advances
    // the watches already handed to controls. The double must outlive the watch.
    explicit HandStopWatch(const double& now) : m_now(now), m_start(now) {}
    // Starts over from zero; time measured earlier is not added up.
    void StartTimer() override
    {
        m_start = m_now;
        m_running = true;
    }
    void StopTimer() override { m_running = false; }
    bool IsRunning() const override { return m_running; }
    // Stopping only clears the flag, so the elapsed time keeps growing with the clock until the
    // next StartTimer.
    double GetElapsedTime() const override { return m_now - m_start; }

private:
    const double& m_now;
    double m_start;
    // Running from construction, with no StartTimer needed: a box given this watch measures from
    // the moment the watch was made.
    bool m_running = true;
};

// Three parallel lists, where one index describes one event. Tests assign a fresh EventLog to
// forget what their preparation sent.
class EventLog : public VCtrl::ICtrlListener
{
public:
    void ControlEvent(VCtrl::CtrlEvent* event) override
    {
        ids.push_back(event->GetEventID());
        sources.push_back(event->GetSource());
        modifiers.push_back(event->GetModifiers());
    }
    std::vector<int> ids;
    std::vector<VCtrl::Ctrl*> sources;
    std::vector<int> modifiers;
};

// Compares tempos as text with two decimals, which hides float noise: 87.654 reads "87.65".
std::string Shown(const TempoBox& box)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%0.2f", static_cast<double>(box.GetTempo()));
    return text;
}

// Records how the context writes down the bold font, so the drawing tests can expect that line
// without spelling out the font. The styles must be initialised by then.
std::string BoldFont()
{
    RecordingGraphicsContext context;
    context.SetFont(Styles::ms_defaultFontBold);
    return context.Calls().back();
}

class TempoBoxesTest : public editortest::RootedControlFixture
{
protected:
    void SetUp() override
    {
        RootedControlFixture::SetUp();
        // Popup edit boxes now get a field whose text the test supplies. The previous factory is
        // static state shared with other tests, so it is kept for TearDown.
        m_previousFactory = VCtrl::CtrlPopupEditBox::SetFieldFactory(&ctrltest::TypedEditField::Make);
        m_panel = VObjectRef<VCtrl::Ctrl>(new VCtrl::Ctrl(), true);
        m_panel->Init(0, SRect(10, 10, 180, 80), m_root.Get(), nullptr);
    }
    void TearDown() override
    {
        // An editor left open by a failed test is closed without committing, while the substitute
        // factory is still in place and the controls still exist.
        if (VCtrl::CtrlTextBox::ms_pPopupEditBox != nullptr)
            VCtrl::CtrlTextBox::ms_pPopupEditBox->LooseFocus(false);
        VCtrl::CtrlPopupEditBox::SetFieldFactory(m_previousFactory);
        RootedControlFixture::TearDown();
    }
    // The modal and focus controls are static pointers, so they are cleared before the panel goes;
    // otherwise they could point at a control of a finished test.
    void ReleaseControls() override
    {
        VCtrl::Ctrl::SetModalCtrl(nullptr);
        VCtrl::Ctrl::SetFocusCtrl(nullptr);
        m_panel = VObjectRef<VCtrl::Ctrl>();
    }

    VObjectRef<TempoBox> MakeTempoBox()
    {
        VObjectRef<TempoBox> box(new TempoBox(), true);
        box->Init(0, SRect(0, 0, 90, 20), m_panel.Get(), &m_log);
        return box;
    }

    // On the hand clock; the delegate may be null.
    VObjectRef<TapTempoBox> MakeTapBox(IEditorDelegate* delegate)
    {
        VObjectRef<TapTempoBox> box(new TapTempoBox(), true);
        box->Init(0, SRect(100, 0, 40, 20), m_panel.Get(), nullptr);
        // The new watch starts at the current m_now, so a tap before the clock moves measures an
        // interval of zero.
        box->SetStopWatch(std::make_unique<HandStopWatch>(m_now));
        box->SetDelegate(delegate);
        return box;
    }

    // Pressed at the start point, moved by each step (up is negative), released.
    static void Drag(TempoBox& box, SPoint at, const std::vector<int>& steps, int modifiers)
    {
        box.OnMouseLButtonDown(at, modifiers);
        for (int dy : steps) {
            // Steps add up: {-10, -10, -10} ends 30 pixels above the press, and the release
            // happens at that last point.
            at.m_y += dy;
            box.OnMouseMove(at, modifiers);
        }
        box.OnMouseLButtonUp(at, modifiers);
    }

    // Runs the timer callbacks once. Moving m_now alone changes nothing in the controls until this
    // or a mouse event makes them look at their watch.
    static void Tick() { VCtrl::CStaticTimer::Get()->ProcessCallbackList(); }

    VObjectRef<VCtrl::Ctrl> m_panel;
    EventLog m_log;
    double m_now = 1000.0;
    VCtrl::CtrlPopupEditBox::FieldFactory m_previousFactory = nullptr;
};

TEST_F(TempoBoxesTest, ABoxSplitsIntoAWholeZoneAndAFractionZoneAndStartsAt120)
{
    VObjectRef<TempoBox> box = MakeTempoBox();
    // A width of 90 splits into 60 and 30, so x = 59 is the last column of the whole zone and x =
    // 60 the first of the fraction zone. The drag cases press at exactly these two.
    EXPECT_EQ(SRect(0, 0, 60, 20), box->GetWholeZone());
    EXPECT_EQ(SRect(60, 0, 30, 20), box->GetFractionZone());
    EXPECT_EQ("120.00", Shown(*box));
    ASSERT_NE(nullptr, box->GetFieldEditor());
    EXPECT_FALSE(box->GetFieldEditor()->IsVisible());
    EXPECT_EQ(box.Get(), box->GetFieldEditor()->GetParent());
    EXPECT_STREQ("120.00", box->GetFieldEditor()->GetText().Buffer());
}

TEST_F(TempoBoxesTest, DragsMoveTheWholeBeatsOrTheHundredthsAndReportEveryStepAndTheRelease)
{
    struct Case
    {
        const char* what;
        float start;
        SPoint at;
        std::vector<int> steps;
        int modifiers;
        const char* shown;
    };
    // With Shift the same travel counts for less: 18 pixels give 3 beats, while 30 without it give
    // 9 or 10. The limits hold in both directions: 999.5 dragged far up ends at 1000.00 and not
    // 1000.50, and 25.5 dragged far down ends at 20.50, the lowest tempo that keeps its
    // hundredths. The fraction zone stays within its beat, so 120 never rises past 120.99 there.
    const Case cases[] = {
        {"whole zone, 30 up", 120.0f, SPoint(10, 10), {-30}, 0, "129.00"},
        {"whole zone, 30 up in three steps", 120.0f, SPoint(10, 10), {-10, -10, -10}, 0, "129.00"},
        {"whole zone with Shift, 18 up", 120.0f, SPoint(10, 10), {-18}, 1, "123.00"},
        {"whole zone keeps the hundredths", 120.25f, SPoint(59, 19), {-30}, 0, "130.25"},
        {"whole zone down", 120.0f, SPoint(0, 0), {30}, 0, "110.00"},
        {"whole zone stops at the top without passing it", 999.5f, SPoint(10, 10), {-400}, 0, "1000.00"},
        {"whole zone stops at the bottom", 25.5f, SPoint(10, 10), {400}, 0, "20.50"},
        {"fraction zone, 200 up", 120.0f, SPoint(60, 10), {-200}, 0, "120.99"},
        {"fraction zone, 300 up stops at .99", 120.0f, SPoint(89, 10), {-150, -150}, 0, "120.99"},
        {"fraction zone with Shift, 200 up", 120.0f, SPoint(70, 10), {-200}, 1, "120.10"},
        {"fraction zone, down from a fresh box", 120.0f, SPoint(70, 10), {50}, 0, "120.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new box for each case, because the fraction position survives from one drag to the
        // next.
        VObjectRef<TempoBox> box = MakeTempoBox();
        box->SetTempo(c.start);
        m_log = EventLog();
        Drag(*box, c.at, c.steps, c.modifiers);
        EXPECT_EQ(c.shown, Shown(*box));
        // One event for each move and one for the release, none for the press: three steps give
        // four. They are sent even when the tempo stays put, as in the last case, where 120.00 is
        // already the foot of the fraction.
        EXPECT_EQ(std::vector<int>(c.steps.size() + 1, VCtrl::CtrlEvent::kCtrlValCh), m_log.ids);
        EXPECT_EQ(std::vector<VCtrl::Ctrl*>(c.steps.size() + 1, box.Get()), m_log.sources);
        EXPECT_EQ(std::vector<int>(c.steps.size() + 1, c.modifiers), m_log.modifiers);
        EXPECT_FALSE(box->IsDragging());
        EXPECT_EQ(nullptr, VCtrl::Ctrl::ModalCtrl());
    }
}

TEST_F(TempoBoxesTest, TheFractionPositionIsKeptBetweenDragsAndNotMovedByTypingOrSetTempo)
{
    VObjectRef<TempoBox> box = MakeTempoBox();
    Drag(*box, SPoint(70, 10), {-200}, 0);
    EXPECT_EQ("120.99", Shown(*box));
    // The second drag continues from the position the first one left and takes the same way back.
    Drag(*box, SPoint(70, 10), {200}, 0);
    EXPECT_EQ("120.00", Shown(*box));

    // Typed 120.5: the first one-pixel step starts from position 0 again.
    box->OnMouseLButtonDblClick(SPoint(10, 10), 0);
    // The text has to be in place before LooseFocus(true), which commits whatever the field then
    // returns.
    ctrltest::TypedEditField::Typed() = "120.5";
    VCtrl::CtrlTextBox::ms_pPopupEditBox->LooseFocus(true);
    EXPECT_EQ("120.50", Shown(*box));
    Drag(*box, SPoint(70, 10), {-1}, 0);
    // Counting on from the typed value would give 120.51. The hundredths come from the kept
    // position instead, which one pixel does not lift to a full hundredth.
    EXPECT_EQ("120.00", Shown(*box));
}

TEST_F(TempoBoxesTest, WhileTheMouseIsCapturedTheBoxHoldsIt)
{
    VObjectRef<TempoBox> box = MakeTempoBox();
    box->OnMouseLButtonDown(SPoint(5, 5), 0);
    EXPECT_EQ(box.Get(), VCtrl::Ctrl::ModalCtrl());
    EXPECT_TRUE(box->IsDragging());
    // A move without a press does nothing.
    box->OnMouseLButtonUp(SPoint(5, 5), 0);
    // The release just above has sent its own event, which is not what is checked here.
    m_log = EventLog();
    EXPECT_FALSE(box->OnMouseMove(SPoint(5, -40), 0));
    EXPECT_EQ("120.00", Shown(*box));
    EXPECT_TRUE(m_log.ids.empty());
}

TEST_F(TempoBoxesTest, ADoubleClickOpensTheFieldEditorAndItsCommitSetsALimitedTempo)
{
    struct Case
    {
        const char* typed;
        const char* shown;
    };
    // The typed number is limited to 20 through 1000. Text without a number ends at the lower
    // limit, just as 5 and -80 do, and does not restore the old tempo.
    const Case cases[] = {
        {"133.337", "133.34"}, {"1500", "1000.00"}, {"tempo", "20.00"}, {"5", "20.00"}, {"-80", "20.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        VObjectRef<TempoBox> box = MakeTempoBox();
        // Equals none of the expected results, so a commit that did nothing would fail in every
        // case.
        box->SetTempo(98.5f);
        // A press and a release come before the double click, as a real mouse delivers them, so
        // the box has just been through a drag without movement.
        box->OnMouseLButtonDown(SPoint(10, 10), 0);
        box->OnMouseLButtonUp(SPoint(10, 10), 0);
        box->OnMouseLButtonDblClick(SPoint(10, 10), 0);
        VCtrl::CtrlTextBox* editor = box->GetFieldEditor();
        EXPECT_TRUE(editor->IsVisible());
        // The editor covers the whole box, not just the zone that was clicked.
        EXPECT_EQ(SRect(0, 0, 90, 20), editor->GetRect());
        EXPECT_STREQ("98.50", editor->GetText().Buffer());
        // The popup edit box is one static object shared by the text boxes, so this checks that it
        // now serves this box's editor.
        EXPECT_EQ(editor, VCtrl::CtrlTextBox::ms_pPopupEditBox->GetTextBox());
        EXPECT_FALSE(box->IsDragging());

        m_log = EventLog();
        ctrltest::TypedEditField::Typed() = c.typed;
        VCtrl::CtrlTextBox::ms_pPopupEditBox->LooseFocus(true);
        EXPECT_EQ(c.shown, Shown(*box));
        // One commit gives one event, and its source is the box, not the editor inside it.
        EXPECT_EQ(std::vector<int>{VCtrl::CtrlEvent::kCtrlValCh}, m_log.ids);
        EXPECT_EQ(std::vector<VCtrl::Ctrl*>{box.Get()}, m_log.sources);
        EXPECT_FALSE(editor->IsVisible());
    }
}

TEST_F(TempoBoxesTest, ALostFocusClosesTheEditorAndChangesNothing)
{
    VObjectRef<TempoBox> box = MakeTempoBox();
    box->OnMouseLButtonDblClick(SPoint(10, 10), 0);
    VCtrl::CtrlTextBox* editor = box->GetFieldEditor();
    // The release that ends the double click leaves the open editor unreported.
    m_log = EventLog();
    box->OnMouseLButtonUp(SPoint(10, 10), 0);
    EXPECT_TRUE(m_log.ids.empty());
    // A text unlike the tempo, so that reading the editor on lost focus would show up as 300.00.
    editor->SetText("300");
    VCtrl::CtrlTextBox::ms_pPopupEditBox->LooseFocus(false);
    box->ControlEvent(VCtrl::CtrlEvent::DefaultCtrlEvent(editor, VCtrl::CtrlEvent::kLostFocus, 0));
    EXPECT_FALSE(editor->IsVisible());
    EXPECT_EQ("120.00", Shown(*box));
    EXPECT_TRUE(m_log.ids.empty());
    // A null event has to be tolerated and leave the tempo alone.
    box->ControlEvent(nullptr);
    EXPECT_EQ("120.00", Shown(*box));
}

TEST_F(TempoBoxesTest, SetTempoLimitsSilently)
{
    VObjectRef<TempoBox> box = MakeTempoBox();
    // NaN compares false with both limits, so a plain pair of comparisons could let it through; it
    // has to end at 20. Of the finite values, 20 and 1000 themselves are allowed, and 1000.5 is
    // cut to 1000.
    const std::pair<float, const char*> cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "20.00"},
        {std::numeric_limits<float>::infinity(), "1000.00"},
        {-std::numeric_limits<float>::infinity(), "20.00"},
        {0.0f, "20.00"},
        {20.0f, "20.00"},
        {1000.0f, "1000.00"},
        {1000.5f, "1000.00"},
        {87.654f, "87.65"},
    };
    for (const auto& c : cases) {
        box->SetTempo(c.first);
        EXPECT_EQ(c.second, Shown(*box)) << c.first;
    }
    // Only drags and commits report a change; setting the tempo from code never does, even when
    // the value was limited.
    EXPECT_TRUE(m_log.ids.empty());
}

TEST_F(TempoBoxesTest, TheBoxDrawsItsTempoCentredInBoldBlue)
{
    VObjectRef<TempoBox> box = MakeTempoBox();
    box->SetTempo(93.5f);
    RecordingGraphicsContext context;
    box->Draw(context);
    // The whole call list is compared, so order counts too: the font is set inside the saved state
    // and does not leak out of the box.
    EXPECT_EQ((std::vector<std::string>{"SaveState()", BoldFont(),
                                        "DrawTextCentered(0, 0, 90, 20, \"93.50\", #70aff0ff)", "RestoreState()"}),
              context.Calls());
}

TEST_F(TempoBoxesTest, TapsHalfASecondApartSend120AndOnlyIntervalsInsideTheRangeCount)
{
    struct Case
    {
        const char* what;
        std::vector<double> gaps;
        std::vector<double> sent;
    };
    // A tap sends 60 divided by the seconds since the tap before: 0.5 gives 120. Both ends of the
    // range are excluded, so 0.24 and 1.2 send nothing while 0.241 and 1.19 do. Intervals are not
    // averaged: after 0.4 and 0.6 the second message says 100, where the mean of 0.5 would say
    // 120.
    const Case cases[] = {
        {"half a second", {0.5, 0.5}, {120.0, 120.0}},
        {"two seconds", {2.0}, {}},
        {"the fast limit is left out", {0.24}, {}},
        {"just under the slow limit", {1.19}, {60.0 / 1.19}},
        {"the slow limit is left out", {1.2}, {}},
        {"just over the fast limit", {0.241}, {60.0 / 0.241}},
        {"only the last interval counts", {0.4, 0.6}, {150.0, 100.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact intervals at the limits.
        m_now = 0.0;
        editortest::StubEditorDelegate delegate;
        VObjectRef<TapTempoBox> box = MakeTapBox(&delegate);
        // The first tap comes with zero elapsed, below the fast limit, so it sends nothing and
        // only sets the starting point.
        box->OnMouseLButtonDown(SPoint(5, 5), 0);
        box->OnMouseLButtonUp(SPoint(5, 5), 0);
        for (double gap : c.gaps) {
            m_now += gap;
            box->OnMouseLButtonDown(SPoint(5, 5), 0);
            box->OnMouseLButtonUp(SPoint(5, 5), 0);
        }
        // Stops here on a wrong count, since the loop below indexes the messages by the expected
        // number.
        ASSERT_EQ(c.sent.size(), delegate.m_sent.size());
        for (size_t i = 0; i < c.sent.size(); ++i) {
            const auto& sent = delegate.m_sent[i];
            EXPECT_EQ(static_cast<unsigned>(MessageType::e_setTempo), sent.type);
            // The message names no engine, pattern or step: all six indices stay -1, and of the
            // three values only the first carries the tempo.
            EXPECT_EQ((std::vector<int>(6, -1)), std::vector<int>(sent.indices, sent.indices + 6));
            EXPECT_EQ(SValue::e_double, sent.values[0].Type());
            EXPECT_NEAR(c.sent[i], sent.values[0].ValueAsDouble(), 1e-9);
            EXPECT_EQ(SValue::e_int, sent.values[1].Type());
            EXPECT_EQ(0, sent.values[1].ValueAsInt());
            EXPECT_EQ(SValue::e_int, sent.values[2].Type());
            EXPECT_EQ(0, sent.values[2].ValueAsInt());
        }
    }
}

TEST_F(TempoBoxesTest, AfterAMinuteWithoutATapTheBoxRestsAndTheNextTapOnlyStartsOver)
{
    editortest::StubEditorDelegate delegate;
    VObjectRef<TapTempoBox> box = MakeTapBox(&delegate);
    box->OnMouseLButtonDown(SPoint(5, 5), 0);
    EXPECT_FALSE(box->IsPaused());
    m_now += 60.0;
    Tick();
    EXPECT_TRUE(box->GetStopWatch().IsRunning()) << "a minute exactly is not yet a pause";
    // Takes the watch to 60.04 seconds, just over the minute, and the next tick stops it.
    m_now += 0.04;
    Tick();
    EXPECT_FALSE(box->GetStopWatch().IsRunning());
    EXPECT_TRUE(box->IsPaused());

    m_now += 100.0;
    box->OnMouseLButtonDown(SPoint(5, 5), 0);
    // The tap that ends the pause is no interval, however long the box rested. It restarts the
    // watch, and the tap half a second later is measured from it.
    EXPECT_TRUE(delegate.m_sent.empty());
    EXPECT_FALSE(box->IsPaused());
    EXPECT_TRUE(box->GetStopWatch().IsRunning());
    m_now += 0.5;
    box->OnMouseLButtonDown(SPoint(5, 5), 0);
    ASSERT_EQ(1u, delegate.m_sent.size());
    EXPECT_NEAR(120.0, delegate.m_sent[0].values[0].ValueAsDouble(), 1e-6);
}

TEST_F(TempoBoxesTest, EachClickOfADoubleClickIsATapAndWithoutADelegateTheBoxOnlyMeasures)
{
    editortest::StubEditorDelegate delegate;
    VObjectRef<TapTempoBox> box = MakeTapBox(nullptr);
    m_now += 0.5;
    // This tap lies inside the range but has nobody to send to. It still restarts the measurement:
    // the next one gives 60 / 0.4 = 150, whereas counting from the start would give 60 / 0.9,
    // about 67.
    box->OnMouseLButtonDown(SPoint(5, 5), 0);
    box->OnMouseLButtonUp(SPoint(5, 5), 0);
    box->SetDelegate(&delegate);
    m_now += 0.4;
    box->OnMouseLButtonDblClick(SPoint(5, 5), 0);
    EXPECT_TRUE(box->IsPressed());
    box->OnMouseLButtonUp(SPoint(5, 5), 0);
    EXPECT_FALSE(box->IsPressed());
    ASSERT_EQ(1u, delegate.m_sent.size());
    EXPECT_NEAR(150.0, delegate.m_sent[0].values[0].ValueAsDouble(), 1e-6);
}

TEST_F(TempoBoxesTest, TheTapBoxDrawsTapInItsPressedAndReleasedColours)
{
    VObjectRef<TapTempoBox> box = MakeTapBox(nullptr);
    // A new context for each drawing, so the second list does not begin with the calls of the
    // first.
    auto drawn = [&] {
        RecordingGraphicsContext context;
        box->Draw(context);
        return context.Calls();
    };
    const std::string font = BoldFont();
    EXPECT_EQ((std::vector<std::string>{"SaveState()", font, "DrawRectSolid(0, 0, 40, 20, #2d384500)",
                                        "DrawTextCentered(0, 0, 40, 20, \"Tap\", #70aff0ff)", "RestoreState()"}),
              drawn());
    box->OnMouseLButtonDown(SPoint(5, 5), 0);
    // While pressed, the fill keeps its colour but its last two digits go from 00 to ff, and the
    // text turns black.
    EXPECT_EQ((std::vector<std::string>{"SaveState()", font, "DrawRectSolid(0, 0, 40, 20, #2d3845ff)",
                                        "DrawTextCentered(0, 0, 40, 20, \"Tap\", #000000ff)", "RestoreState()"}),
              drawn());
}

TEST_F(TempoBoxesTest, AFocusedWheelStepArmsTheKnobWhichReturnsToTheCentreTwoSecondsLater)
{
    VObjectRef<TimedKnob> knob(new TimedKnob(), true);
    knob->Init(3, SRect(20, 20, 30, 30), m_panel.Get(), &m_log);
    knob->SetStopWatch(std::make_unique<HandStopWatch>(m_now));
    knob->SetValue(0.5f);
    // The knob handles the wheel itself only while it has the focus; without it the step goes to
    // the parent.
    VCtrl::Ctrl::SetFocusCtrl(knob.Get());
    ASSERT_TRUE(knob->IsFocused());
    knob->OnMouseWheel(SPoint(5, 5), 1.0f, 0);
    const float turned = knob->FloatValue();
    EXPECT_NE(0.5f, turned);
    EXPECT_TRUE(knob->IsArmed());
    const size_t sent = m_log.ids.size();
    EXPECT_GE(sent, 1u);

    // The second step restarts the two seconds. At the first tick below three seconds have passed
    // since the first step, and the knob must still hold its value.
    m_now += 1.0;
    knob->OnMouseWheel(SPoint(5, 5), 1.0f, 0);
    const float turnedTwice = knob->FloatValue();
    const size_t beforeSpring = m_log.ids.size();
    m_now += 2.0;
    Tick();
    EXPECT_EQ(turnedTwice, knob->FloatValue()) << "two seconds since the last step, not more";
    m_now += 0.04;
    Tick();
    EXPECT_EQ(0.5f, knob->FloatValue());
    EXPECT_FALSE(knob->IsArmed());
    // The spring-back sends nothing: the last value sent stands.
    EXPECT_EQ(beforeSpring, m_log.ids.size());
    m_now += 10.0;
    // A value set from code does not arm the knob, so it stays at 0.7 although far more than two
    // seconds have passed.
    knob->SetValue(0.7f);
    Tick();
    EXPECT_EQ(0.7f, knob->FloatValue());
}

// A parent that notes the wheel steps handed to it.
class WheelParent : public VCtrl::Ctrl
{
public:
    bool OnMouseWheel(const SPoint&, float delta, int) override
    {
        deltas.push_back(delta);
        // Claims the step as handled; the knob returns this answer to its own caller.
        return true;
    }
    std::vector<float> deltas;
};

TEST_F(TempoBoxesTest, AnUnfocusedWheelGoesToTheParentAndLeavesTheKnobAlone)
{
    VObjectRef<WheelParent> parent(new WheelParent(), true);
    parent->Init(0, SRect(0, 0, 100, 60), m_panel.Get(), nullptr);
    VObjectRef<TimedKnob> knob(new TimedKnob(), true);
    knob->Init(3, SRect(20, 20, 30, 30), parent.Get(), &m_log);
    knob->SetStopWatch(std::make_unique<HandStopWatch>(m_now));
    knob->SetValue(0.25f);
    EXPECT_TRUE(knob->OnMouseWheel(SPoint(5, 5), -2.0f, 0));
    // The step is handed on once, with its delta unchanged.
    EXPECT_EQ(std::vector<float>{-2.0f}, parent->deltas);
    EXPECT_EQ(0.25f, knob->FloatValue());
    EXPECT_FALSE(knob->IsArmed());
    EXPECT_TRUE(m_log.ids.empty());
    // Long enough for an armed knob to spring back to 0.5, so an unchanged 0.25 shows that it was
    // never armed.
    m_now += 5.0;
    Tick();
    EXPECT_EQ(0.25f, knob->FloatValue());
}

} // namespace

} // namespace TempoBoxesTests_
