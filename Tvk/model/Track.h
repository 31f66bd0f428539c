#pragma once
// A pattern row: an array of steps of which the first "number of steps" are
// in use, the randomisation, scale and compression amount of each graph
// (0.5 is neutral), a lock and a mix state. Every step pattern embeds one.
//
// Step arrays are made on the editor thread and handed to the audio thread
// whole: SetAllocatedSteps and ReleaseSteps only move references, so the
// audio thread never creates or frees steps.

#include "model/ICopyableObject.h"
#include "model/LockableObject.h"
#include "model/MixableObject.h"
#include "model/Step.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectArray.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VRelaxed.h"

class MemoryManager;
class VXMLFile;

typedef VObjectArrayTmpl<Step> StepArray;

class Track : public VObject, public LockableObject, public MixableObject, public ICopyableObject<Track>
{
    V_DECLARE_CLASS(Track)
public:
    // An empty step array, 32 as the number of steps, gain at the top of its range.
    Track();
    ~Track() override;
    // Tracks are not made by class name.
    static Track* New() { return nullptr; }

    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // Plain stores and reads without limiting; an item that does not exist
    // reads as the neutral 0.5 and is not stored.
    void SetRandomisationAmount(float value, Step::EStepGraphItems item);
    float GetRandomisationAmount(Step::EStepGraphItems item) const;
    void SetScaleAmount(float value, Step::EStepGraphItems item);
    float GetScaleAmount(Step::EStepGraphItems item) const;
    void SetCompressionAmount(float value, Step::EStepGraphItems item);
    float GetCompressionAmount(Step::EStepGraphItems item) const;

    // The step at the index, or the spare step when the index lies outside
    // the array or its slot is empty (never null; writes land in the spare step).
    const Step* GetStep(int index) const;
    Step* GetMutableStep(int index);
    // The step at the index under the same test, else null.
    Step* GetMutablePointerToStep(unsigned index);

    int GetNumberOfSteps() const { return m_liNumberOfSteps; }
    // The number of steps in the array (0 without one).
    int GetNumberOfAllocatedSteps() const;
    // The array itself (null after ReleaseSteps).
    StepArray* GetSteps() const { return Steps(); }

    // Appends count initialised steps to the array: through the memory
    // manager's pool when one is given, else new ones.
    static void AllocateSteps(StepArray& array, int count, MemoryManager* manager);
    // Empties the array, sets the number of steps to count, then appends.
    void AllocateSteps(unsigned count, MemoryManager* manager);
    // Empties the array and fills it with 32 new steps.
    void AllocateMaxSteps();
    // Installs an array prepared elsewhere: with copy, the current steps are
    // copied into it first; old receives the current array for the caller to
    // dispose of; the number of steps becomes the fresh array's count.
    void SetAllocatedSteps(StepArray* fresh, VObjectRef<StepArray>& old, bool copy);
    // Drops the reference to the array; the track holds none afterwards.
    void ReleaseSteps();
    // Ignored for 0 (or less) and above the array's count.
    void SetNumberOfSteps(unsigned count);
    // target[i] := source[i] for the first count indices where both hold a step.
    void CopySteps(const StepArray* source, StepArray* target, int count) const;

    // Resets the mix state, then sets every step of the array from the spare step.
    void InitializeSteps();
    void RevertGraphsToDefault();
    void RevertGraphsToDefault(Step::EStepGraphItems item);
    void TurnOnAllSteps();
    // Every step of the array, used or not.
    void TurnOffAllSteps();
    // Stretches one graph to half speed / compresses it to double speed.
    void Div2Graphs(Step::EStepGraphItems item);
    void X2Graphs(Step::EStepGraphItems item);
    bool IsEmpty(bool checkGraphs) const;

    // True when at least one step was selected.
    bool ClearEditorSelections();
    // Selected := on, for every used step.
    void SelectAllSteps();
    void SetStepSelectionState(unsigned index, bool select);
    bool AreStepsSelectedInTheEditor() const;
    void OffsetEditorSelectedStepGraphsBy(float delta, Step::EStepGraphItems item);
    void DeleteAllNonEditorSelectedSteps();
    void DeleteAllEditorSelectedSteps();

    // The nine amounts only.
    virtual void CopyStateFrom(const Track& other);
    void CopyFrom(const Track& other, bool flag) override;
    void SwapWith(Track& other, bool flag) override;
    void ResetState(bool flag) override;

    void SerializeAsXML(VXMLFile& file) override;

private:
    // Calls fn(step, index) for every used step.
    template <class Fn>
    void ForEachUsedStep(Fn fn);
    template <class Fn>
    void ForEachUsedStep(Fn fn) const;
    void SerializeSteps(VXMLFile& file, float version);
    static bool IsValidItem(Step::EStepGraphItems item)
    {
        return static_cast<int>(item) >= 0 && static_cast<int>(item) < Step::kNumberOfGraphItems;
    }

    // The array readers on other threads see, published after each change
    // of the owning reference (which only its writer reads).
    StepArray* Steps() const { return m_stepArray.Acquire(); }
    void PublishSteps() { m_stepArray.Publish(m_steps.Get()); }

    VFoundation::VRelaxed<int32_t> m_liNumberOfSteps;
    VObjectRef<StepArray> m_steps;
    VFoundation::VRelaxed<StepArray*> m_stepArray = nullptr;
    Step m_spareStep;
    VFoundation::VRelaxed<float> m_randomisationAmount[Step::kNumberOfGraphItems];
    VFoundation::VRelaxed<float> m_scaleAmount[Step::kNumberOfGraphItems];
    VFoundation::VRelaxed<float> m_compressionAmount[Step::kNumberOfGraphItems];
};
