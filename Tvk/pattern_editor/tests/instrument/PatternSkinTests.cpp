// The grid and its rows built from a skin by their class names, wired as the
// page wires them, then a template laid over row 0 and the grid painted.

#include "PatternRowFixture.h"
#include "RecordingGraphicsContext.h"

#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/InsertablePatterns.h"

#include "VCtrl/CtrlPanel.h"
#include "VCtrl/CtrlRootVstGui.h"

#include "VFoundation/VString.h"

#include <gtest/gtest.h>

#include <cstdio>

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
