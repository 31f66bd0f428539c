// The graph lane on the real instrument: the curves it draws on the
// recording context, the e_setGraphState streams its mouse sends, its undo
// steps, tool tip, playing step and cursor.

#include "PatternRowFixture.h"
#include "DrawingRecord.h"
#include "RecordingGraphicsContext.h"
#include "ScriptedMouseBackEnd.h"

#include "editor/Cursors.h"
#include "effects/IUndoManager.h"
#include "model/Engine.h"
#include "model/EngineState.h"
#include "model/GraphEngine.h"
#include "model/StepPattern.h"
#include "model/Track.h"
#include "pattern_editor/EditorPatternEditorGraph.h"

#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace GraphLaneTests_ {

using brontel::test::PatternRowFixture;
using brontel::test::SeenMessage;
using drawtest::RecordingGraphicsContext;

namespace {

constexpr int kLaneHeight = 100;
constexpr int kLaneIndex = 1;
constexpr int kLaneAlt = 4;

using Polygon = std::vector<std::pair<float, float>>;

// The points of a recorded polygon call.
Polygon PointsOf(const std::string& call)
{
    Polygon points;
    size_t at = call.find('[');
    while (at != std::string::npos) {
        at = call.find('(', at);
        if (at == std::string::npos || at > call.find(']'))
            break;
        float x = 0.0f;
        float y = 0.0f;
        if (std::sscanf(call.c_str() + at, "(%f, %f)", &x, &y) != 2)
            break;
        points.emplace_back(x, y);
        ++at;
    }
    return points;
}

class GraphLane : public PatternRowFixture
{
protected:
    void SetUp() override
    {
        PatternRowFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_laneAreas = VObjectRef<VArray1<SRect>>(new VArray1<SRect>(), true);
        EditorPatternEditor::GetStepAreas(*m_laneAreas, kRowWidth, kLaneHeight, EditorPatternEditor::kNumberOfStepAreas);
        m_lane = VObjectRef<EditorPatternEditorGraph>(new EditorPatternEditorGraph(kLaneIndex), true);
        m_lane->SetRect(0, 0, kRowWidth, kLaneHeight);
        m_lane->SetDelegate(m_kriel);
        m_lane->SetStepAreas(m_laneAreas.Get());
        m_graph = m_kriel->GetGraphEngine(kLaneIndex);
        ASSERT_NE(nullptr, m_graph);
        for (int step = 0; step < 32; ++step)
            PostGraph(step, 0.0f);
        Block();
        m_synthTap.Clear();
    }
    void TearDown() override
    {
        VCtrl::Ctrl::SetModalCtrl(nullptr);
        if (m_lane.Get() != nullptr)
            m_lane->SetDelegate(nullptr);
        m_lane = VObjectRef<EditorPatternEditorGraph>();
        PatternRowFixture::TearDown();
    }

