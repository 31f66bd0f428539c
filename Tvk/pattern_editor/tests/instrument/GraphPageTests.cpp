// The graph page on the real instrument: the shapes and rewrites of its
// tools, the sidebar's gestures, their undo steps and the message streams
// the synth's tap sees, and the page's routing of the synth's reports.

#include "EditorFixture.h"
#include "KnobStripFrame.h"
#include "RecordingGraphicsContext.h"
#include "RecordingRoot.h"

#include "core/Kriel.h"
#include "editor/EditorUtility.h"
#include "editor/Styles.h"
#include "editor/TempoBoxes.h"
#include "effects/IUndoManager.h"
#include "effects/ModulationSources.h"
#include "model/Engine.h"
#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternEditorGraph.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"
#include "pattern_editor/GraphEditor.h"
#include "pattern_editor/GraphGlobalPanel.h"
#include "pattern_editor/GraphSidebar.h"
#include "pattern_editor/PatternSelectors.h"

#include "VCtrl/CtrlButton.h"
#include "VCtrl/CtrlButtonGroup.h"
#include "VCtrl/CtrlComboBox.h"
#include "VCtrl/CtrlKnob.h"
#include "VCtrl/CtrlOptionMenu.h"
#include "VCtrl/CtrlRootVstGui.h"
#include "VCtrl/CtrlValueBox.h"
#include "VCtrl/ToolTipProviders.h"

#include "VFoundation/VImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace GraphPageTests_ {

using brontel::test::EditorFixture;
using brontel::test::RecordingRoot;
using brontel::test::SeenMessage;

namespace {

using Values = std::vector<float>;

// The tolerance is absolute, 1e-5 for a step. A length mismatch ends this helper through ASSERT_EQ
// before any value is indexed, but the test that called it runs on, so a caller must not take a
// return from here as proof that the sizes matched.
void ExpectValues(const Values& expected, const Values& actual, const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5) << what << " step " << i;
}

// ComputeShape is called as a static function, so this test needs neither fixture nor instrument:
// it takes a shape and a step count and hands back one value per step.
TEST(GraphShapes, EachShapeGivesItsValuesStepByStep)
{
    using P = GraphGlobalPanel;
    // The picked steps pin each formula down. Ramp up gives (step + 1) / n, so step 7 of 16 is 8 /
    // 16 = 0.5 and the last step reaches 1.0, while ramp down is one minus that. The triangle
    // climbs by 1/8 to 0.875 at step 6, falls by 1/8 from 0.75 at step 7, reaches 0 at step 13 and
    // is held there instead of going negative. The curves start from powers of 0.99: x^2 begins at
    // 0.9801 and the log curve at 1 - 0.9801 = 0.0199.
    const struct
    {
        P::EInsertablePatterns shape;
        int n;
        std::vector<std::pair<int, float>> at; // (step, value)
    } kCases[] = {
        {P::e_rampUp, 16, {{0, 0.0625f}, {1, 0.125f}, {7, 0.5f}, {15, 1.0f}}},
        {P::e_rampDown, 16, {{0, 0.9375f}, {1, 0.875f}, {15, 0.0f}}},
        {P::e_sine, 16, {{0, 0.5f}, {4, 1.0f}, {8, 0.5f}, {12, 0.0f}}},
        {P::e_cosine, 16, {{0, 1.0f}, {4, 0.5f}, {8, 0.0f}, {12, 0.5f}}},
        {P::e_triangle, 16, {{0, 0.125f}, {3, 0.5f}, {6, 0.875f}, {7, 0.75f}, {13, 0.0f}, {14, 0.0f}, {15, 0.0f}}},
        {P::e_squareUp, 16, {{0, 1.0f}, {6, 1.0f}, {7, 0.0f}, {15, 0.0f}}},
        {P::e_squareDown, 16, {{0, 0.0f}, {6, 0.0f}, {7, 1.0f}, {15, 1.0f}}},
        {P::e_alternate, 4, {{0, 0.75f}, {1, 0.5f}, {2, 0.25f}, {3, 1.0f}}},
        {P::e_evenToMax, 16, {{0, 1.0f}, {1, 0.0f}, {14, 1.0f}, {15, 0.0f}}},
        {P::e_evenToMin, 16, {{0, 0.0f}, {1, 1.0f}, {14, 0.0f}, {15, 1.0f}}},
        {P::e_logCurve, 16, {{0, 0.0199f}, {1, 1.0f - 0.96059601f}}},
        {P::e_expCurve, 16, {{0, 1.0f - 0.970299f}}},
        {P::e_xSquared, 16, {{0, 0.9801f}, {1, 0.9801f * 0.9801f}}},
        {P::e_xCubed, 16, {{0, 0.970299f}}},
    };
    for (const auto& c : kCases) {
        const Values v = P::ComputeShape(c.shape, c.n);
        ASSERT_EQ(static_cast<size_t>(c.n), v.size()) << P::GetNameOfShape(c.shape);
        for (const auto& at : c.at)
            EXPECT_NEAR(at.second, v[static_cast<size_t>(at.first)], 1e-5)
                << P::GetNameOfShape(c.shape) << " step " << at.first;
        // The table samples a few steps per shape; this loop holds all the others to the range 0
        // to 1 as well.
        for (float x : v) {
            EXPECT_GE(x, 0.0f) << P::GetNameOfShape(c.shape);
            EXPECT_LE(x, 1.0f) << P::GetNameOfShape(c.shape);
        }
    }
    // Square up: 7 high, then 9 low.
    const Values square = P::ComputeShape(P::e_squareUp, 16);
    // The count compares with exactly 1.0f, so a high step that came out slightly below 1 would be
    // missed and fail here.
    EXPECT_EQ(7, std::count(square.begin(), square.end(), 1.0f));
    // Two calls must give different graphs, so the random shape cannot be a fixed table. Its upper
    // bound is exclusive, unlike that of the other shapes, which may reach 1.0.
    const Values a = P::ComputeShape(P::e_random, 32);
    const Values b = P::ComputeShape(P::e_random, 32);
    for (float x : a) {
        EXPECT_GE(x, 0.0f);
        EXPECT_LT(x, 1.0f);
    }
    EXPECT_NE(a, b);
    // Zero steps is a legal request and gives an empty list.
    EXPECT_TRUE(P::ComputeShape(P::e_sine, 0).empty());
}

// Builds the graph page on a real instrument inside a recording root and plays both sides of the
// conversation by hand. A control's event goes to its listener, the listener posts messages, Block
// lets the synth take them and m_synthTap see them, and Pass lets the editor take the synth's
// reports. Nothing moves between the sides by itself, so a test that checks an effect must first
// run the half that brings it about.
class GraphPage : public EditorFixture
{
protected:
    static constexpr int kRate48k = 48000;
    // Follows from the rate and the tempo: 48,000 frames a second times half a second per beat,
    // divided by 4 steps per beat, is 6,000. Change it together with kRate48k, or the audio test
    // will measure its peaks across step borders.
    static constexpr int kStepFrames = 6000;

