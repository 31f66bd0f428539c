#include "pattern_editor/EditorPatternEditor.h"

V_DEFINE_CLASS_NAMED(EditorPatternEditor::PatternEditorDragInfo, VObject, "PatternEditorDragInfo")
V_DEFINE_EMPTY_CLASS_FUNCTIONS(EditorPatternEditor::PatternEditorDragInfo)

EditorPatternEditor::PatternEditorDragInfo::PatternEditorDragInfo() : VObject(TheClass()) {}

EditorPatternEditor::PatternEditorDragInfo::~PatternEditorDragInfo() = default;

void EditorPatternEditor::GetStepAreas(VArray1<SRect>& areas, int /*width*/, int height, int count)
{
    for (int i = 0; i < count; ++i)
        areas.Append(SRect(kStepPitch * i, 0, kStepPitch + 1, height));
}
