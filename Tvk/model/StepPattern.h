#pragma once
// One of the 24 patterns of a drum engine: a named row of steps (one track)
// with a length, a step resolution, a sync mode and a mono-mode flag, plus
// the editor's moves of selected steps and the pattern's document form.

#include "model/ICopyableObject.h"
#include "model/LockableObject.h"
#include "model/Step.h"
#include "model/Track.h"

#include "core/FixedString.h"
#include "core/SelfSerializableObject.h"

class Engine;
class MemoryManager;
class VString;
class VXMLFile;

class StepPattern : public SelfSerializableObject, public LockableObject, public ICopyableObject<StepPattern>
{
    V_DECLARE_CLASS(StepPattern)
public:
    // The note value of one step. This and the sync mode are of a fixed
    // type, so that a number read from a message or a document stays a
    // valid value for the range checks to refuse.
    enum EPatternResolution : int
    {
        e_resolution1 = 0,
        e_resolution1T = 1,
        e_resolution2 = 2,
        e_resolution2T = 3,
        e_resolution4 = 4,
        e_resolution4T = 5,
        e_resolution8 = 6,
        e_resolution8T = 7,
        e_resolution16 = 8,
        e_resolution16T = 9,
        e_resolution32 = 10,
        e_resolution32T = 11,
        e_resolution64 = 12,
        e_resolution64T = 13
    };
    static constexpr int kNumberOfResolutions = 14;

    // How playback follows the host (applied by the step sequencer).
    enum EPatternSyncMode : int
    {
        e_syncSlave = 0,
        e_syncSlaveRestart = 1,
        e_syncGate = 2,
        e_syncGateRestart = 3
    };
    static constexpr int kNumberOfSyncModes = 4;

    static constexpr int kDefaultPatternSteps = 32;

    StepPattern();
    ~StepPattern() override;
    static StepPattern* New() { return new StepPattern(); }

    StepPattern(const StepPattern&) = delete;
    StepPattern& operator=(const StepPattern&) = delete;

    // Access. The pattern has one track; the track index is not looked at.
    const FixedString& GetNameOfPattern() const { return m_name; }
    void SetNameOfPattern(const FixedString& name);
    // "Pattern %d" with index + 1.
    void SetNameOfPatternToDefault();
    unsigned GetIndexOfPattern() const { return m_liIndex; }
    Engine* GetOwner() const { return m_pOwner; }
    const Track* GetTrack(unsigned track) const;
    Track* GetMutableTrack(unsigned track);

    int GetSyncMode() const { return m_liSyncMode; }
    void SetSyncMode(int mode) { m_liSyncMode = mode; }
    int GetResolution() const { return m_liResolution; }
    void SetResolution(int resolution) { m_liResolution = resolution; }
    bool IsMonoModeActive() const { return m_bMonoMode; }
    void SetMonoModeActive(bool active) { m_bMonoMode = active; }
    int GetNumberOfSteps() const { return m_liPatternSteps; }

    // Time.
    double GetPatternResolutionFloatingPoint() const;
    int GetPatternResolutionInStepBeats() const;
    int GetPatternResolutionInStepCycles() const;
    double GetPatternLengthIn16ths() const;
    double GetPatternLengthInQN() const;

    // Names of the enumerations.
    static const char* GetNameOfResolution(EPatternResolution resolution);
    // Exact, case-sensitive; 1/16 for an unknown name.
    static EPatternResolution GetResolutionForName(const VString& name);
    static const char* GetNameOfSyncMode(EPatternSyncMode mode);
    // Exact, case-sensitive, with the older names; Slave for an unknown name.
    static EPatternSyncMode GetSyncModeForName(const VString& name);

    // Length and steps.
    void SetNumberOfSteps(int count, bool alsoTrack);
    void AllocateSteps(unsigned count, MemoryManager* manager);
    bool IsEmpty(bool checkGraphs) const;
    // Still in its initial state (documents leave such patterns out).
    bool IsDefaulted() const;

    // Set-up.
    void Initialize();
    void Initialize(Engine* owner, unsigned index);

    // Edits passed to the track; the first five do nothing while the pattern is locked.
    void TurnOffAllSteps();
    void RevertGraphsToDefault();
    void OffsetEditorSelectedStepGraphsBy(float delta, Step::EStepGraphItems item);
    void DeleteAllNonEditorSelectedSteps();
    void DeleteAllEditorSelectedSteps();
    void Div2Graphs(unsigned track, Step::EStepGraphItems item);
    void X2Graphs(unsigned track, Step::EStepGraphItems item);

    // Selection.
    bool ClearEditorSelections();
    void SelectAllStepsOnTrack(int track);
    void SetStepSelectionState(unsigned step, unsigned track, bool select);
    bool AreStepsSelectedInTheEditor() const;

    // Moves of the selected steps.
    void ShiftEditorSelectedSteps(int columns, int rows, bool copy);
    int GetActualHorizontalShift(int columns) const;
    int GetActualVerticalShift(int rows);
    void DoCopySteps(Step* source, Step* target, bool keepSource);
    // Rotates the used steps by one; no lock is consulted.
    void NudgeTrack(bool forward, unsigned track, bool selectedOnly);
    void NudgePattern(bool forward);
    void NudgeSelected(bool forward);

    // Marks the name of a copy: " (Copy)", " (Copy 1)", " (Copy 2)", ...
    void AppendCopyFlagToName();

    // The hand-over contract; none touches the pattern's own lock, owner or index.
    void CopyFrom(const StepPattern& other, bool flag) override;
    virtual void CopyStateFrom(const StepPattern& other);
    void SwapWith(StepPattern& other, bool flag) override;
    // Initialize ().
    void ResetState(bool flag) override;

    void SerializeAsXML(VXMLFile& file) override;

private:
    Engine* m_pOwner = nullptr;
    Track m_track;
    uint32_t m_liIndex = 0;
    FixedString m_name;
    // Set from documents, messages and MIDI; the editor reads them while blocks play.
    VFoundation::VRelaxed<int32_t> m_liSyncMode = e_syncSlave;
    VFoundation::VRelaxed<int32_t> m_liResolution = e_resolution16;
    VFoundation::VRelaxed<int32_t> m_liPatternSteps = kDefaultPatternSteps;
    VFoundation::VRelaxed<bool> m_bMonoMode = false;
    Step m_scratchStep;
};
