// The grid and its rows built from a skin by their class names, wired as the
// page wires them: a template laid over row 0 shows in what the grid paints
// and plays under the host's transport.

#include "PatternRowFixture.h"
#include "RecordingGraphicsContext.h"

#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/InsertablePatterns.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using brontel::test::PatternRowFixture;

namespace {

class PatternSkin : public PatternRowFixture
{
};

TEST_F(PatternSkin, AGridWithEightRowsIsBuiltFromASkinByClassName)
{
    VObjectRef<VCtrl::CtrlRootVstGui> root(new VCtrl::CtrlRootVstGui(SRect(0, 0, 1000, 200)), true);
    VObjectRef<VCtrl::CtrlPanel> holder(new VCtrl::CtrlPanel(), true);
    holder->Init(0, SRect(0, 0, 1000, 200), root.Get(), nullptr);
    ASSERT_TRUE(holder->InitializeSkinFromXMLDefinitionFileNamed(
        VString(TVK_PATTERN_EDITOR_TEST_SKINS "/PatternGrid.skin"), true, true, false));

    VCtrl::Ctrl* grid = nullptr;
    ASSERT_TRUE(VCtrl::Ctrl::Connect(&grid, holder.Get(), "PatternPanel", 0, EditorPatternEditorPanel::TheClass(),
                                     nullptr));
    auto* panel = static_cast<EditorPatternEditorPanel*>(grid);
    panel->SetDelegate(m_kriel);
    panel->SetStepAreas(m_areas.Get());
    EditorPatternEditorTrack* rows[EditorPatternEditor::kNumberOfRows] = {};
    for (int i = 0; i < EditorPatternEditor::kNumberOfRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Track%d", i);
        VCtrl::Ctrl* found = nullptr;
        ASSERT_TRUE(VCtrl::Ctrl::Connect(&found, holder.Get(), name, 0, EditorPatternEditorTrack::TheClass(), nullptr))
            << name;
        rows[i] = static_cast<EditorPatternEditorTrack*>(found);
        EXPECT_EQ(grid, rows[i]->GetParent()) << name;
        // Engine 0 at the bottom.
        EXPECT_EQ(140 - 20 * i, rows[i]->GetRect().m_origin.m_y) << name;
        rows[i]->SetTrackIndex(i);
        rows[i]->SetDelegate(m_kriel);
        rows[i]->SetStepAreas(m_areas.Get());
    }

    InsertablePattern rhythm;
    for (bool on : {true, false, false, true, false, false, true, false})
        rhythm.GetElements().Append(on);
    const int index = InsertablePatterns::GetNumberOfInsertablePatterns();
    InsertablePatterns::ms_insertablePatterns->Append(rhythm);
    rows[0]->InsertEuclidPattern(index, -1, -1);
    InsertablePatterns::ms_insertablePatterns->SetCount(index);
    Block();

    // The template repeats: steps 0, 3, 6, 8, 11 ... of row 0, which lies at
    // the grid's bottom; step 1 stays off.
    drawtest::RecordingGraphicsContext context;
    context.SetUpdateRect(SRect(0, 0, 1000, 200));
    context.OffsetOrigin(10, 20);
    panel->Draw(context);
    std::vector<int> bodies;
    for (const std::string& call : context.CallsNamed("DrawImageWithAlpha")) {
        int x = 0;
        int y = 0;
        if (std::sscanf(call.c_str(), "DrawImageWithAlpha(image:31x20, %d, %d,", &x, &y) == 2)
            bodies.push_back(x);
    }
    EXPECT_EQ((std::vector<int>{3, 93, 183, 243, 333, 423, 483, 573, 663, 723, 813, 903}), bodies);

    for (EditorPatternEditorTrack* row : rows)
        row->SetDelegate(nullptr);
    panel->SetDelegate(nullptr);
    holder->SetParent(nullptr);
}

} // namespace

namespace {

// Where a fresh hit starts near a frame: the output's peak over the 256
// frames after it is well above its peak over the 256 frames before.
bool FreshHitNear(const std::vector<float>& out, size_t frame)
{
    float before = 0.0f;
    float after = 0.0f;
    for (size_t i = frame >= 256 ? frame - 256 : 0; i < frame && i < out.size(); ++i)
        before = std::max(before, std::fabs(out[i]));
    for (size_t i = frame; i < frame + 256 && i < out.size(); ++i)
        after = std::max(after, std::fabs(out[i]));
    return after > 2.0f * before + 1e-4f;
}

TEST_F(PatternSkin, AnInsertedTemplatePlaysUnderTheHostTransport)
{
    InsertablePattern rhythm;
    for (bool on : {true, false, false, true, false, false, true, false})
        rhythm.GetElements().Append(on);
    const int index = InsertablePatterns::GetNumberOfInsertablePatterns();
    InsertablePatterns::ms_insertablePatterns->Append(rhythm);
    Row(0).InsertEuclidPattern(index, -1, -1);
    InsertablePatterns::ms_insertablePatterns->SetCount(index);
    Block();

    // 120 BPM, 1/16 steps: 5512.5 frames a step at 44.1 kHz.
    SetHostPlaying(true);
    const double stepFrames = kRate * 60.0 / 120.0 / 4.0;
    Block(static_cast<int>(stepFrames * 10));
    const std::vector<float>& out = Host().Output(0);
    ASSERT_GT(Rms(0), 1e-4);
    // Each hit's onset (the drum's own attack included) measured from the
    // step's frame; the first hit's is the reference.
    long first = -1;
    for (int step : {0, 3, 6, 8}) {
        const size_t frame = static_cast<size_t>(step * stepFrames);
        const std::vector<float> from(out.begin() + static_cast<long>(frame),
                                      out.begin() + static_cast<long>(frame + stepFrames / 2));
        const long onset = Onset(from);
        ASSERT_GE(onset, 0) << step;
        const double at = static_cast<double>(frame) + static_cast<double>(onset);
        if (step == 0)
            first = onset;
        EXPECT_NEAR(step * stepFrames, at - static_cast<double>(first), 4.0) << step;
        EXPECT_TRUE(FreshHitNear(out, frame)) << step;
    }
    for (int step : {1, 2, 4, 5, 7, 9})
        EXPECT_FALSE(FreshHitNear(out, static_cast<size_t>(step * stepFrames + 0.5))) << step;
}

} // namespace
