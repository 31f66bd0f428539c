#pragma once
// The pattern page: one pattern slot of all eight drum engines, a row each,
// over the step grid, with the pattern keys, the swing and global controls
// and each row's track controls. It wires its children together, turns the
// rows' commands into page-wide actions (templates, the velocity value, the
// drag-edit graph, dragging selected steps across rows), gathers the steps
// the sequencer records or erases into undo steps and passes the synth's
// reports on to the rows and the grid. Every model change is a message.

#include "core/MessagePort.h"
#include "editor/EditorDelegateUser.h"
#include "effects/IUndoManager.h"
#include "model/Step.h"

#include "VCtrl/CAutoTimerCallback.h"
#include "VCtrl/CtrlPanel.h"
#include "VCtrl/ICtrlToolTipProvider.h"

#include "VFoundation/ICmdListener.h"
#include "VFoundation/VArray.h"
#include "VFoundation/VCmdEvent.h"
#include "VFoundation/VGeometry.h"
#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"

#include <array>

class EditorPatternEditorGlobalPanel;
class EditorPatternEditorPanel;
class EditorPatternEditorTrack;
class EditorPatternTrackControls;
class MultiMessageUndoObject;
class PatternSelectors;
class StepPattern;
class SwingPanel;

class EditorPatternEditor : public VCtrl::CtrlPanel,
                            public VFoundation::ICmdListener,
                            public EditorDelegateUser,
                            public IMessageHandler,
                            public IRedoProvider,
                            public VCtrl::CAutoTimerCallback,
                            public VCtrl::ICtrlToolTipProvider
{
    V_DECLARE_CLASS(EditorPatternEditor)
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

    static constexpr const char* kSkinFileName = "PatternEditor.skin";
    static constexpr int kNumberOfRows = 8;
    static constexpr int kNumberOfStepAreas = 32;
    static constexpr int kStepPitch = 30;
    // An engine or pattern index that means the current one.
    static constexpr int kCurrentIndexMarker = 32767;
    // A pending undo step of recorded or erased steps closes after this long
    // without a new step.
    static constexpr double kUndoGatherSeconds = 0.5;

    // The page's commands (from its rows and the global panel).
    enum ECommand {
        e_insertTemplate = 0,
        e_velocityValue = 1,
        e_rightPress = 2,
        e_rightRelease = 3,
        e_dragEditItem = 4,
        e_dragStart = 5,
        e_dragMove = 6,
        e_dragEnd = 7,
    };

    EditorPatternEditor(VClass* pClass = nullptr);
    ~EditorPatternEditor() override;
    static EditorPatternEditor* New() { return new EditorPatternEditor(); }

    void CommandEvent(CmdEvent* event) override;
    void SetDelegate(IEditorDelegate* delegate) override;
    void ATC_Tick() override;
    void HandleMessage(Message* message) override;
    VObjectRef<UndoObject> GetRedoObject(const UndoObject& step) override;
    void GetToolTipText(const VCtrl::CToolTipProviderRequest& request, VString& text, SRect& placement) override;

    void LoadSkin();

    // Appends count step rectangles: step i at x 30 i, width 31 (neighbours
    // share their border line), the given height. The width is not used.
    static void GetStepAreas(VArray1<SRect>& areas, int width, int height, int count);

    // Rows and engines coincide; every change between them goes through these.
    static unsigned IndexToTrackIndex(unsigned index) { return index; }
    static unsigned TrackIndexToIndex(unsigned index) { return index; }

    // The step drag.
    void DoStartDrag(const PatternEditorDragInfo* info);
    void DoDrag(const PatternEditorDragInfo* info);
    void DoEndDrag(const PatternEditorDragInfo* info);
    void DoForceKillDrag();
    void DoDragMerge();
    void DoShiftTracksDuringDrag(int rows, bool keep);
    int GetActualVerticalShift(int rows);
    int GetDragMoveAmount(int steps);

    // Recorded and erased steps.
    void AddToUndoStack(Message* message);
    void DoSequencerCycle();

    // The clock the pending undo steps are timed by, in seconds; tests set
    // their own. Returns the previous one.
    using Clock = double (*)();
    static Clock SetClockForTesting(Clock clock);

    PatternSelectors* GetPatternSelectors() const { return m_pPatternSelectors; }
    SwingPanel* GetSwingPanel() const { return m_pSwingPanel; }
    EditorPatternEditorGlobalPanel* GetGlobalPanel() const { return m_pGlobalPanel; }
    EditorPatternEditorPanel* GetPatternPanel() const { return m_pPatternPanel; }
    EditorPatternTrackControls* GetTrackControls(int index) const;
    EditorPatternEditorTrack* GetTrack(int index) const;
    VArray1<SRect>* GetSharedStepAreas() const { return m_stepAreas.Get(); }
    // The drag's working copies of an engine: 0 base, 1 floating, 2 merged.
    const StepPattern* GetWorkingPattern(int engine, int which) const;
    const MultiMessageUndoObject* GetPendingRecordedSteps() const { return m_recorded.step.Get(); }
    const MultiMessageUndoObject* GetPendingErasedSteps() const { return m_erased.step.Get(); }

private:
    // An undo step being gathered and the time of its last addition.
    struct PendingUndo
    {
        VObjectRef<MultiMessageUndoObject> step;
        double lastAddition = 0.0;
        bool timing = false;
    };
    template <class T>
    T* ConnectControl(const char* name, int id);
    int CurrentPattern() const;
    // Every row's and the global panel's drag-edit graph.
    void ShowDragEditItem(Step::EStepGraphItems item);
    // Adds a copy of the message, as the given type, to the pending step.
    void Gather(PendingUndo& pending, const char* description, Message* message, MessageType::EMessageType type,
                bool convert);
    void Commit(PendingUndo& pending);
    bool IsOverdue(const PendingUndo& pending) const;
    void UpdatePlayingSteps();
    void ReleaseWorkingPatterns();

    PatternSelectors* m_pPatternSelectors = nullptr;
    SwingPanel* m_pSwingPanel = nullptr;
    EditorPatternEditorGlobalPanel* m_pGlobalPanel = nullptr;
    EditorPatternEditorPanel* m_pPatternPanel = nullptr;
    std::array<EditorPatternTrackControls*, kNumberOfRows> m_trackControls{};
    std::array<EditorPatternEditorTrack*, kNumberOfRows> m_tracks{};
    VObjectRef<VArray1<SRect>> m_stepAreas;

    std::array<VObjectRef<StepPattern>, kNumberOfRows> m_basePatterns;
    std::array<VObjectRef<StepPattern>, kNumberOfRows> m_floatingPatterns;
    std::array<VObjectRef<StepPattern>, kNumberOfRows> m_mergedPatterns;
    int m_lastDragStep = -1;
    int m_lastDragTrack = -1;
    bool m_bDragCopyMade = false;
    // A movement of this drag has posted its merge.
    bool m_bDragMerged = false;

    PendingUndo m_recorded;
    PendingUndo m_erased;
};