    void PostGraph(int step, float value)
    {
        m_kriel->GetMessagePort()->PostMessageToSynth(MessageType::e_setGraphState, kLaneIndex, -1, -1, m_slot, 0,
                                                      step, SValue(value));
    }
    float GraphValue(int step)
    {
        const StepPattern* pattern = m_kriel->GetPatternOfGraphEngine(m_slot, kLaneIndex);
        return pattern->GetTrack(0)->GetStep(step)->GetGraphStatus(Step::e_velocity);
    }
    std::vector<std::string> Paint()
    {
        RecordingGraphicsContext context;
        context.SetUpdateRect(SRect(0, 0, kRowWidth, kLaneHeight));
        m_lane->Draw(context);
        return context.Calls();
    }
    // The filled polygon of each step, by the x of its first point.
    static std::vector<Polygon> Fills(const std::vector<std::string>& calls)
    {
        std::vector<Polygon> fills;
        for (const std::string& call : calls)
            if (call.rfind("DrawAAPolyLineFloatSolid(", 0) == 0)
                fills.push_back(PointsOf(call));
        return fills;
    }
    // The e_setGraphState stream since the last clear, as (step, value).
    std::vector<std::pair<int, float>> Stream()
    {
        Block();
        std::vector<std::pair<int, float>> stream;
        for (const SeenMessage& m : m_synthTap.Seen()) {
            if (m.type != MessageType::e_setGraphState)
                continue;
            EXPECT_EQ((std::array<int, 5>{{kLaneIndex, -1, -1, m_slot, 0}}),
                      (std::array<int, 5>{{m.indices[0], m.indices[1], m.indices[2], m.indices[3], m.indices[4]}}));
            stream.emplace_back(m.indices[5], m.values[0]);
        }
        m_synthTap.Clear();
        return stream;
    }
    static void ExpectStream(const std::vector<std::pair<int, float>>& expected,
                             const std::vector<std::pair<int, float>>& seen, const char* what)
    {
        ASSERT_EQ(expected.size(), seen.size()) << what;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(expected[i].first, seen[i].first) << what << " #" << i;
            EXPECT_NEAR(expected[i].second, seen[i].second, 1e-5f) << what << " #" << i;
        }
    }
    static SPoint At(int step, float value)
    {
        return SPoint(EditorPatternEditor::kStepPitch * step + 15,
                      static_cast<int>(std::lround((1.0f - value) * kLaneHeight)));
    }
    int UndoSteps() { return m_kriel->GetUndoManager()->GetNumUndoSteps(); }
    std::string LastUndo() { return m_kriel->GetUndoManager()->GetUndoDescription(0).Buffer(); }

    VObjectRef<VArray1<SRect>> m_laneAreas;
    VObjectRef<EditorPatternEditorGraph> m_lane;
    GraphEngine* m_graph = nullptr;
};

TEST_F(GraphLane, EachStepIsACurveTowardTheNextStepShapedByTheSlew)
{
    PostGraph(0, 0.0f);
    PostGraph(1, 1.0f);
    PostGraph(2, 0.5f);
    PostGraph(31, 0.8f);
    Block();

    // Slew 0: flat bars at each step's own value, in the step's area less
    // 2 pixels left, 3 right, 3 above and 1 below.
    m_graph->SetSlewAmount(static_cast<unsigned>(m_slot), 0.0f);
    std::vector<Polygon> fills = Fills(Paint());
    ASSERT_EQ(32u, fills.size());
    const Polygon& flat = fills[2];
    ASSERT_EQ(26u + 3u, flat.size());
    EXPECT_FLOAT_EQ(63.0f, flat.front().first);
    EXPECT_FLOAT_EQ(99.0f, flat.front().second);
    for (size_t i = 1; i + 2 < flat.size(); ++i)
        EXPECT_FLOAT_EQ(99.0f - 96.0f * 0.5f, flat[i].second) << i;
    EXPECT_EQ(flat.front(), flat.back());

    // Slew 1 from 0 to 1: the curve rises as t to the fifth power.
    m_graph->SetSlewAmount(static_cast<unsigned>(m_slot), 1.0f);
    const std::vector<std::string> calls = Paint();
    fills = Fills(calls);
    ASSERT_EQ(32u, fills.size());
    const Polygon& rising = fills[0];
    ASSERT_EQ(29u, rising.size());
    for (int i = 1; i < 26; ++i) {
        const float t = static_cast<float>(i) / 26.0f;
        EXPECT_NEAR(2.0f + static_cast<float>(i), rising[static_cast<size_t>(i) + 1].first, 1e-4f);
        EXPECT_NEAR(99.0f - 96.0f * std::pow(t, 5.0f), rising[static_cast<size_t>(i) + 1].second, 1e-3f) << i;
    }
    EXPECT_GT(99.0f - rising[26].second, 0.8f * 96.0f);
    // The last step falls toward step 0's value, early in the step.
    const Polygon& last = fills[31];
    for (int i = 1; i < 26; ++i) {
        const float t = 1.0f - static_cast<float>(i) / 26.0f;
        EXPECT_NEAR(99.0f - 96.0f * 0.8f * std::pow(t, 5.0f), last[static_cast<size_t>(i) + 1].second, 1e-3f) << i;
    }
    // Filled in the graph colour, outlined in the border colour.
    const std::string border = drawtest::Hex(Styles::GetNamedColour(VString("GraphBorderColour")));
    const std::string fill = drawtest::Hex(Styles::GetNamedColour(VString("GraphColour")));
    size_t outlines = 0;
    for (const std::string& call : calls) {
        if (call.rfind("DrawAAPolyLineFloatSolid(", 0) == 0) {
            EXPECT_NE(std::string::npos, call.find("], " + fill)) << call;
        }
        if (call.rfind("DrawAAPolyLineFloat(", 0) == 0 && call.find("], " + border + ", 0, 1)") != std::string::npos)
            ++outlines;
    }
    EXPECT_EQ(32u, outlines);
}