    void SetUp() override
    {
        EditorFixture::SetUp();
        // 6,000 frames a 1/16 step at 120 BPM.
        m_kriel = MakeWithEditor(kBlock, static_cast<float>(kRate48k));
        // If this fails, SetUp stops with m_page still empty, which is why TearDown tests the page
        // before using it.
        ASSERT_NE(nullptr, m_kriel);
        Styles::InitializeStyles();
        m_root = VObjectRef<RecordingRoot>(new RecordingRoot(1000), true);
        m_page = VObjectRef<GraphEditor>(new GraphEditor(), true);
        m_page->Init(0, SRect(8, 388, 1119, 244), m_root.Get(), nullptr);
        m_page->SetDelegate(m_kriel);
        // The pattern slot is read once and used for each graph access and each expected message
        // index, so a test that switched patterns would have to update it.
        m_slot = m_kriel->GetCurrentPatternOfCurrentEngineIndex();
        // Attaching the page may start traffic in both directions. It is worked off here and the
        // records are cleared afterwards, so that a test counts nothing but its own messages.
        Settle();
        m_synthTap.Clear();
        m_editorRecorder.Clear();
    }
    void TearDown() override
    {
        // The Insert button puts up a menu shared through Styles, so it is let go before the page
        // it was opened from. The page is then cut off from the instrument and the root while both
        // still exist, and only after that are the references dropped and the base fixture taken
        // down.
        EditorUtility::TakeSharedRightClickMenu(nullptr);
        if (m_page.Get() != nullptr) {
            m_page->SetDelegate(nullptr);
            m_page->SetParent(nullptr);
        }
        m_page = VObjectRef<GraphEditor>();
        m_root = VObjectRef<RecordingRoot>();
        EditorFixture::TearDown();
    }
    void Settle()
    {
        // One round is not enough where a message to the synth causes a report to the editor,
        // which may in turn cause another message; three rounds leave room for such chains.
        for (int i = 0; i < 3; ++i) {
            Block();
            Pass();
        }
    }
    // Returns the live pattern in m_slot, not a copy: a write through it changes the model at once
    // and sends no message.
    StepPattern& Graph(int graph) { return *m_kriel->GetGraphEngine(graph)->GetPattern(m_slot); }
    // The graph's values, written into the model between blocks.
    void SetGraph(int graph, const Values& values)
    {
        StepPattern& p = Graph(graph);
        // The number of values becomes the length of the pattern, and just that many steps are
        // written. Tools that work on the pattern's length therefore send as many messages as
        // there are values here.
        p.SetNumberOfSteps(static_cast<int>(values.size()), true);
        for (size_t i = 0; i < values.size(); ++i)
            p.GetMutableTrack(0)->GetMutableStep(static_cast<int>(i))->SetGraphStatus(Step::e_velocity, values[i]);
    }
    // Reads the model without regard to the pattern's length, so a test can also look at steps
    // beyond the end, such as step 20 of a 12-step graph.
    Values GraphValues(int graph, int count)
    {
        Values v;
        for (int i = 0; i < count; ++i)
            v.push_back(Graph(graph).GetTrack(0)->GetStep(i)->GetGraphStatus(Step::e_velocity));
        return v;
    }
    // The e_setGraphState values the synth saw since the last clear, checked for their indices.
    Values SentSteps(int graph)
    {
        // Messages reach the tap when the synth runs, so a block comes first. It also means that
        // the model holds the new values once this method returns.
        Block();
        Values v;
        int i = 0;
        for (const SeenMessage& m : m_synthTap.OfType(MessageType::e_setGraphState)) {
            // The running index i is part of the expected address: the first message must be for
            // step 0, the next for step 1 and so on. A skipped, doubled or reordered step fails
            // here even if its value is right.
            EXPECT_EQ((std::array<int, 6>{{graph, -1, -1, m_slot, 0, i}}), m.indices);
            v.push_back(m.values[0]);
            ++i;
        }
        // Clears the whole tap, not just the graph values, so messages of other types must be
        // looked at before this call.
        m_synthTap.Clear();
        return v;
    }
    // Hands the event straight to the control's listener, past the control's own mouse handling.
    // The control must have a listener, and its value must be set beforehand, since the event is
    // built from just the control, the event id and a zero.
    void Event(VCtrl::Ctrl* control, int id)
    {
        control->GetListener()->ControlEvent(VCtrl::CtrlEvent::DefaultCtrlEvent(control, id, 0));
    }
    void SelectGraph(int graph)
    {
        // The value goes in first so that it is already in place when the page handles the change.
        m_page->GetGraphSelection()->SetValue(graph);
        Event(m_page->GetGraphSelection(), VCtrl::CtrlEvent::kCtrlValCh);
    }
    GraphGlobalPanel& Tools() { return *m_page->GetGlobalPanel(); }
    GraphSidebar& Sidebar() { return *m_page->GetSidebar(); }
    IUndoManager* Undo() { return m_kriel->GetUndoManager(); }
    // A knob gesture: press, the values, release; what each movement sent.
    std::vector<Values> Gesture(int graph, VCtrl::CtrlKnob* knob, const std::vector<float>& positions)
    {
        // Entry i of the result belongs to position i, because the tap is emptied after each
        // movement. Whatever the release sends is not collected and stays for the caller to count
        // after its next block.
        std::vector<Values> sent;
        Event(knob, VCtrl::CtrlEvent::kMouseLBD);
        for (float x : positions) {
            // The knob is set silently so that the event on the next line is its one notification.
            // A second one would send the steps twice and break the index check in SentSteps.
            knob->SetValueAndDontSend(x);
            Event(knob, VCtrl::CtrlEvent::kCtrlValCh);
            sent.push_back(SentSteps(graph));
        }
        Event(knob, VCtrl::CtrlEvent::kMouseLBU);
        return sent;
    }

    Kriel* m_kriel = nullptr;
    int m_slot = 0;
    VObjectRef<RecordingRoot> m_root;
    VObjectRef<GraphEditor> m_page;
};

