#pragma once
// What the pattern page shares with its rows and grid: the record of one
// step-drag event that a row hands the page, the step areas every part of
// the page lays its steps out by, and the row/engine index mapping.

#include "VFoundation/VArray.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VObject.h"

class EditorPatternEditorTrack;

class EditorPatternEditor
{
public:
    // One event of a step drag; each row owns one and the page only reads it.
    class PatternEditorDragInfo : public VObject
    {
        V_DECLARE_CLASS(PatternEditorDragInfo)
    public:
        PatternEditorDragInfo();
        ~PatternEditorDragInfo() override;
        static PatternEditorDragInfo* New() { return new PatternEditorDragInfo(); }

        EditorPatternEditorTrack* track = nullptr;
        int trackIndex = 0;
        int anchorStep = -1;
        int currentStep = -1;
        bool isStart = false;
        int mouseX = 0;
        int mouseY = 0;
        int modifiers = 0;
        bool copy = false;
    };

    static constexpr int kNumberOfRows = 8;
    static constexpr int kNumberOfStepAreas = 32;
    static constexpr int kStepPitch = 30;
    // An engine or pattern index that means the current one.
    static constexpr int kCurrentIndexMarker = 32767;

    // Appends count step rectangles: step i at x 30 i, width 31 (neighbours
    // share their border line), the given height. The width is not used.
    static void GetStepAreas(VArray1<SRect>& areas, int width, int height, int count);

    // Rows and engines coincide; every change between them goes through these.
    static unsigned IndexToTrackIndex(unsigned index) { return index; }
    static unsigned TrackIndexToIndex(unsigned index) { return index; }
};
