/*
 * Lets a control run against the whole delegate interface with no synth or engine behind it.
 * Questions go one way and commands the other: the step position and the load path are answered
 * from public fields, while messages to the synth are appended to a list that the test reads back.
 * Other calls return null, false or zero, or do nothing at all. The object keeps no order of calls
 * beyond the order of that list, which is not cleared between messages.
 */
#pragma once
// An editor delegate that answers every question with nothing, for the
// controls that only need a few of its answers; those few are fields the
// test sets. The messages sent to the synth are recorded.

#include "core/IEditorDelegate.h"

#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

#include <vector>

namespace editortest {

class StubEditorDelegate : public IEditorDelegate
{
public:
    // One message as it was sent, with the arguments kept in the order of the call so that a test
    // can check them by position.
    struct Sent
    {
        unsigned type;
        // Engine, pad, layer, pattern, track and step, in that order; indices[5] is therefore the
        // step.
        int indices[6];
        SValue values[3];
    };

    // Both numbers come from the fields at the moment of the call, so a test can move the step
    // between two calls and the control sees the new position.
    void GetSyncPatternStepInfo(int& currentStep, int& numberOfSteps) const override
    {
        currentStep = m_syncStep;
        numberOfSteps = m_syncSteps;
    }
    void SendMessageToSynth(unsigned type, int engine, int pad, int layer, int pattern, int track, int step,
                            const SValue& value0, const SValue& value1, const SValue& value2) override
    {
        // The inner braces fill the two arrays, so their order has to follow the order of the
        // fields in Sent.
        m_sent.push_back(Sent{type, {engine, pad, layer, pattern, track, step}, {value0, value1, value2}});
    }
    // Saving and loading always report failure here, and the same holds for the engine, kit and
    // binding map versions below.
    bool SerializeState(const VString&, bool) override { return false; }
    Metronome* GetMetronome() override { return nullptr; }
    bool WasMidiMessageRecieved() override { return false; }
    // The reference argument is left as the caller had it; only the returned 0 is an answer.
    int GetLastMIDICCDetails(int&) override { return 0; }
    // A control under test must cope with null from this and the other pointer getters, or it
    // needs a delegate that overrides them.
    EffectChain* GetEffectChainForIndicies(int, int, int) override { return nullptr; }
    Effect* GetEffectForIndicies(int, int, int, int) override { return nullptr; }
    int GetCurrentEngineIndex() const override { return 0; }
    int GetCurrentPatternOfCurrentEngineIndex() const override { return 0; }
    Engine* GetEngineUI(int) override { return nullptr; }
    GraphEngine* GetGraphEngine(int) override { return nullptr; }
    EngineState* GetEngineState(int) override { return nullptr; }
    bool IsVoicePlayingOnEngine(int) override { return false; }
    const StepPattern* GetPatternOfEngine(int, int) override { return nullptr; }
    const StepPattern* GetPatternOfGraphEngine(int, int) override { return nullptr; }
    const StepPattern* GetPatternOfCurrentEngine(int) override { return nullptr; }
    StepPattern* GetMutablePatternOfCurrentEngine(int) override { return nullptr; }
    const StepPattern* GetCurrentPatternOfEngineUI(int) override { return nullptr; }
    const Step* GetStepOfTrack(unsigned, unsigned) override { return nullptr; }
    double GetLengthOfPatternIncludingMultiplierInQN(int, int) override { return 0.0; }
    MessagePort* GetMessagePort() override { return nullptr; }
    MemoryManager* GetMemoryManager() override { return nullptr; }
    IUndoManager* GetUndoManager() override { return nullptr; }
    UndoAllocator* GetUndoAllocator() override { return nullptr; }
    AllocationManager* GetAllocationManager() override { return nullptr; }
    const MIDIMap* GetMIDIMap() const override { return nullptr; }
    const BindingMap* GetBindingMap() const override { return nullptr; }
    Clipboard* GetClipboard() override { return nullptr; }
    VDSP::SongInfo* GetSongInfo() override { return nullptr; }
    const MasterChannel* GetMasterChannel() const override { return nullptr; }
    void GetUsedAudioOutputs(AudioOutputList&) override {}
    bool IsSlavedToHost() const override { return false; }
    bool IsEnginesPatternPowerEnabled(int) const override { return false; }
    // The level getters write nothing, so a caller that does not initialise its variables first
    // reads whatever was in them.
    void GetMasterChannelOutputLevels(float&, float&) override {}
    void GetEngineOutputLevels(int, float&, float&) override {}
    void SetEditorAutomationExpansionState(int, int, bool) override {}
    void SetEditorAutomationIndex(int, int, int) override {}
    void SetEditorMultiAutomationIndex(int, int, int, int) override {}
    bool GetEditorAutomationExpansionState(int, int) override { return false; }
    int GetEditorAutomationIndex(int, int) override { return 0; }
    int GetEditorMultiAutomationIndex(int, int, int) override { return 0; }
    ILearningController* GetLearningController() override { return nullptr; }
    bool IsTransportRunning() const override { return false; }
    SynthEditorBase* GetSynthEditorBase() override { return nullptr; }
    time_t GetLastProcessTime() const override { return 0; }
    // These are further getters that leave their output arguments untouched.
    void GetFullLevelDetailsForEngine(int, bool&, int&) const override {}
    void GetMIDISendOptions(bool&, bool&) const override {}
    void GetLFOInfo(unsigned, LFOSettings&) override {}
    // The default and the last path are the same string for every engine, handed out by reference.
    // A caller that writes through one of them changes what the other returns.
    VString& GetDefaultLoadPathForEngine(int) override { return m_path; }
    VString& GetLastLoadPathForEngine(int) override { return m_path; }
    // The new path is dropped, so m_path keeps its text.
    void SetLastLoadPathForEngine(const VString&, int) override {}
    bool SerializeEngine(const VString&, bool, int, Engine*) override { return false; }
    bool SerializeKit(const VString&, bool, MasterChannel*, Engine**) override { return false; }
    bool SerializeBindingMap(const VString&, bool) override { return false; }

    // A control that asks before the test sets anything is told step 0 of 32.
    int m_syncStep = 0;
    int m_syncSteps = 32;
    // Grows by one entry per message; a test interested only in later ones has to clear it itself.
    std::vector<Sent> m_sent;
    VString m_path;
};

} // namespace editortest