TEST_F(GraphPage, TheSkinConnectsEveryPartAndLaysOutTheSteps)
{
    GraphEditor& p = *m_page;
    ASSERT_NE(nullptr, p.GetGraph());
    ASSERT_NE(nullptr, p.GetSidebar());
    ASSERT_NE(nullptr, p.GetGraphSelection());
    ASSERT_NE(nullptr, p.GetPatternSelectors());
    ASSERT_NE(nullptr, p.GetGlobalPanel());
    ASSERT_NE(nullptr, p.GetPatternPanel());
    // The pattern panel and its rows are disabled on this page, yet they still show playing
    // positions, as the test of the synth's reports relies on.
    EXPECT_FALSE(p.GetPatternPanel()->IsEnabled());
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(nullptr, p.GetTrack(i)) << i;
        EXPECT_EQ(i, p.GetTrack(i)->GetTrackIndex());
        EXPECT_FALSE(p.GetTrack(i)->IsEnabled());
        // Compares pointers: the eight rows share one array of areas, so a change of that array
        // reaches them all.
        ASSERT_EQ(p.GetRowStepAreas(), p.GetTrack(i)->GetStepAreas());
    }
    VCtrl::Ctrl* background = p.GetChildWithName("GraphBackground", true);
    ASSERT_NE(nullptr, background);
    EXPECT_FALSE(background->IsEnabled());
    const VArray1<SRect>& areas = *p.GetGraphStepAreas();
    ASSERT_EQ(32, static_cast<int>(areas.Count()));
    for (int i = 0; i < 32; ++i) {
        // Areas are 32 wide at a pitch of 31, so neighbours share one pixel column: step 0 covers
        // 0 to 31 and step 1 starts at 31. The last starts at 31 * 31 = 961 and ends at 993.
        EXPECT_EQ(31 * i, areas[i].m_origin.m_x);
        EXPECT_EQ(32, areas[i].m_size.m_width);
        EXPECT_EQ(p.GetGraph()->Height(), areas[i].m_size.m_height);
    }
    EXPECT_EQ(961, areas[31].m_origin.m_x);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(7, (*p.GetRowStepAreas())[i].m_size.m_height);
    EXPECT_EQ(0, p.GetGlobalPanel()->GetGraphIndex());
    EXPECT_EQ(0, p.GetGraph()->GetTrackIndex());
}

TEST_F(GraphPage, ChoosingAGraphRetargetsGraphSidebarAndTools)
{
    // The model is changed behind the page's back while graph 0 is still shown. The sidebar and
    // tools can therefore show these figures only if choosing the graph makes them read it afresh.
    Graph(3).SetNumberOfSteps(12, true);
    Graph(3).SetResolution(StepPattern::GetResolutionForName(VString("1/8T")));
    Graph(3).GetMutableTrack(0)->SetScaleAmount(0.2f, Step::e_velocity);
    Graph(3).GetMutableTrack(0)->SetCompressionAmount(0.3f, Step::e_velocity);
    Graph(3).GetMutableTrack(0)->SetRandomisationAmount(0.4f, Step::e_velocity);
    // The slew belongs to the graph engine and not to the pattern's track, so it is set by a
    // message and needs the block that follows.
    Send(m_kriel, MessageType::e_setGraphEngineSlewAmount, 3, -1, SValue(0.6f));
    Block();
    m_synthTap.Clear();
    SelectGraph(3);
    EXPECT_EQ(3, m_page->GetGraph()->GetTrackIndex());
    EXPECT_EQ(3, Sidebar().GetGraphIndex());
    EXPECT_EQ(3, Tools().GetGraphIndex());
    EXPECT_NEAR(0.2f, Sidebar().GetKnob(GraphSidebar::e_scale)->FloatValue(), 1e-6);
    EXPECT_NEAR(0.3f, Sidebar().GetKnob(GraphSidebar::e_compression)->FloatValue(), 1e-6);
    EXPECT_NEAR(0.4f, Sidebar().GetKnob(GraphSidebar::e_randomisation)->FloatValue(), 1e-6);
    EXPECT_NEAR(0.6f, Sidebar().GetSlewKnob()->FloatValue(), 1e-6);
    EXPECT_EQ(12, Tools().GetStepCountBox()->IntValue());
    EXPECT_STREQ("1/8T", Tools().GetStepLengthCombo()->GetTitleOfSelectedItem());
    EXPECT_TRUE(m_synthTap.Seen().empty());
}

TEST_F(GraphPage, TheSynthsReportsRedrawOnlyWhatTheyConcern)
{
    SelectGraph(2);
    Pass();
    const SRect graph = m_page->GetGraph()->AbsRect();
    // True if a single invalidated rectangle encloses the whole graph. Several smaller ones that
    // cover it between them do not count.
    auto graphRedrawn = [&] {
        for (const SRect& r : m_root->invalidated)
            if (r.m_origin.m_x <= graph.m_origin.m_x && r.m_origin.m_y <= graph.m_origin.m_y &&
                r.m_origin.m_x + r.m_size.m_width >= graph.m_origin.m_x + graph.m_size.m_width &&
                r.m_origin.m_y + r.m_size.m_height >= graph.m_origin.m_y + graph.m_size.m_height)
                return true;
        return false;
    };
    MessagePort* port = m_kriel->GetMessagePort();
    // Graph 2 is on show, so a track report for graph 1 must leave the screen alone and one for
    // graph 2 must redraw the curve. The last column looks at the whole page and so also catches a
    // needless redraw somewhere else.
    const struct
    {
        MessageType::EMessageType type;
        int engine;
        bool graphRedrawn;
        bool anything;
    } kCases[] = {
        {MessageType::e_updateGraphTrack, 1, false, false},
        {MessageType::e_updateGraphTrack, 2, true, true},
        {MessageType::e_updateTrack, 8, false, false},
        {MessageType::e_updatePattern, -1, true, true},
    };
    for (const auto& c : kCases) {
        m_root->invalidated.clear();
        port->PostMessageToEditor(c.type, c.engine, -1, -1, m_slot, -1, -1, SValue(0), SValue(0), SValue(31));
        Pass(false);
        EXPECT_EQ(c.graphRedrawn, graphRedrawn()) << c.type << " " << c.engine;
        EXPECT_EQ(c.anything, !m_root->invalidated.empty()) << c.type << " " << c.engine;
    }

    // Positions: -1 moves every row, an engine only its own.
    for (int e = 0; e < 8; ++e)
        m_kriel->GetEngineState(e)->SetCurrentStep(static_cast<unsigned>(e + 3));
    // This report carries no position, so each row has to fetch the step from its own engine's
    // state: row 0 shows 3, row 7 shows 10.
    port->PostMessageToEditor(MessageType::e_updatePatternPosition, -1, -1, -1, -1, -1, -1);
    Pass(false);
    for (int e = 0; e < 8; ++e)
        EXPECT_EQ(e + 3, m_page->GetTrack(e)->GetPlayingStep()) << e;
    // Here the position travels in the message. Engine 4's state still says 7, so a row showing 20
    // proves that the message's value was used.
    port->PostMessageToEditor(MessageType::e_updatePatternPosition, 4, -1, -1, -1, -1, -1, SValue(20));
    Pass(false);
    for (int e = 0; e < 8; ++e)
        EXPECT_EQ(e == 4 ? 20 : e + 3, m_page->GetTrack(e)->GetPlayingStep()) << e;

    // A pattern change refreshes the tools and the eight playing positions
    // but not the sidebar's knobs.
    Graph(2).GetMutableTrack(0)->SetScaleAmount(0.9f, Step::e_velocity);
    Graph(2).SetNumberOfSteps(5, true);
    for (int e = 0; e < 8; ++e)
        m_kriel->GetEngineState(e)->SetCurrentStep(static_cast<unsigned>(10 - e));
    // The model's scale is 0.9 by now. The knob must keep the value it had before the report,
    // which shows that the sidebar was not read again.
    const float before = Sidebar().GetKnob(GraphSidebar::e_scale)->FloatValue();
    port->PostMessageToEditor(MessageType::e_updateSelectedPatternChanged, 0, -1, -1, m_slot, -1, -1);
    Pass(false);
    EXPECT_EQ(5, Tools().GetStepCountBox()->IntValue());
    EXPECT_FLOAT_EQ(before, Sidebar().GetKnob(GraphSidebar::e_scale)->FloatValue());
    for (int e = 0; e < 8; ++e) {
        // The positions were changed to 10 - e before the report, and both the row and the panel's
        // own record have to follow.
        EXPECT_EQ(10 - e, m_page->GetTrack(e)->GetPlayingStep()) << e;
        EXPECT_EQ(10 - e, m_page->GetPatternPanel()->GetCurrentStep(e)) << e;
    }
}