TEST_F(GraphLane, ThePlayingStepTheShadingAndTheLine)
{
    m_lane->SetPlayingStep(4);
    std::vector<std::string> calls = Paint();
    const std::string bar = drawtest::Hex(Styles::GetNamedColour(VString("PatternPlaybackPositionColour")));
    EXPECT_EQ(1u, std::count(calls.begin(), calls.end(), "DrawRectSolid(121, 1, 29, 99, " + bar + ")"));
    const std::vector<Polygon> fills = Fills(calls);
    ASSERT_EQ(32u, fills.size());
    EXPECT_EQ(std::make_pair(124.0f, 97.0f), fills[4].front());
    EXPECT_EQ(24u + 3u, fills[4].size());
    m_lane->SetPlayingStep(-1);

    // A 16-step pattern: areas 16 to 31 under the shade.
    m_kriel->GetGraphEngine(kLaneIndex)->GetPattern(static_cast<unsigned>(m_slot))->SetNumberOfSteps(16, true);
    calls = Paint();
    EXPECT_EQ(1u, std::count(calls.begin(), calls.end(),
                             "DrawRectSolid(480, 0, 481, 100, " +
                                 drawtest::Hex(EditorPatternEditorTrack::PastLengthShade()) + ")"));

    // The Alt line, from the press to the mouse, in black.
    m_lane->OnMouseLButtonDown(At(2, 0.2f), kLaneAlt);
    m_lane->OnMouseMove(At(6, 0.6f), kLaneAlt);
    calls = Paint();
    const std::vector<std::string> expected = {"SaveState()", "SetClipRect(0, 0, 981, 100)",
                                               "DrawLine(75, 80, 195, 40, #000000ff, 0, 1)", "RestoreState()"};
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(expected, std::vector<std::string>(calls.end() - 4, calls.end()));
    m_lane->OnMouseLButtonUp(At(6, 0.6f), 0);
    EXPECT_TRUE(Paint().back().rfind("DrawRectSolid", 0) == 0);
}

TEST_F(GraphLane, TheMouseSendsGraphValueStreams)
{
    mousetest::ScopedScriptedBackEnd pointer;
    const int undoBefore = UndoSteps();
    // Freehand: past the top 1, past the bottom 0; a jump fills the gap.
    EXPECT_TRUE(m_lane->OnMouseLButtonDown(At(1, 0.5f), 0));
    EXPECT_EQ(undoBefore + 1, UndoSteps());
    EXPECT_EQ("Changed graph 2", LastUndo());
    m_lane->OnMouseMove(SPoint(45, -30), 0);
    m_lane->OnMouseMove(SPoint(45, 150), 0);
    m_lane->OnMouseMove(At(6, 0.75f), 0);
    m_lane->OnMouseLButtonUp(At(6, 0.75f), 0);
    ExpectStream({{1, 0.5f}, {1, 1.0f}, {1, 0.0f}, {1, 0.75f}, {2, 0.75f}, {3, 0.75f}, {4, 0.75f}, {5, 0.75f},
                  {6, 0.75f}},
                 Stream(), "freehand");
    EXPECT_FLOAT_EQ(0.75f, GraphValue(4));

    // Alt: a straight line from the press.
    m_lane->OnMouseLButtonDown(At(2, 0.2f), kLaneAlt);
    ExpectStream({{2, 0.2f}}, Stream(), "line press");
    m_lane->OnMouseMove(At(6, 0.6f), kLaneAlt);
    ExpectStream({{2, 0.2f}, {3, 0.3f}, {4, 0.4f}, {5, 0.5f}, {6, 0.6f}}, Stream(), "line");
    m_lane->OnMouseLButtonUp(At(6, 0.6f), 0);

    // The right button erases every step it passes, a fast move included.
    EXPECT_TRUE(m_lane->OnMouseRButtonDown(At(4, 0.9f), 0));
    m_lane->OnMouseMove(At(9, 0.9f), 0);
    EXPECT_TRUE(m_lane->OnMouseRButtonUp(At(9, 0.9f), 0));
    ExpectStream({{4, 0.0f}, {4, 0.0f}, {5, 0.0f}, {6, 0.0f}, {7, 0.0f}, {8, 0.0f}, {9, 0.0f}}, Stream(), "erase");

    // Double clicks are not the lane's; the cursor is always the pen.
    EXPECT_FALSE(m_lane->OnMouseLButtonDblClick(At(3, 0.5f), 0));
    pointer.BackEnd().TakeCalls();
    m_lane->OnMouseMove(At(3, 0.5f), 1);
    m_lane->OnMouseEntered(At(3, 0.5f), 8);
    const std::string pen =
        "image " + std::to_string(Cursors::GetCursor(Cursors::Pen)->GetPlatformCursor()->serial) + " ";
    int pens = 0;
    for (const std::string& call : pointer.BackEnd().TakeCalls()) {
        if (call.rfind("image", 0) == 0 || call.rfind("theme", 0) == 0) {
            EXPECT_EQ(0u, call.find(pen)) << call;
            ++pens;
        }
    }
    EXPECT_EQ(2, pens);
}

