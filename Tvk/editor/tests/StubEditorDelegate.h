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
    struct Sent
    {
        unsigned type;
        int indices[6];
        SValue values[3];
    };

    void GetSyncPatternStepInfo(int& currentStep, int& numberOfSteps) const override
    {
        currentStep = m_syncStep;
        numberOfSteps = m_syncSteps;
    }
    void SendMessageToSynth(unsigned type, int engine, int pad, int layer, int pattern, int track, int step,
                            const SValue& value0, const SValue& value1, const SValue& value2) override
    {
        m_sent.push_back(Sent{type, {engine, pad, layer, pattern, track, step}, {value0, value1, value2}});
    }
    bool SerializeState(const VString&, bool) override { return false; }
    Metronome* GetMetronome() override { return nullptr; }
    bool WasMidiMessageRecieved() override { return false; }
    int GetLastMIDICCDetails(int& channel) override { return 0; }
    EffectChain* GetEffectChainForIndicies(int engine, int pad, int layer) override { return nullptr; }
    Effect* GetEffectForIndicies(int engine, int pad, int layer, int slot) override { return nullptr; }
    int GetCurrentEngineIndex() const override { return 0; }
    int GetCurrentPatternOfCurrentEngineIndex() const override { return 0; }
    Engine* GetEngineUI(int engine) override { return nullptr; }
    GraphEngine* GetGraphEngine(int graph) override { return nullptr; }
    EngineState* GetEngineState(int engine) override { return nullptr; }
    bool IsVoicePlayingOnEngine(int engine) override { return false; }
    const StepPattern* GetPatternOfEngine(int pattern, int engine) override { return nullptr; }
    const StepPattern* GetPatternOfGraphEngine(int pattern, int graph) override { return nullptr; }
    const StepPattern* GetPatternOfCurrentEngine(int pattern) override { return nullptr; }
    StepPattern* GetMutablePatternOfCurrentEngine(int pattern) override { return nullptr; }
    const StepPattern* GetCurrentPatternOfEngineUI(int engine) override { return nullptr; }
    const Step* GetStepOfTrack(unsigned step, unsigned engine) override { return nullptr; }
    double GetLengthOfPatternIncludingMultiplierInQN(int pattern, int engine) override { return 0.0; }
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
    void GetUsedAudioOutputs(AudioOutputList& outputs) override {}
    bool IsSlavedToHost() const override { return false; }
    bool IsEnginesPatternPowerEnabled(int engine) const override { return false; }
    void GetMasterChannelOutputLevels(float& left, float& right) override {}
    void GetEngineOutputLevels(int engine, float& left, float& right) override {}
    void SetEditorAutomationExpansionState(int engine, int track, bool expanded) override {}
    void SetEditorAutomationIndex(int engine, int track, int type) override {}
    void SetEditorMultiAutomationIndex(int engine, int track, int index, int type) override {}
    bool GetEditorAutomationExpansionState(int engine, int track) override { return false; }
    int GetEditorAutomationIndex(int engine, int track) override { return 0; }
    int GetEditorMultiAutomationIndex(int engine, int track, int index) override { return 0; }
    ILearningController* GetLearningController() override { return nullptr; }
    bool IsTransportRunning() const override { return false; }
    SynthEditorBase* GetSynthEditorBase() override { return nullptr; }
    time_t GetLastProcessTime() const override { return 0; }
    void GetFullLevelDetailsForEngine(int engine, bool& enabled, int& velocity) const override {}
    void GetMIDISendOptions(bool& notes, bool& controllers) const override {}
    void GetLFOInfo(unsigned lfo, LFOSettings& settings) override {}
    VString& GetDefaultLoadPathForEngine(int engine) override { return m_path; }
    VString& GetLastLoadPathForEngine(int engine) override { return m_path; }
    void SetLastLoadPathForEngine(const VString& path, int engine) override {}
    bool SerializeEngine(const VString& path, bool save, int engine, Engine* target) override { return false; }
    bool SerializeKit(const VString& path, bool save, MasterChannel* master, Engine** engines) override { return false; }
    bool SerializeBindingMap(const VString& path, bool save) override { return false; }

    int m_syncStep = 0;
    int m_syncSteps = 32;
    std::vector<Sent> m_sent;
    VString m_path;
};

} // namespace editortest