TEST_F(GraphPage, TheToolsRewriteTheGraphOneMessagePerStep)
{
    SelectGraph(1);
    const Values old = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    // Double speed takes each second value and repeats the result to fill the length: 0.1, 0.3,
    // 0.5, 0.7, twice. Half speed stretches the first half and puts midpoints between, so step 1
    // is (0.1 + 0.2) / 2 = 0.15; the last step has no partner within that half and repeats 0.4.
    // Invert is one minus the value.
    const struct
    {
        GraphGlobalPanel::EControl control;
        Values expected;
    } kCases[] = {
        {GraphGlobalPanel::e_x2, {0.1f, 0.3f, 0.5f, 0.7f, 0.1f, 0.3f, 0.5f, 0.7f}},
        {GraphGlobalPanel::e_div2, {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.4f}},
        {GraphGlobalPanel::e_reverse, {0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f}},
        {GraphGlobalPanel::e_invert, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}},
    };
    for (const auto& c : kCases) {
        // Each case starts from the same graph, otherwise it would work on the previous tool's
        // result.
        SetGraph(1, old);
        m_synthTap.Clear();
        Event(Tools().GetButton(c.control), VCtrl::CtrlEvent::kCtrlValCh);
        ExpectValues(c.expected, SentSteps(1), std::to_string(c.control));
        ExpectValues(c.expected, GraphValues(1, 8), std::to_string(c.control));
    }
    // Reverse twice restores the graph.
    SetGraph(1, old);
    Event(Tools().GetButton(GraphGlobalPanel::e_reverse), VCtrl::CtrlEvent::kCtrlValCh);
    // The synth has to apply the first reversal before the second press, so that the second one
    // starts from the reversed graph.
    Block();
    Event(Tools().GetButton(GraphGlobalPanel::e_reverse), VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    ExpectValues(old, GraphValues(1, 8), "reverse twice");
}

