// The step grid on the real instrument: the shading of each mode, the
// playback marks and the row highlight on the recording context, the
// repaints of position reports, the shading-mode names and option, and the
// exact message streams of its rubber-band gestures.

#include "DrawingRecord.h"
#include "PatternRowFixture.h"
#include "RecordingGraphicsContext.h"

#include "editor/Options.h"
#include "model/StepPattern.h"
#include "pattern_editor/EditorPatternEditorPanel.h"

#include "VCtrl/ICtrlRoot.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

namespace PatternGridTests_ {

using brontel::test::InvalidationRecorder;
using brontel::test::PatternRowFixture;
using brontel::test::RectText;
using brontel::test::SeenMessage;
using drawtest::RecordingGraphicsContext;

namespace {

// A root that only answers the modifiers held.
class ModifierRoot : public VCtrl::ICtrlRoot
{
public:
    VCtrl::Ctrl* GetCtrl() override { return nullptr; }
    bool StartDragFromSourceWithObject(VCtrl::ICtrlDragSource*, VObject*) override { return false; }
    VCtrl::CDragMapper* GetDragMapper() override { return nullptr; }
    int32_t GetModifiers() override { return modifiers; }
    VCtrl::Ctrl* DrillDownToChildAtPoint(const SPoint&, bool) override { return nullptr; }
    void SetBackgroundImage(VImage*) override {}
    VImage* GetBackgroundImage() override { return nullptr; }
    SPoint GetRootOffsetInWindow() override { return SPoint(0, 0); }
    SPoint GetMouseDownPoint(VCtrl::Ctrl*) override { return SPoint(0, 0); }
    void SetToolTipText(const VString*, VCtrl::Ctrl*, VCtrl::ICtrlToolTipProvider::EToolTipPosition) override {}
    void UpdateFocusCtrlToolTip() override {}
    void EnabledKeyboardSupport(bool) override {}
    void RegisterForAnimation(VCtrl::Ctrl*) override {}
    void UnRegisterForAnimation(VCtrl::Ctrl*) override {}
    // GetModifiers hands this out as it stands at the moment of the call, so a test changes what
    // is held by writing here before it sends the mouse events. 0 stands for nothing held.
    int32_t modifiers = 0;
};

// Stands in as the grid's parent. The inherited recorder keeps the rectangles the grid
// invalidates, which the repaint test reads from rects, and RootCtrlInterface leads the grid to
// the root whose modifiers a test sets.
class GridParent : public InvalidationRecorder
{
public:
    VCtrl::ICtrlRoot* RootCtrlInterface() override { return &root; }
    ModifierRoot root;
};

class PatternGrid : public PatternRowFixture
{
protected:
    // Eight engine rows of 20 pixels. Engine 0 is at the bottom, so the row of engine e starts at
    // 160 - 20 * (e + 1): engine 2 at y 100, engine 7 at y 0.
    static constexpr int kGridHeight = 160;