TEST_F(GraphLane, PatternPowerLocksAndUndo)
{
    // With the current drum engine's pattern power off only the right
    // button edits.
    EngineState& state = m_kriel->GetEngineUI(m_kriel->GetCurrentEngineIndex())->GetEngineState();
    state.SetPatternPower(false);
    const int undoBefore = UndoSteps();
    EXPECT_TRUE(m_lane->OnMouseLButtonDown(At(3, 0.5f), 0));
    m_lane->OnMouseMove(At(5, 0.5f), 0);
    m_lane->OnMouseLButtonUp(At(5, 0.5f), 0);
    EXPECT_TRUE(Stream().empty());
    EXPECT_EQ(undoBefore, UndoSteps());
    m_lane->OnMouseRButtonDown(At(3, 0.5f), 0);
    m_lane->OnMouseRButtonUp(At(3, 0.5f), 0);
    ExpectStream({{3, 0.0f}}, Stream(), "erase without pattern power");
    state.SetPatternPower(true);

    // The lane's own graph pattern decides the lock, not the drum engine of
    // the same number.
    Post(MessageType::e_lockTrack, kLaneIndex, -1);
    Block();
    m_lane->OnMouseLButtonDown(At(3, 0.5f), 0);
    m_lane->OnMouseLButtonUp(At(3, 0.5f), 0);
    ExpectStream({{3, 0.5f}}, Stream(), "drum engine locked");
    StepPattern* graphPattern = m_graph->GetPattern(static_cast<unsigned>(m_slot));
    graphPattern->Lock();
    const int lockedUndo = UndoSteps();
    m_lane->OnMouseLButtonDown(At(3, 0.9f), 0);
    m_lane->OnMouseLButtonUp(At(3, 0.9f), 0);
    m_lane->OnMouseRButtonDown(At(3, 0.9f), 0);
    m_lane->OnMouseRButtonUp(At(3, 0.9f), 0);
    EXPECT_TRUE(Stream().empty());
    // Each press still records its step.
    EXPECT_EQ(lockedUndo + 2, UndoSteps());
    graphPattern->InvertLockState();

    // Undoing an erase brings the values back.
    for (int step : {6, 7, 8})
        PostGraph(step, 0.25f * static_cast<float>(step - 5));
    Block();
    m_lane->OnMouseRButtonDown(At(6, 0.5f), 0);
    m_lane->OnMouseMove(At(8, 0.5f), 0);
    m_lane->OnMouseRButtonUp(At(8, 0.5f), 0);
    Block();
    EXPECT_EQ("Changed patterns' graphs", LastUndo());
    for (int step : {6, 7, 8})
        EXPECT_FLOAT_EQ(0.0f, GraphValue(step)) << step;
    m_kriel->GetUndoManager()->DoUndo();
    Block();
    Block();
    for (int step : {6, 7, 8})
        EXPECT_FLOAT_EQ(0.25f * static_cast<float>(step - 5), GraphValue(step)) << step;
}

