#pragma once
// The step grid of the pattern page, the parent of its eight rows. Under the
// rows it paints the shading of blocks of steps, every engine's playback
// position and the current engine's row highlight; over them the grid image
// and the rubber band, whose gestures select steps across rows by messages
// to the synth. The shading mode is one setting for every grid in the
// process.

#include "editor/EditorDelegateUser.h"

#include "VCtrl/CtrlPanel.h"

#include "VFoundation/VArray.h"
#include "VFoundation/VColour.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <array>
#include <vector>

class EditorPatternEditorPanel : public VCtrl::CtrlPanel, public EditorDelegateUser
{
    V_DECLARE_CLASS(EditorPatternEditorPanel)
public:
    enum EPatternEditorShadingMode { e_fixed = 0, e_adaptive = 1, e_cyclic = 2, e_off = 3 };
    static constexpr int kNumberOfShadingModes = 4;
    static constexpr int kNumberOfEngines = 8;
    static constexpr int kBandHeight = 20;

    explicit EditorPatternEditorPanel(VClass* pClass = nullptr);
    ~EditorPatternEditorPanel() override;
    static EditorPatternEditorPanel* New() { return new EditorPatternEditorPanel(); }

    static void SetShadingMode(EPatternEditorShadingMode mode) { ms_shadingMode = mode; }
    static EPatternEditorShadingMode GetShadingMode() { return ms_shadingMode; }
    static VString ConvertShadingModeToString(int mode);
    static EPatternEditorShadingMode ConvertStringToShadingMode(const VString& text);
    // Steps per shaded block for the process's mode and pattern p; -1 none.
    int GetRepeatTimeForShadingModeAndPattern();

    // Keeps the array (retained); repaints nothing.
    void SetStepAreas(VArray1<SRect>* areas);
    // Records an engine's playing step and repaints the old and new marks.
    void SetCurrentStep(int step, int engine);
    int GetCurrentStep(int engine) const;

    // Step and row under a point, -1 and -1 where none lies.
    void GetStepAndTrackForPoint(const SPoint& point, int& step, int& track) const;
    std::array<bool, kNumberOfEngines> GetTrackIndiciesThatIntersectRubberBandSelection() const;
    std::vector<bool> GetStepIndiciesThatIntersectRubberBandSelection() const;
    void SelectStepsWithinRubberBandSelectionArea();

    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    // Key presses that reach the grid go no further.
    bool OnKeyDown(int key, int modifiers) override;
    void Draw(VCtrl::IGraphicsContext& context) override;

    bool IsRubberBandActive() const { return m_bRubberBandActive; }
    const SRect& GetRubberBandRect() const { return m_rubberBandRect; }

private:
    void DrawBackground(VCtrl::IGraphicsContext& context);
    void DrawSelectedStep(VCtrl::IGraphicsContext& context);
    void DrawSelectedTrackHighlight(VCtrl::IGraphicsContext& context);
    void DrawGrid(VCtrl::IGraphicsContext& context);
    void DrawRubberBand(VCtrl::IGraphicsContext& context);
    int AreaCount() const { return m_pStepAreas != nullptr ? m_pStepAreas->Count() : 0; }
    const SRect& Area(int index) const { return (*m_pStepAreas)[index]; }
    // The area of a step in an engine's band.
    void InvalidateStepOfEngine(int step, int engine);
    bool IsStepOn(int pattern, int engine, int step);
    void SendSelection(int engine, int pattern, int step, bool selected);

    static EPatternEditorShadingMode ms_shadingMode;

    VArray1<SRect>* m_pStepAreas = nullptr;
    std::array<int, kNumberOfEngines> m_currentSteps;
    SColour m_playbackPositionColour;
    VObjectRef<VImage> m_selectedTrackImage;
    VObjectRef<VImage> m_gridImage;
    VObjectRef<VImage> m_shadingImage;
    bool m_bRubberBandActive = false;
    SPoint m_rubberBandAnchor;
    SRect m_rubberBandRect;
    int m_pressTrack = -1;
    int m_pressStep = -1;
    // The modifiers of the mouse event being handled: a band's events may be
    // handled after the keys that came with them were let go.
    int m_eventModifiers = 0;
};
