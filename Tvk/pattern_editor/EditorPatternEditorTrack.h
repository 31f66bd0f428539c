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
    // The cursor of the tool the modifiers choose; over the row, also the lock.
    virtual void SetCursorFromTool(int modifiers);
    virtual void SetCursorFromToolOnMouseMove(const SPoint& point, int modifiers);

    // The mouse tools: brush, eraser, selection drags, value painting,
    // template stamping, the length arrow and the wheel.
    bool OnMouseLButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonDown(const SPoint& point, int modifiers) override;
    bool OnMouseRButtonUp(const SPoint& point, int modifiers) override;
    bool OnMouseMove(const SPoint& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const SPoint& point, int modifiers) override;
    bool OnMouseEntered(const SPoint& point, int modifiers) override;
    bool OnMouseExited(const SPoint& point, int modifiers) override;
    bool OnMouseWheel(const SPoint& point, float delta, int modifiers) override;
    // The page aborts a selection drag: the stroke ends without a command.
    void CancelDragInProgress();
    bool IsSelectionDragInProgress() const { return m_bSelectionDrag; }

    // What the selection press waits for before the page reads the
    // selection back from the model: by default 10 ms for the audio thread.
    using SelectionWait = void (*)();
    static SelectionWait SetSelectionWaitForTesting(SelectionWait wait);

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
    // Laid over the steps past the pattern's length: dark enough to tell
    // them apart from the steps that play.
    static SColour PastLengthShade() { return SColour(8, 9, 11, 176); }
    // Rows this thin (the graph page's) show no position arrow and no gap between rows.
    static constexpr int kThinRowHeight = 10;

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

    // The mouse tools' steps.
    bool DoMultiDown(const SPoint& point, int modifiers, bool leftButton);
    void DoMultiMove(const SPoint& point, int modifiers);
    void DoBrushDown(const SPoint& point, int modifiers);
    void DoBrushMove(const SPoint& point, int modifiers);
    bool DoSelectionDown(const SPoint& point, int modifiers);
    void DoSelectionMove(const SPoint& point, int modifiers);
    bool DoDeleteDown(const SPoint& point, int modifiers);
    void DoDeleteMove(const SPoint& point, int modifiers);
    void DoSetVelocity(const SPoint& point, int step, int first, int last, bool fade);
    void DoSetVelocityNoFade(const SPoint& point, int step, int first, int last);
    void StartLengthArrowDrag();
    void MoveLengthArrow(const SPoint& point, int modifiers);
    void ResetStroke();
    void SendDragCommand(int id, const SPoint& point, int modifiers, int step, int anchor, bool pressOrRelease);
    void RecordChangedPattern();
    void ReleaseMouse();
    // The step of this row's current pattern, or null.
    const Step* StepOfRow(int step);
    // A press here lies on an empty part of the grid: beside the steps, past
    // the pattern's end or in the gap between the rows' steps.
    bool IsOnEmptyGrid(const SPoint& point, int step);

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

    // The mouse tools' state. m_downStep is the step pressed and, while the
    // brush sweeps, the last step it painted; m_velocityValue is the brush
    // value and m_velocityDragValue the running value of vertical painting.
    bool m_bInsertMode = false;
    bool m_bRightPressOnStep = false;   // a right-button stroke is in progress
    bool m_bMouseOperation = false;     // a left-button stroke is in progress
    bool m_bTemplateInserted = false;   // a template was stamped in this stroke
    int m_lastStep = -1;                // the eraser's last step
    int m_insertFirst = -1;             // the lowest and highest step the
    int m_insertLast = -1;              // brush stroke covered
    int m_templateIndex = -1;           // the template last stamped
    SPoint m_pressPoint;                // moves along with the brush
    SPoint m_lastMousePoint;            // the last vertical painting point
    bool m_bSelectionDrag = false;      // the page drags this row's selection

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