TEST_F(GraphLane, ToolTipAndPlayingStep)
{
    PostGraph(2, 0.5f);
    PostGraph(5, 0.07f);
    Block();
    VString text;
    SRect placement;
    VCtrl::CToolTipProviderRequest request(m_lane.Get(), SPoint(0, 0), 0, 0);
    const struct
    {
        int x;
        const char* text;
    } kTips[] = {{At(2, 0.0f).m_x, "Step 3: 050%"}, {At(5, 0.0f).m_x, "Step 6: 007%"}, {2000, ""}};
    for (const auto& tip : kTips) {
        m_lane->OnMouseMove(SPoint(tip.x, 50), 0);
        text = VString("x");
        placement = SRect();
        m_lane->GetToolTipText(request, text, placement);
        EXPECT_STREQ(tip.text, text.Buffer()) << tip.x;
        // Centred under the lane, the tip moves across to the hovered step.
        if (*tip.text != '\0')
            EXPECT_NEAR(tip.x, m_lane->Width() / 2 + placement.m_origin.m_x, 12) << tip.x;
    }
    EXPECT_EQ(static_cast<VCtrl::ICtrlToolTipProvider*>(m_lane.Get()), m_lane->GetToolTipProvider());

    // Running: the graph engine's step; stopped: none.
    SetHostPlaying(true);
    const int stepFrames = static_cast<int>(kRate * 60.0 / 120.0 / 4.0);
    Block(stepFrames * 3 + stepFrames / 2);
    m_lane->ATC_Tick();
    EXPECT_EQ(m_graph->GetEngineState().GetCurrentStep(), m_lane->GetPlayingStep());
    EXPECT_GE(m_lane->GetPlayingStep(), 2);
    SetHostPlaying(false);
    Block();
    m_lane->ATC_Tick();
    EXPECT_EQ(-1, m_lane->GetPlayingStep());
}

// The tip reads the step under the pointer as the lane asks for it after each
// move of a drag: the value just drawn, though the synth takes it only at
// its next block, and still after the release until the pattern holds it.
TEST_F(GraphLane, TheToolTipFollowsADragBeforeTheSynthTakesTheValue)
{
    PostGraph(3, 0.5f);
    Block();
    VCtrl::CToolTipProviderRequest request(m_lane.Get(), SPoint(0, 0), 0, 0);
    auto tip = [&] {
        VString text;
        SRect placement;
        m_lane->GetToolTipText(request, text, placement);
        return std::string(text.Buffer());
    };
    struct Move
    {
        const char* what;
        float value;
        bool block;
        const char* text;
    };
    const Move moves[] = {
        {"pressed", 0.25f, false, "Step 4: 025%"},
        {"dragged up", 0.75f, false, "Step 4: 075%"},
        {"after a block", 0.75f, true, "Step 4: 075%"},
        {"dragged to the top", 1.0f, false, "Step 4: 100%"},
    };
    for (const Move& move : moves) {
        if (move.block)
            Block();
        else if (move.value == moves[0].value)
            m_lane->OnMouseLButtonDown(At(3, move.value), 0);
        else
            m_lane->OnMouseMove(At(3, move.value), 0);
        EXPECT_EQ(move.text, tip()) << move.what;
    }
    // Released and hovered again before the synth's block, then after it.
    m_lane->OnMouseLButtonUp(At(3, 1.0f), 0);
    m_lane->ATC_Tick();
    m_lane->OnMouseMove(At(3, 0.5f), 0);
    EXPECT_EQ("Step 4: 100%", tip());
    Block();
    m_lane->ATC_Tick();
    EXPECT_EQ("Step 4: 100%", tip());
    // Changed elsewhere later: the tip reads the pattern again.
    PostGraph(3, 0.6f);
    Block();
    EXPECT_EQ("Step 4: 060%", tip());
}

} // namespace

} // namespace GraphLaneTests_