    void SetUp() override
    {
        PatternRowFixture::SetUp();
        // The shading mode is static and shared by all grids, so the value found here is put back
        // in TearDown. Without that, the last mode a test sets would carry over into the tests
        // that run after it.
        m_savedMode = EditorPatternEditorPanel::GetShadingMode();
        m_parent = VObjectRef<GridParent>(new GridParent(), true);
        m_parent->SetRect(0, 0, kRowWidth, kGridHeight);
        m_grid = VObjectRef<EditorPatternEditorPanel>(new EditorPatternEditorPanel(), true);
        m_grid->Init(1, SRect(0, 0, kRowWidth, kGridHeight), m_parent.Get(), nullptr);
        m_grid->SetDelegate(m_kriel);
        m_grid->SetStepAreas(m_areas.Get());
    }
    void TearDown() override
    {
        EditorPatternEditorPanel::SetShadingMode(m_savedMode);
        // The grid is taken off its parent before either reference is dropped, and the base class
        // comes last because the grid was given its instrument and step areas.
        if (m_grid.Get() != nullptr)
            m_grid->SetParent(nullptr);
        m_grid = VObjectRef<EditorPatternEditorPanel>();
        m_parent = VObjectRef<GridParent>();
        PatternRowFixture::TearDown();
    }
    std::vector<std::string> Paint()
    {
        // A new context for each paint, so the returned list holds the calls of this one Draw in
        // the order they were made. The tests about layering rely on that order.
        RecordingGraphicsContext context;
        context.SetUpdateRect(SRect(0, 0, kRowWidth, kGridHeight));
        m_grid->Draw(context);
        return context.Calls();
    }
    std::vector<std::string> Shading()
    {
        std::vector<std::string> out;
        for (const std::string& call : Paint())
            if (call.rfind("DrawImage(image:121x160, ", 0) == 0)
                out.push_back(call);
        // Just the calls that draw the 121x160 shading image remain, left to right as they were
        // painted. An empty result means that the mode shades nothing.
        return out;
    }
    static std::string ShadedBlock(int x, int w)
    {
        // The source rectangle starts at 0, 0 and has the size of the target, so a block is a cut
        // of the image and not a stretched copy. ShadedBlock(241, 120) gives
        // "DrawImage(image:121x160, 241, 0, 120, 160, 0, 0, 120, 160)".
        const std::string W = std::to_string(w);
        return "DrawImage(image:121x160, " + std::to_string(x) + ", 0, " + W + ", 160, 0, 0, " + W + ", 160)";
    }
    // The selection messages the synth handled, as "engine step on/off", and
    // the clearings as "clear engine pattern".
    std::vector<std::string> Stream() const
    {
        // In a message's indices, 0 is the engine, 3 the pattern, 4 the track and 5 the step.
        // Messages of other types are skipped, so the step edits a test makes first don't show up
        // in the stream.
        std::vector<std::string> out;
        for (const SeenMessage& m : m_synthTap.Seen()) {
            if (m.type == MessageType::e_setStepSelectionState)
                out.push_back(std::to_string(m.indices[0]) + " " + std::to_string(m.indices[5]) +
                              (m.bools[0] ? " on" : " off"));
            else if (m.type == MessageType::e_clearPatternSelections)
                out.push_back("clear " + std::to_string(m.indices[0]) + " " + std::to_string(m.indices[3]) + " " +
                              std::to_string(m.indices[4]) + " " + std::to_string(m.indices[5]));
        }
        return out;
    }

