#pragma once
// The test skin's step grid (skins/PatternGrid.skin: the grid panel with its
// eight rows, engine 0 at the bottom) loaded into a panel and wired as the
// pattern page wires it: the delegate, one array of 32 step areas an eighth
// of the grid high, and each row's index.

#include "core/IEditorDelegate.h"
#include "pattern_editor/EditorPatternEditor.h"
#include "pattern_editor/EditorPatternEditorPanel.h"
#include "pattern_editor/EditorPatternEditorTrack.h"

#include "VCtrl/Ctrl.h"

#include "VFoundation/VArray.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <array>
#include <cstdio>

namespace brontel::test {

struct PatternGridControls
{
    EditorPatternEditorPanel* grid = nullptr;
    std::array<EditorPatternEditorTrack*, EditorPatternEditor::kNumberOfRows> rows{};
    VObjectRef<VArray1<SRect>> areas{new VArray1<SRect>(), true};

    // Loads the skin into the holder and wires what it built; false when the
    // skin does not load or a control is missing or of another class.
    bool Load(VCtrl::Ctrl& holder, IEditorDelegate* delegate)
    {
        if (!holder.InitializeSkinFromXMLDefinitionFileNamed(VString(TVK_PATTERN_EDITOR_TEST_SKINS "/PatternGrid.skin"),
                                                             true, true, false))
            return false;
        VCtrl::Ctrl* found = nullptr;
        if (!VCtrl::Ctrl::Connect(&found, &holder, "PatternPanel", 0, EditorPatternEditorPanel::TheClass(), nullptr))
            return false;
        grid = static_cast<EditorPatternEditorPanel*>(found);
        EditorPatternEditor::GetStepAreas(*areas, grid->Width(), grid->Height() / EditorPatternEditor::kNumberOfRows,
                                          EditorPatternEditor::kNumberOfStepAreas);
        grid->SetDelegate(delegate);
        grid->SetStepAreas(areas.Get());
        for (int i = 0; i < EditorPatternEditor::kNumberOfRows; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Track%d", i);
            found = nullptr;
            if (!VCtrl::Ctrl::Connect(&found, &holder, name, i, EditorPatternEditorTrack::TheClass(), nullptr))
                return false;
            EditorPatternEditorTrack* row = static_cast<EditorPatternEditorTrack*>(found);
            row->SetTrackIndex(i);
            row->SetDelegate(delegate);
            row->SetStepAreas(areas.Get());
            rows[static_cast<size_t>(i)] = row;
        }
        return true;
    }

    // The delegate goes before the instrument does.
    void Unwire()
    {
        for (EditorPatternEditorTrack* row : rows)
            if (row != nullptr)
                row->SetDelegate(nullptr);
        if (grid != nullptr)
            grid->SetDelegate(nullptr);
    }
};

} // namespace brontel::test