TEST_F(GraphPage, TheInsertMenuListsTheShapesAndItsChoiceFillsTheGraph)
{
    // Gives the graph a known length of 16, the length of the sine it is compared with at the end.
    SetGraph(0, Values(16, 0.0f));
    Event(Tools().GetButton(GraphGlobalPanel::e_insert), VCtrl::CtrlEvent::kCtrlValCh);
    VCtrl::CtrlOptionMenu* menu = Styles::ms_defaultRightClickMenu;
    ASSERT_NE(nullptr, menu);
    ASSERT_NE(nullptr, menu->GetParent());
    const char* kTitles[] = {"Random",      "Ramp up",     "Ramp down",   "Sine",      "Cosine",
                             "Triangle",    "Square up",   "Square down", "Alternate", "Even -> max",
                             "Even -> min", "Log curve",   "Exp curve",   "x^2",       "x^3"};
    // Random stands first in the menu but has the highest value, so titles and values are shifted
    // by one against each other: item 3, "Sine", carries 2. The choice must go by the item's value
    // and never by its place in the menu.
    const int kValues[] = {14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    ASSERT_EQ(15, menu->Count());
    for (int i = 0; i < 15; ++i) {
        VCtrl::CtrlOptionMenuItem* item = menu->GetItemAtIndex(i);
        EXPECT_STREQ(kTitles[i], item->GetText().Buffer());
        EXPECT_TRUE(item->IsEnabled()) << i;
        EXPECT_EQ(kValues[i], item->GetClickEvent().GetValue().GetValue().ValueAsInt());
    }
    // The menu opens directly below the button, its left edge on the button's left edge.
    const SRect button = Tools().GetButton(GraphGlobalPanel::e_insert)->AbsRect();
    EXPECT_EQ(button.m_origin.m_x, menu->GetRect().m_origin.m_x);
    EXPECT_EQ(button.m_origin.m_y + button.m_size.m_height, menu->GetRect().m_origin.m_y);
    m_synthTap.Clear();
    // Firing the item takes the same route as a user's choice, through the click event and its
    // value. Step 4 is a quarter of the way through 16 steps, where the sine peaks at 1.0.
    menu->GetItemAtIndex(3)->FireEvent();
    const Values sent = SentSteps(0);
    ExpectValues(GraphGlobalPanel::ComputeShape(GraphGlobalPanel::e_sine, 16), sent, "sine");
    EXPECT_NEAR(1.0f, GraphValues(0, 16)[4], 1e-5);
}

TEST_F(GraphPage, SingleMessagesAndTheirUndoSteps)
{
    SelectGraph(2);
    // Clear.
    Event(Tools().GetButton(GraphGlobalPanel::e_clear), VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    ASSERT_EQ(1u, m_synthTap.OfType(MessageType::e_resetGraphEnginePatterns).size());
    // Clearing names the graph and the pattern and leaves track and step at -1: one message
    // empties the pattern, instead of one per step.
    EXPECT_EQ((std::array<int, 6>{{2, -1, -1, m_slot, -1, -1}}),
              m_synthTap.OfType(MessageType::e_resetGraphEnginePatterns)[0].indices);

    // Step length: one undo step, then the message.
    const int steps = Undo()->GetNumUndoSteps();
    VCtrl::CtrlComboBox* combo = Tools().GetStepLengthCombo();
    ASSERT_EQ(14, combo->GetItemCount());
    EXPECT_STREQ("1/16", combo->GetTitleOfSelectedItem());
    combo->SetCurrentSelection(combo->GetIndexOfItemWithTitle("1/4T"));
    m_synthTap.Clear();
    Event(combo, VCtrl::CtrlEvent::kCtrlValCh);
    // Checked before any block runs, so the undo step must be recorded by the editor itself within
    // the event.
    EXPECT_EQ(steps + 1, Undo()->GetNumUndoSteps());
    EXPECT_STREQ("Changed graph resolution", Undo()->GetUndoDescription(0).Buffer());
    Block();
    ASSERT_EQ(1u, m_synthTap.OfType(MessageType::e_setGraphStepLength).size());
    // The combo's title is turned into the resolution's number: "1/4T" goes out as 5, and the
    // pattern then reports the same 5.
    EXPECT_EQ(5, m_synthTap.OfType(MessageType::e_setGraphStepLength)[0].ints[0]);
    EXPECT_EQ(5, Graph(2).GetResolution());

    // Step count: 1 to 32 only.
    VCtrl::CtrlValueBox* box = Tools().GetStepCountBox();
    EXPECT_EQ(1.0, box->GetMinimum());
    EXPECT_EQ(32.0, box->GetMaximum());
    // The box limits values itself: 40 becomes 32 and 0 becomes 1, so a count outside the range is
    // never there to be sent.
    box->SetValue(40);
    EXPECT_EQ(32, box->IntValue());
    box->SetValue(0);
    EXPECT_EQ(1, box->IntValue());
    box->SetValue(12);
    m_synthTap.Clear();
    Event(box, VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    ASSERT_EQ(1u, m_synthTap.OfType(MessageType::e_setGraphStepCount).size());
    EXPECT_EQ(12, m_synthTap.OfType(MessageType::e_setGraphStepCount)[0].ints[0]);
    EXPECT_EQ(12, Graph(2).GetNumberOfSteps());

    // A press on a tool records one step before anything is sent.
    m_synthTap.Clear();
    const int before = Undo()->GetNumUndoSteps();
    // A press without a value change must record the state and send nothing. The change event that
    // follows a real press then finds its undo step already taken. The text is the same as for a
    // change of step length.
    Event(Tools().GetButton(GraphGlobalPanel::e_invert), VCtrl::CtrlEvent::kMouseLBD);
    EXPECT_EQ(before + 1, Undo()->GetNumUndoSteps());
    EXPECT_STREQ("Changed graph resolution", Undo()->GetUndoDescription(0).Buffer());
    Block();
    EXPECT_TRUE(m_synthTap.Seen().empty());
}

// The step count box follows the shown graph's length when the synth
// reports a change it did not make itself (an undo, a message).
TEST_F(GraphPage, TheStepCountBoxFollowsTheShownGraphsReportedLength)
{
    SelectGraph(2);
    VCtrl::CtrlValueBox* box = Tools().GetStepCountBox();
    const int original = Graph(2).GetNumberOfSteps();
    // Guards the test: if the graph already had 12 steps, neither the change nor its undo could be
    // seen.
    ASSERT_NE(12, original);
    // The press records the undo step, the change sends the count.
    Event(box, VCtrl::CtrlEvent::kMouseLBD);
    box->SetValue(12);
    Event(box, VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    ASSERT_EQ(12, Graph(2).GetNumberOfSteps());
    Undo()->DoUndo();
    // The undo has to reach the synth, and the synth's report has to come back, before the box can
    // show the old count.
    for (int i = 0; i < 3; ++i) {
        Block();
        Pass();
    }
    ASSERT_EQ(original, Graph(2).GetNumberOfSteps());
    EXPECT_EQ(original, box->IntValue());

    // A report for another graph leaves the box alone.
    Send(m_kriel, MessageType::e_setGraphStepCount, 1, m_slot, SValue(7));
    Block();
    Pass();
    EXPECT_EQ(7, Graph(1).GetNumberOfSteps());
    EXPECT_EQ(original, box->IntValue());
    Send(m_kriel, MessageType::e_setGraphStepCount, 2, m_slot, SValue(9));
    Block();
    Pass();
    EXPECT_EQ(9, box->IntValue());
}

TEST_F(GraphPage, SidebarGesturesReshapeFromTheCopyTakenAtThePress)
{
    const Values old = {0.3f, 0.9f, 0.2f, 0.5f, 0.0f, 1.0f, 0.7f, 0.1f, 0.4f, 0.6f, 0.8f, 0.25f};
    auto knob = [&](GraphSidebar::EControl id) { return static_cast<VCtrl::CtrlKnob*>(Sidebar().GetKnob(id)); };
    SelectGraph(0);
    SetGraph(0, old);
    // Graph 0's steps 12 to 31 are outside the pattern and stay as they are.
    Graph(0).GetMutableTrack(0)->GetMutableStep(20)->SetGraphStatus(Step::e_velocity, 0.33f);

    // Scale: up to 1.0, then back to 0.5 within the gesture.
    int steps = Undo()->GetNumUndoSteps();
    // At 1.0 each step is pushed to 1 and the differences between steps are gone. Returning to
    // 0.5, the neutral position, can bring the old values back only if each movement is worked out
    // from the copy made at the press and not from the last result.
    std::vector<Values> sent = Gesture(0, knob(GraphSidebar::e_scale), {1.0f, 0.5f});
    EXPECT_EQ(steps + 1, Undo()->GetNumUndoSteps());
    EXPECT_STREQ("Scaled graph 0", Undo()->GetUndoDescription(0).Buffer());
    ExpectValues(Values(12, 1.0f), sent[0], "scale 1.0");
    ExpectValues(old, sent[1], "scale back");
    EXPECT_FLOAT_EQ(0.5f, knob(GraphSidebar::e_scale)->FloatValue());
    EXPECT_FLOAT_EQ(0.33f, GraphValues(0, 21)[20]);

    // Scale adds 2 * (x - 0.5) and limits the sum: at 0.25 that is -0.5, so 0.9 becomes 0.4 and
    // 0.3 stops at 0. Compression pulls toward 1 above the middle and toward 0 below it: at 0.75
    // it goes half the way up, 0.2 + 0.8 * 0.5 = 0.6, and at 0.25 half the way down, to 0.1.
    const struct
    {
        GraphSidebar::EControl id;
        float x;
        float from;
        float to;
    } kCases[] = {
        {GraphSidebar::e_scale, 0.25f, 0.3f, 0.0f},        {GraphSidebar::e_scale, 0.25f, 0.9f, 0.4f},
        {GraphSidebar::e_compression, 0.75f, 0.2f, 0.6f}, {GraphSidebar::e_compression, 0.25f, 0.2f, 0.1f},
        {GraphSidebar::e_compression, 0.5f, 0.2f, 0.2f},
    };
    for (const auto& c : kCases) {
        SetGraph(0, Values(12, c.from));
        sent = Gesture(0, knob(c.id), {c.x});
        ExpectValues(Values(12, c.to), sent[0], std::to_string(c.id) + " at " + std::to_string(c.x));
    }
    // Randomisation: at 1.0 only up, at 0.0 only down.
    SetGraph(0, old);
    // The results are random, so bounds are all that can be checked. Both movements are compared
    // with the values at the press, which would fail if the second built on the raised values of
    // the first.
    sent = Gesture(0, knob(GraphSidebar::e_randomisation), {1.0f, 0.0f});
    EXPECT_STREQ("Randomised graph 0", Undo()->GetUndoDescription(0).Buffer());
    ASSERT_EQ(12u, sent[0].size());
    ASSERT_EQ(12u, sent[1].size());
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_GE(sent[0][i], old[i]) << i;
        EXPECT_LE(sent[1][i], old[i]) << i;
    }

    // The release sends nothing; one undo brings the whole graph back.
    SetGraph(0, old);
    Block();
    // Gesture has already collected what the movement sent, so anything the count below finds
    // would come from the release.
    Gesture(0, knob(GraphSidebar::e_scale), {0.0f});
    Block();
    EXPECT_EQ(0u, m_synthTap.CountOf(MessageType::e_setGraphState));
    ExpectValues(Values(12, 0.0f), GraphValues(0, 12), "scaled down");
    Undo()->DoUndo();
    Settle();
    // The undo travels as one message that loads the graph engine, not as a stream of single
    // steps.
    EXPECT_EQ(1u, m_synthTap.CountOf(MessageType::e_loadGraphEngine));
    ExpectValues(old, GraphValues(0, 12), "undone");
}

TEST_F(GraphPage, TheSlewKnobSetsTheGraphsSlewWithItsUndoText)
{
    SelectGraph(1);
    VCtrl::CtrlKnob* slew = Sidebar().GetSlewKnob();
    ASSERT_NE(nullptr, slew);
    Event(slew, VCtrl::CtrlEvent::kMouseLBD);
    EXPECT_STREQ("Slew amount of graph 1", Undo()->GetUndoDescription(0).Buffer());
    slew->SetValueAndDontSend(0.75f);
    Event(slew, VCtrl::CtrlEvent::kCtrlValCh);
    Block();
    ASSERT_EQ(1u, m_synthTap.OfType(MessageType::e_setGraphEngineSlewAmount).size());
    const SeenMessage m = m_synthTap.OfType(MessageType::e_setGraphEngineSlewAmount)[0];
    // The message names the graph alone, without a pattern, yet the new amount is then read back
    // for the slot in m_slot.
    EXPECT_EQ((std::array<int, 6>{{1, -1, -1, -1, -1, -1}}), m.indices);
    EXPECT_FLOAT_EQ(0.75f, m.values[0]);
    EXPECT_FLOAT_EQ(0.75f, m_kriel->GetGraphEngine(1)->GetSlew(static_cast<unsigned>(m_slot)));
    SelectGraph(2);
    Event(Sidebar().GetKnob(GraphSidebar::e_compression), VCtrl::CtrlEvent::kMouseLBD);
    EXPECT_STREQ("Compressed graph 2", Undo()->GetUndoDescription(0).Buffer());
}

TEST_F(GraphPage, TheThreeSkinsHoldEveryControlTheCodeLooksUp)
{
    struct Row
    {
        VCtrl::Ctrl* panel;
        const char* name;
        const char* className;
        int id;
        // Compared in all rows, so a null here means that the control must have no listener.
        VCtrl::ICtrlListener* listener;
        // Null means that the tool tip provider is not checked, not that there must be none.
        VCtrl::ICtrlToolTipProvider* toolTip;
    };
    GraphEditor& page = *m_page;
    VCtrl::ICtrlListener* sidebar = &Sidebar();
    VCtrl::ICtrlListener* tools = &Tools();
    const Row kRows[] = {
        {&page, "Graph", "EditorPatternEditorGraph", 0, nullptr, nullptr},
        {&page, "GraphSidebar", "GraphSidebar", 0, nullptr, nullptr},
        {&page, "GraphSelection", "CtrlButtonGroup", 0, &page, nullptr},
        {&page, "PatternSelectors", "PatternSelectors", 0, nullptr, nullptr},
        {&page, "PatternPanel", "EditorPatternEditorPanel", 0, nullptr, nullptr},
        {&page, "GlobalControls", "GraphGlobalPanel", 0, nullptr, nullptr},
        {&Sidebar(), "ScaleKnob", "TimedKnob", 0, sidebar, &VCtrl::ToolTipDepthProvider::ms_defaultProvider},
        {&Sidebar(), "CompKnob", "TimedKnob", 1, sidebar, &VCtrl::ToolTipDepthProvider::ms_defaultProvider},
        {&Sidebar(), "RandKnob", "TimedKnob", 2, sidebar, &VCtrl::ToolTipDepthProvider::ms_defaultProvider},
        {&Sidebar(), "SlewAmt", "CtrlKnob", 3, sidebar, &VCtrl::ToolTipLongPercentageProvider::ms_defaultProvider},
        {&Tools(), "x2", "CtrlButton", 0, tools, nullptr},
        {&Tools(), "Div2", "CtrlButton", 1, tools, nullptr},
        {&Tools(), "Clearbutton", "CtrlButton", 2, tools, nullptr},
        {&Tools(), "Reverse", "CtrlButton", 3, tools, nullptr},
        {&Tools(), "Invert", "CtrlButton", 4, tools, nullptr},
        {&Tools(), "InsertButton", "CtrlButton", 5, tools, &VCtrl::ToolTipNameProvider::ms_defaultProvider},
        {&Tools(), "StepLengthCombo", "CtrlComboBox", 6, tools, nullptr},
        {&Tools(), "NumSteps", "CtrlValueBox", 7, tools, &VCtrl::ToolTipNameProvider::ms_defaultProvider},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The code finds its controls by these names, so renaming one in a skin breaks the lookup
        // although the control is still drawn.
        VCtrl::Ctrl* control = row.panel->GetChildWithName(row.name, true);
        ASSERT_NE(nullptr, control);
        EXPECT_STREQ(row.className, control->Class()->Name());
        EXPECT_EQ(row.id, control->GetID());
        EXPECT_EQ(row.listener, control->GetListener());
        if (row.toolTip != nullptr) {
            EXPECT_EQ(row.toolTip, control->GetToolTipProvider());
        }
        // The drawn images of the skin's own styles were found.
        if (auto* button = dynamic_cast<VCtrl::CtrlButton*>(control)) {
            auto* style = dynamic_cast<VCtrl::CtrlButtonStyle*>(button->GetStyle());
            ASSERT_NE(nullptr, style);
            EXPECT_NE(nullptr, style->m_pImUp);
            EXPECT_NE(nullptr, style->m_pImDown);
        }
        if (auto* knob = dynamic_cast<VCtrl::CtrlKnob*>(control)) {
            auto* style = dynamic_cast<VCtrl::CtrlKnobStyle*>(knob->GetStyle());
            ASSERT_NE(nullptr, style);
            ASSERT_NE(nullptr, style->m_pImNormal);
            // The knob's strip is 31 frames of 32 pixels, one above the other, 992 in all. The
            // offsets expected further down rest on this: value 0 shows the last frame, at 30 * 32
            // = 960.
            EXPECT_EQ(32 * 31, style->m_pImNormal->Height());
        }
    }
    for (int i = 0; i < 8; ++i) {
        const std::string name = "Track" + std::to_string(i);
        VCtrl::Ctrl* row = page.GetChildWithName(name.c_str(), true);
        ASSERT_NE(nullptr, row) << name;
        EXPECT_STREQ("EditorPatternEditorTrack", row->Class()->Name()) << name;
        EXPECT_EQ(static_cast<VCtrl::Ctrl*>(page.GetTrack(i)), row) << name;
    }
    ASSERT_NE(nullptr, page.GetChildWithName("GraphBackground", true));

    // The knobs' strips follow their values: the bottom frame (pointer at
    // the lower left) at 0, the top one at 1.
    for (VCtrl::CtrlKnob* knob :
         {static_cast<VCtrl::CtrlKnob*>(Sidebar().GetKnob(GraphSidebar::e_scale)), Sidebar().GetSlewKnob()}) {
        EXPECT_EQ(30 * 32, drawtest::DrawnStripOffset(*knob, 0.0f)) << knob->GetName().Buffer();
        EXPECT_EQ(0, drawtest::DrawnStripOffset(*knob, 1.0f)) << knob->GetName().Buffer();
        knob->SetValueAndDontSend(0.5f);
    }

    // The styled tool buttons report their press: a real click on "Invert"
    // records one step and then inverts.
    SetGraph(0, Values(8, 0.25f));
    Block();
    VCtrl::CtrlButton* invert = Tools().GetButton(GraphGlobalPanel::e_invert);
    const int before = Undo()->GetNumUndoSteps();
    const SPoint inside(4, 4);
    // Unlike Event, this goes through the button's own mouse handling, so it also proves that the
    // button's style makes it report the press. The point is relative to the button.
    invert->OnMouseLButtonDown(inside, 0);
    invert->OnMouseLButtonUp(inside, 0);
    EXPECT_EQ(before + 1, Undo()->GetNumUndoSteps());
    EXPECT_STREQ("Changed graph resolution", Undo()->GetUndoDescription(0).Buffer());
    ExpectValues(Values(8, 0.75f), SentSteps(0), "invert clicked");
}

// Takes every Message the port's pool holds but `left`, as if the editor
// had posted a burst the synth has not yet handed back.
class PoolDrain
{
public:
    // Empties the pool first, relying on GetMessage to return null at its end, and then hands back
    // the requested number. If the pool held fewer than that, all of them go back.
    PoolDrain(MessagePort& port, size_t left) : m_port(port)
    {
        while (Message* message = port.GetMessage(Message::TheClass()))
            m_held.push_back(message);
        for (size_t i = 0; i < left && !m_held.empty(); ++i)
            GiveBack();
    }
    // Returns the rest, so the pool is whole again at the end of the scope, even when a failed
    // assertion leaves it early. The port must outlive this object.
    ~PoolDrain()
    {
        while (!m_held.empty())
            GiveBack();
    }
    size_t Held() const { return m_held.size(); }

private:
    // Needs a held message; both callers check for that. The message goes back to the port before
    // this class drops its own reference.
    void GiveBack()
    {
        Message* message = m_held.back();
        m_held.pop_back();
        m_port.DisposeOfMessage(message);
        message->Release();
    }
    MessagePort& m_port;
    std::vector<Message*> m_held;
};

TEST_F(GraphPage, EveryStepIsSentWhenTheMessagePoolRunsShort)
{
    SelectGraph(1);
    // 32 different values from 0 to 31 / 40 = 0.775, the longest graph there is, so the tools have
    // the largest number of steps to send.
    Values old(32);
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<float>(i) / 40.0f;
    auto knob = [&](GraphSidebar::EControl id) { return static_cast<VCtrl::CtrlKnob*>(Sidebar().GetKnob(id)); };
    // Returns the movement as a function instead of making it, because it must not run until the
    // pool has been drained.
    auto turn = [&](GraphSidebar::EControl id, float x) {
        return [this, knob, id, x] {
            knob(id)->SetValueAndDontSend(x);
            Event(knob(id), VCtrl::CtrlEvent::kCtrlValCh);
        };
    };
    auto press = [this](VCtrl::Ctrl* control) {
        return [this, control] { Event(control, VCtrl::CtrlEvent::kCtrlValCh); };
    };
    VCtrl::CtrlComboBox* combo = Tools().GetStepLengthCombo();
    const struct
    {
        const char* what;
        // A gesture's press comes here because it records the undo step and takes the copy; the
        // shortage is meant to hit the movement alone.
        std::function<void()> before; // with the pool full
        std::function<void()> action; // with the pool nearly empty
        MessageType::EMessageType type;
        size_t count;
        // With 5 messages left a rewrite of 32 steps runs out part of the way through. The actions
        // that need a single message are given none at all, and it must still arrive.
        size_t left; // messages left in the pool
    } kCases[] = {
        {"invert", nullptr, press(Tools().GetButton(GraphGlobalPanel::e_invert)), MessageType::e_setGraphState, 32, 5},
        {"reverse", nullptr, press(Tools().GetButton(GraphGlobalPanel::e_reverse)), MessageType::e_setGraphState,
         32, 5},
        {"double speed", nullptr, press(Tools().GetButton(GraphGlobalPanel::e_x2)), MessageType::e_setGraphState,
         32, 5},
        {"half speed", nullptr, press(Tools().GetButton(GraphGlobalPanel::e_div2)), MessageType::e_setGraphState,
         32, 5},
        {"sine", nullptr, [this] { Tools().DoInsertAutomation(GraphGlobalPanel::e_sine); },
         MessageType::e_setGraphState, 32, 5},
        {"scale", [&] { Event(knob(GraphSidebar::e_scale), VCtrl::CtrlEvent::kMouseLBD); },
         turn(GraphSidebar::e_scale, 0.75f), MessageType::e_setGraphState, 32, 5},
        {"compression", [&] { Event(knob(GraphSidebar::e_compression), VCtrl::CtrlEvent::kMouseLBD); },
         turn(GraphSidebar::e_compression, 0.75f), MessageType::e_setGraphState, 32, 5},
        {"randomisation", [&] { Event(knob(GraphSidebar::e_randomisation), VCtrl::CtrlEvent::kMouseLBD); },
         turn(GraphSidebar::e_randomisation, 0.75f), MessageType::e_setGraphState, 32, 5},
        {"clear", nullptr, press(Tools().GetButton(GraphGlobalPanel::e_clear)),
         MessageType::e_resetGraphEnginePatterns, 1, 0},
        {"step length", [combo] { combo->SetCurrentSelection(combo->GetIndexOfItemWithTitle("1/8")); },
         press(combo), MessageType::e_setGraphStepLength, 1, 0},
    };
    MessagePort& port = *m_kriel->GetMessagePort();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SetGraph(1, old);
        Block();
        if (c.before)
            c.before();
        // Cleared after the press, so that nothing it sent is counted with the action.
        m_synthTap.Clear();
        {
            // The scope keeps the pool short through both the action and the block that delivers
            // it. The messages are back before the counts are checked and the next case starts.
            PoolDrain drain(port, c.left);
            // Makes sure that the shortage is real: the pool was large and nearly all of it is
            // held here.
            ASSERT_GT(drain.Held(), 1000u);
            c.action();
            Block();
        }
        EXPECT_EQ(c.count, m_synthTap.CountOf(c.type));
        if (c.type == MessageType::e_setGraphState) {
            EXPECT_EQ(c.count, static_cast<size_t>(Graph(1).GetNumberOfSteps()));
        }
    }
}

TEST_F(GraphPage, TheInsertedShapesAreHeardInTheDrumsLevel)
{
    constexpr int kSteps = 16;
    // Fixed seeds keep the hits comparable from one pass to the next, which the comparisons with
    // the flat pass depend on.
    FixSeeds(m_kriel);
    // Engine 0 hits on every step of a 16-step pattern; its output level
    // follows Graph 1 (graph engine 0) downwards, by the whole range.
    MessagePort* port = m_kriel->GetMessagePort();
    port->PostMessageToSynth(MessageType::e_clearTrack, 0, -1, -1, m_slot, 0, -1);
    port->PostMessageToSynth(MessageType::e_setPatternStepCount, 0, -1, -1, m_slot, 0, -1, SValue(kSteps));
    for (int step = 0; step < kSteps; ++step)
        port->PostMessageToSynth(MessageType::e_setStepOn, 0, -1, -1, m_slot, 0, step, SValue(1.0f), SValue(1.0f));
    // The depth of -1.0 turns the graph upside down for the ear: a graph value of 0 leaves the
    // level as it is, and 1 takes it all the way down.
    m_kriel->SendMessageToSynth(MessageType::e_setEngineParameter, 0, -1, -1, -1, -1, -1,
                                SValue(static_cast<int>(Engine::e_outputLevel)),
                                SValue(static_cast<int>(ModulationSources::e_graph1)), SValue(-1.0f));
    SetGraph(0, Values(kSteps, 0.0f));
    Block();
    SelectGraph(0);
    SetHostPlaying(true);

    // The peak of each step's hit over one pass of the pattern.
    auto play = [this]() {
        // Renders exactly one pass, 16 * 6,000 = 96,000 frames. Playing whole passes and nothing
        // else keeps step 0 at the start of the output, so another block between two calls would
        // shift all the peaks. Each peak is taken from the first 4,500 frames of its step.
        Block(kStepFrames * kSteps);
        const std::vector<float>& out = Host().Output(0);
        std::vector<float> peaks;
        for (int step = 0; step < kSteps; ++step) {
            float peak = 0.0f;
            for (int i = step * kStepFrames; i < step * kStepFrames + kStepFrames * 3 / 4; ++i)
                peak = std::max(peak, std::fabs(out[static_cast<size_t>(i)]));
            peaks.push_back(peak);
        }
        return peaks;
    };
    // The graph's next step is read a block ahead: a shape inserted at the
    // end of a pass is heard from the pass after next.
    auto insert = [this, &play](GraphGlobalPanel::EInsertablePatterns shape) {
        Tools().DoInsertAutomation(shape);
        // The result of this pass is thrown away, because its first step may still follow the old
        // graph.
        play();
    };
    auto text = [](const std::vector<float>& v) {
        std::string s;
        for (float x : v)
            s += std::to_string(x) + " ";
        return s;
    };

    const std::vector<float> flat = play();
    // The weakest of the unmodulated hits is the measure for the tolerances below. It must be
    // clearly above silence, or the ratios would compare nothing with nothing.
    const float full = *std::min_element(flat.begin(), flat.end());
    ASSERT_GT(full, 0.01f) << text(flat);

    insert(GraphGlobalPanel::e_evenToMax);
    const std::vector<float> evenMax = play();
    insert(GraphGlobalPanel::e_evenToMin);
    const std::vector<float> evenMin = play();
    // The steps are taken in pairs. "Even -> max" puts 1.0 on steps 0, 2, 4 and so on, so these
    // must fall below a quarter of their neighbours, while the odd steps, at 0, stay within a
    // tenth of the flat level. "Even -> min" is the mirror image.
    for (int step = 0; step + 1 < kSteps; step += 2) {
        EXPECT_LT(evenMax[step], 0.25f * evenMax[step + 1]) << step << ": " << text(evenMax);
        EXPECT_GT(evenMin[step], 4.0f * evenMin[step + 1]) << step << ": " << text(evenMin);
        EXPECT_NEAR(flat[step + 1], evenMax[step + 1], 0.1f * full) << step;
        EXPECT_NEAR(flat[step], evenMin[step], 0.1f * full) << step;
    }

    // A rising ramp turns the hits down step by step; reversed, up.
    insert(GraphGlobalPanel::e_rampUp);
    const std::vector<float> ramp = play();
    Event(Tools().GetButton(GraphGlobalPanel::e_reverse), VCtrl::CtrlEvent::kCtrlValCh);
    // The reversal needs the same discarded pass as an inserted shape.
    play();
    const std::vector<float> reversed = play();
    EXPECT_GT(ramp.front(), 2.0f * ramp.back()) << text(ramp);
    EXPECT_GT(reversed.back(), 2.0f * reversed.front()) << text(reversed);
    // Step k of the reversed pass must match step 15 - k of the ramp. The result is not the same
    // as the "Ramp down" shape: the reversed ramp starts at 1.0 and ends at 0.0625, while that
    // shape runs from 0.9375 to 0.
    for (int step = 0; step < kSteps; ++step)
        EXPECT_NEAR(ramp[kSteps - 1 - step], reversed[step], 0.1f * full) << step << ": " << text(ramp) << "/ "
                                                                            << text(reversed);
}

} // namespace

} // namespace GraphPageTests_