    EditorPatternEditorPanel::EPatternEditorShadingMode m_savedMode = EditorPatternEditorPanel::e_fixed;
    VObjectRef<GridParent> m_parent;
    VObjectRef<EditorPatternEditorPanel> m_grid;
};

TEST_F(PatternGrid, EachShadingModePaintsItsBlocks)
{
    using Panel = EditorPatternEditorPanel;
    // One step shaded, one left plain. Step areas lie 30 pixels apart and are 31 wide, sharing a
    // border pixel. The first block takes its left border too (0, width 31); later ones start one
    // pixel in, as step 2 does at 61 with width 30.
    std::vector<std::string> quarter;
    quarter.push_back(ShadedBlock(0, 31));
    for (int step = 2; step < 32; step += 2)
        quarter.push_back(ShadedBlock(30 * step + 1, 30));
    // Block widths follow from the steps per block. Fixed shades four steps at either resolution:
    // 4 * 30 + 1 = 121, then 120 from step 8 at 241. Adaptive at 16T shades six (181, then 180),
    // at 8T three (91, then 90). There the last block begins at step 30, x 901, where two steps
    // are left, hence 60.
    const struct
    {
        Panel::EPatternEditorShadingMode mode;
        int resolution;
        std::vector<std::string> blocks;
    } kCases[] = {
        {Panel::e_fixed, StepPattern::e_resolution16, {ShadedBlock(0, 121), ShadedBlock(241, 120), ShadedBlock(481, 120), ShadedBlock(721, 120)}},
        {Panel::e_fixed, StepPattern::e_resolution8T, {ShadedBlock(0, 121), ShadedBlock(241, 120), ShadedBlock(481, 120), ShadedBlock(721, 120)}},
        {Panel::e_adaptive, StepPattern::e_resolution16T, {ShadedBlock(0, 181), ShadedBlock(361, 180), ShadedBlock(721, 180)}},
        {Panel::e_adaptive, StepPattern::e_resolution4, quarter},
        // The block holding the last area is shaded like the others.
        {Panel::e_adaptive, StepPattern::e_resolution8T,
         {ShadedBlock(0, 91), ShadedBlock(181, 90), ShadedBlock(361, 90), ShadedBlock(541, 90), ShadedBlock(721, 90), ShadedBlock(901, 60)}},
        {Panel::e_cyclic, StepPattern::e_resolution8, {ShadedBlock(0, 241), ShadedBlock(481, 240)}},
        {Panel::e_off, StepPattern::e_resolution16, {}},
        {Panel::e_adaptive, StepPattern::e_resolution2, {}},
        {Panel::e_adaptive, StepPattern::e_resolution1T, {}},
        {Panel::e_cyclic, StepPattern::e_resolution1, {}},
    };
    for (const auto& c : kCases) {
        Apply(MessageType::e_setPatternStepLength, 0, -1, SValue(c.resolution));
        Panel::SetShadingMode(c.mode);
        EXPECT_EQ(c.blocks, Shading()) << Panel::ConvertShadingModeToString(c.mode).Buffer() << " " << c.resolution;
    }
}

TEST_F(PatternGrid, MarksAndHighlightLieUnderTheGridImage)
{
    // Step 3 of engine 2 has its cell at x 3 * 30 = 90 and y 160 - 20 * 3 = 100, which is the
    // rectangle of the expected mark.
    m_grid->SetCurrentStep(3, 2);
    const std::vector<std::string> calls = Paint();
    const std::string mark =
        "DrawRectSolid(90, 100, 31, 20, " + drawtest::Hex(Styles::GetNamedColour(VString("PatternPlaybackPositionColour"))) + ")";
    const int e = m_kriel->GetCurrentEngineIndex();
    // The highlight is 961 pixels wide because 32 steps of 30 pixels are followed by the closing
    // border pixel.
    const std::string highlight =
        "DrawImageWithAlpha(image:961x20, 0, " + std::to_string(160 - 20 * (e + 1)) + ", 961, 20, 0, 0, 961, 20, 1)";
    // A call that was not made gets the index calls.size(), which is larger than that of any real
    // call. The three assertions below rule this out first; otherwise a missing highlight would
    // still count as painted after the mark.
    const auto at = [&calls](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    ASSERT_LT(at(mark), static_cast<long>(calls.size()));
    ASSERT_LT(at(highlight), static_cast<long>(calls.size()));
    ASSERT_LT(at("DrawImage(image:961x160, 0, 0)"), static_cast<long>(calls.size()));
    EXPECT_LT(at(ShadedBlock(0, 121)), at(mark));
    EXPECT_LT(at(mark), at(highlight));
    EXPECT_LT(at(highlight), at("DrawImage(image:961x160, 0, 0)"));

    // The highlight follows the current engine, engine 0 at the bottom.
    for (int engine : {3, 7, 0}) {
        // The expected y is 140 - 20 * engine: 80 for engine 3, 0 for engine 7 and 140 for engine
        // 0. Ending on 0 shows that the highlight also comes back down.
        Apply(MessageType::e_selectEngine, engine, -1);
        ASSERT_EQ(engine, m_kriel->GetCurrentEngineIndex());
        const std::vector<std::string> again = Paint();
        EXPECT_NE(again.end(), std::find(again.begin(), again.end(),
                                         "DrawImageWithAlpha(image:961x20, 0, " + std::to_string(140 - 20 * engine) +
                                             ", 961, 20, 0, 0, 961, 20, 1)"))
            << engine;
    }

    // The band is drawn last.
    m_grid->OnMouseLButtonDown(SPoint(35, 25), 0);
    m_grid->OnMouseMove(SPoint(100, 45), 0);
    // The rectangle is the band from the press to the current point: 100 - 35 = 65 wide and 45 -
    // 25 = 20 high.
    EXPECT_EQ("DrawRect(35, 25, 65, 20, #000000ff, 0, 1)", Paint().back());
    m_grid->OnMouseLButtonUp(SPoint(100, 45), 0);
}

TEST_F(PatternGrid, PositionReportsRepaintOnlyTheStepsThatChanged)
{
    // Puts engine 2 on a known step first, then forgets the repaints this caused, so that the next
    // report is measured alone.
    m_grid->SetCurrentStep(4, 2);
    m_parent->rects.clear();
    m_grid->SetCurrentStep(5, 2);
    // The cell left behind is repainted first, then the one entered: step 4 at x 120 and step 5 at
    // x 150, both in engine 2's row at y 100.
    ASSERT_EQ(2u, m_parent->rects.size());
    EXPECT_EQ("120 100 31 20", RectText(m_parent->rects[0]));
    EXPECT_EQ("150 100 31 20", RectText(m_parent->rects[1]));

    m_parent->rects.clear();
    // -1 means no step is playing. The old cell is repainted as before, followed by one rectangle
    // over the full height of the grid.
    m_grid->SetCurrentStep(-1, 2);
    ASSERT_EQ(2u, m_parent->rects.size());
    EXPECT_EQ("150 100 31 20", RectText(m_parent->rects[0]));
    EXPECT_EQ("0 0 981 160", RectText(m_parent->rects[1]));

    m_grid->SetCurrentStep(7, 0);
    m_parent->rects.clear();
    // Step 40 has no area among the 32. The number is stored as given, but there is no new cell to
    // repaint, so just the old one at 7 * 30 = 210 is invalidated. Engine 2 is at -1 by now, so
    // the paint below must contain no mark at all.
    m_grid->SetCurrentStep(40, 0);
    EXPECT_EQ(40, m_grid->GetCurrentStep(0));
    ASSERT_EQ(1u, m_parent->rects.size());
    EXPECT_EQ("210 140 31 20", RectText(m_parent->rects[0]));
    for (const std::string& call : Paint())
        EXPECT_EQ(std::string::npos, call.find("DrawRectSolid")) << call;
}

TEST_F(PatternGrid, ShadingModeNamesAndTheOption)
{
    using Panel = EditorPatternEditorPanel;
    // Names match exactly, including case and spaces: "cyclic" and "Cyclic " both fall back to 0,
    // as does empty text. The other direction falls back to "Fixed" for numbers outside 0 to 3.
    const struct
    {
        const char* text;
        int mode;
    } kTexts[] = {{"Fixed", 0}, {"Adaptive", 1}, {"Cyclic", 2}, {"Off", 3}, {"cyclic", 0}, {"Cyclic ", 0}, {"", 0}};
    for (const auto& t : kTexts)
        EXPECT_EQ(t.mode, Panel::ConvertStringToShadingMode(VString(t.text))) << "'" << t.text << "'";
    EXPECT_STREQ("Off", Panel::ConvertShadingModeToString(3).Buffer());
    EXPECT_STREQ("Fixed", Panel::ConvertShadingModeToString(9).Buffer());
    EXPECT_STREQ("Fixed", Panel::ConvertShadingModeToString(-1).Buffer());

    ASSERT_TRUE(Options::WriteString(VString(OptionKeys::kOptionKeyPatternEditorShadingMode), VString("Cyclic")));
    // InitializeClass takes the mode from the stored option, so the option has to be written
    // before this call.
    Panel::InitializeClass();
    EXPECT_EQ(Panel::e_cyclic, Panel::GetShadingMode());
    // Every grid shows a new mode at its next paint.
    Panel::SetShadingMode(Panel::e_off);
    EXPECT_TRUE(Shading().empty());
    Panel::SetShadingMode(Panel::e_fixed);
    EXPECT_EQ(4u, Shading().size());
}

TEST_F(PatternGrid, PointsFindTheirStepAndRow)
{
    // Neighbouring areas share a border pixel, and it belongs to the left one: x 30 is still step
    // 0 and 31 is step 1. The last pixels inside are x 960 and y 159; one further in either
    // direction and both results are -1.
    const struct
    {
        int x;
        int y;
        int step;
        int track;
    } kPoints[] = {{30, 5, 0, 7}, {45, 150, 1, 0}, {31, 5, 1, 7}, {0, 20, 0, 6}, {960, 159, 31, 0}, {961, 5, -1, -1},
                   {10, 160, -1, -1}};
    for (const auto& p : kPoints) {
        // 99 is neither a step nor a track, so a call that left its outputs unwritten would fail
        // the checks.
        int step = 99;
        int track = 99;
        m_grid->GetStepAndTrackForPoint(SPoint(p.x, p.y), step, track);
        EXPECT_EQ(p.step, step) << p.x << ", " << p.y;
        EXPECT_EQ(p.track, track) << p.x << ", " << p.y;
    }
    // A grid without step areas, parent or delegate has to answer -1 for both instead of failing.
    EditorPatternEditorPanel bare;
    int step = 99;
    int track = 99;
    bare.GetStepAndTrackForPoint(SPoint(5, 5), step, track);
    EXPECT_EQ(-1, step);
    EXPECT_EQ(-1, track);
    EXPECT_TRUE(m_grid->OnKeyDown('a', 0));
}

TEST_F(PatternGrid, ABandSelectsTheOnStepsItTouchesAndDeselectsTheRest)
{
    Apply(MessageType::e_setStepOn, 6, 1, SValue(1.0f));
    Apply(MessageType::e_setStepOn, 6, 2, SValue(1.0f));
    Apply(MessageType::e_setStepOn, 6, 5, SValue(1.0f));
    Apply(MessageType::e_setStepOn, 5, 3, SValue(1.0f));
    Apply(MessageType::e_setStepOn, 0, 2, SValue(1.0f));
    // The band from (35, 25) to (100, 45) touches steps 1 to 3 of rows 6 and 5. Of the steps that
    // are on, 6/1, 6/2 and 5/3 lie inside; 6/5 and 0/2 lie outside and are deselected. Steps that
    // are off get no message. The order is by engine, then step.
    const std::vector<std::string> pass = {"0 2 off", "5 3 on", "6 1 on", "6 2 on", "6 5 off"};

    for (int modifiers : {0, 8}) {
        m_parent->root.modifiers = modifiers;
        m_synthTap.Clear();
        EXPECT_TRUE(m_grid->OnMouseLButtonDown(SPoint(35, 25), 0));
        EXPECT_TRUE(m_grid->OnMouseMove(SPoint(100, 45), 0));
        EXPECT_TRUE(m_grid->OnMouseLButtonUp(SPoint(100, 45), 0));
        EXPECT_FALSE(m_grid->IsRubberBandActive());
        Block();
        // The press selects the step under it, then the move and the release each send a full
        // pass, even where nothing changes. That makes 1 + 2 * 5 = 11 messages with nothing held,
        // and 1 + 2 * 3 = 7 with modifiers 8, where the deselections are left out.
        std::vector<std::string> expected = {"6 1 on"};
        for (int i = 0; i < 2; ++i)
            for (const std::string& m : pass)
                if (modifiers == 0 || m.find(" on") != std::string::npos)
                    expected.push_back(m);
        EXPECT_EQ(expected, Stream()) << modifiers;
    }
}

TEST_F(PatternGrid, PressAndReleaseOnTheSameOffStepClearsTheSlotsSelections)
{
    Apply(MessageType::e_setStepOn, 3, 12, SValue(1.0f));
    m_synthTap.Clear();
    // x 305 is in step 10 and y 5 in row 7, where nothing is on, so the press itself sends no
    // selection message.
    m_grid->OnMouseLButtonDown(SPoint(305, 5), 0);
    m_grid->OnMouseMove(SPoint(500, 100), 0);
    m_grid->OnMouseMove(SPoint(305, 5), 0);
    m_grid->OnMouseLButtonUp(SPoint(305, 5), 0);
    Block();
    // The clearing names the engine and the pattern and leaves track and step at -1, so it
    // addresses the whole pattern and not one step.
    const std::string clear = "clear " + std::to_string(m_kriel->GetCurrentEngineIndex()) + " " +
                              std::to_string(m_slot) + " -1 -1";
    // The band over engine 3's step 12, then back to the off step alone.
    EXPECT_EQ((std::vector<std::string>{"3 12 on", "3 12 off", clear}), Stream());
}

} // namespace

} // namespace PatternGridTests_
