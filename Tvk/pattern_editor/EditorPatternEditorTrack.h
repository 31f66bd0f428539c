#pragma once
// One row of the pattern page: track 0 of the current pattern slot of one
// drum engine. It draws the steps (velocity as opacity, repeats as slices,
// the selection, silenced rows, the playing step), the lock overlay, the
// shading beyond the pattern's length and the arrow that marks it, and
// gives the mouse tools and the page the step geometry and the senders that
// change steps. Every change is a message to the synth; the row repaints
// when the synth reports the change back.

#include "editor/EditorDelegateUser.h"
#include "core/Message.h"
#include "effects/IUndoManager.h"
#include "model/Step.h"
#include "pattern_editor/EditorPatternEditor.h"

#include "VCtrl/Ctrl.h"

#include "VFoundation/VArray.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VColour.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VImage.h"
#include "VFoundation/VObjectRef.h"

class StepPattern;
class Track;

class EditorPatternEditorTrack : public VCtrl::Ctrl, public EditorDelegateUser, public IRedoProvider
{
    V_DECLARE_CLASS(EditorPatternEditorTrack)
public:
    explicit EditorPatternEditorTrack(int trackIndex = 0, VClass* pClass = nullptr);
    ~EditorPatternEditorTrack() override;
    static EditorPatternEditorTrack* New() { return new EditorPatternEditorTrack(0); }

    void Draw(VCtrl::IGraphicsContext& context) override;

    // Repaints the union of the two steps' areas, or the whole row when the
    // range is not one of existing areas.
    virtual void InvalidateSpecifiedSteps(int first, int last);
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    virtual void DrawStep(VCtrl::IGraphicsContext& context, const SRect& r, const Step& step, bool silenced);

    // Reading the model; false or -1 without a delegate.
    bool IsTrackLocked();
    bool GetStepStateFromIndex(int step);
    int GetIndexOfStepFromPoint(const SPoint& point) const;

    // Keeps the array (retained); it must hold at least one area.
    void SetStepAreas(VArray1<SRect>* areas);
    VArray1<SRect>* GetStepAreas() const { return m_pStepAreas; }
    void UpdatePositionArrow();

    // The senders: each posts one pooled message to the synth.
    void DoSendNoteOnMessage(int step, float value, float secondValue, bool flag, int row);
    void DoSendNoteOffMessage(int step, bool flag, int row = -1);
    void DoSendVelocitySetMessage(int step, float value);
    // Records "Changed pattern" and switches the step, unless the row is
    // locked or the step is in that state already.
    void SetStepState(int step, bool on, float value, float secondValue, bool flag);
    // Lays template index over steps first to last (-1: the pressed step and
    // the pattern's last step), repeating its elements.
    void InsertEuclidPattern(int templateIndex, int first, int last);
    // Records the pattern's length before the arrow is dragged.
    void StartUndo();

    int GetTrackIndex() const { return m_trackIndex; }
    void SetTrackIndex(int index);
    void SetCommandListener(VFoundation::ICmdListener* listener) { m_pCommandListener = listener; }
    VFoundation::ICmdListener* GetCommandListener() const { return m_pCommandListener; }
    CmdEvent& GetDragCommand() { return m_dragCommand; }
    EditorPatternEditor::PatternEditorDragInfo* GetDragInfo() const;

    Step::EStepGraphItems GetDragEditItem() const { return m_dragEditItem; }
    void SetDragEditItem(Step::EStepGraphItems item) { m_dragEditItem = item; }
    int GetPlayingStep() const { return m_playingStep; }
    void SetPlayingStep(int step) { m_playingStep = step; }
    int GetDownStep() const { return m_downStep; }
    void SetDownStep(int step) { m_downStep = step; }
    float GetVelocityValue() const { return m_velocityValue; }
    void SetVelocityValue(float value) { m_velocityValue = value; }
    const SRect& GetPositionArrowRect() const { return m_positionArrowRect; }
    const SRect& GetDraggedArrowRect() const { return m_draggedArrowRect; }
    void SetDraggedArrowRect(const SRect& rect) { m_draggedArrowRect = rect; }
    bool IsArrowDragged() const { return m_bArrowDragged; }
    void SetArrowDragged(bool dragged) { m_bArrowDragged = dragged; }

    static constexpr int kPositionArrowWidth = 20;

protected:
    void LoadImages();
    void LoadColours();
    void DrawNormalStepInArea(VCtrl::IGraphicsContext& context, SRect r, float velocity, bool silenced,
                              bool selected);
    void DrawGraphOverStep(VCtrl::IGraphicsContext& context, const SRect& r, const Step& step);
    void DrawPositionArrow(VCtrl::IGraphicsContext& context);
    // This row's step of pattern p, track 0, to the synth; nothing without a delegate or port.
    void PostStepMessage(MessageType::EMessageType type, int step, const SValue& value0,
                         const SValue& value1 = SValue(), const SValue& value2 = SValue());
    // Pattern p of this row's engine (p: the current engine's current pattern).
    const StepPattern* GetCurrentPattern();
    const Track* GetCurrentTrack();
    bool IsSilenced(const Track& track);
    int AreaCount() const;
    const SRect& Area(int index) const { return (*m_pStepAreas)[index]; }
    int AreasRight() const;
    int PatternStepCount();

    int m_trackIndex;
    VArray1<SRect>* m_pStepAreas = nullptr;
    VFoundation::ICmdListener* m_pCommandListener = nullptr;
    CmdEvent m_dragCommand;
    Step::EStepGraphItems m_dragEditItem = Step::e_velocity;
    int m_playingStep = -1;
    int m_downStep = -1;
    float m_velocityValue = 1.0f;
    float m_velocityDragValue = -1.0f;
    SRect m_positionArrowRect;
    SRect m_draggedArrowRect;
    bool m_bArrowDragged = false;

    // The mouse tools' state.
    bool m_bInsertMode = false;
    bool m_bRightPressOnStep = false;
    bool m_bMouseOperation = false;
    bool m_bTemplateInserted = false;
    int m_lastStep = -1;
    int m_insertFirst = -1;
    int m_insertLast = -1;
    int m_templateIndex = -1;
    SPoint m_pressPoint;
    SPoint m_lastMousePoint;

    VObjectRef<VImage> m_lockImage;
    VObjectRef<VImage> m_stepImage;
    VObjectRef<VImage> m_selectedStepImage;

    SColour m_menuHilightColour;
    SColour m_lockOverlayColour;
    SColour m_trackColour;
    SColour m_stepBorderColour;
    SColour m_stepSelectionColour;
    SColour m_dimmedTrackColour;
    SColour m_washedTrackColour;
    SColour m_controlSurfaceBorderColour;
};
