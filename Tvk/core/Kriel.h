#pragma once
// The instrument: one object per plug-in instance. It owns the model (8 drum
// engines, 4 graph engines, the master channel, the sequencers, the
// metronome, the MIDI map and the time information), the managers that join
// the audio thread and the editor thread (message port, memory manager,
// allocation manager, undo, clipboard, binding map) and the editor side. It
// answers the host through the VST interface and the model's objects,
// sequencers and managers through the delegate interfaces it implements.
//
// Threads. Construction, destruction and the calls that touch the editor
// side run on the host's user-interface thread under the process-wide UI
// lock; the audio calls never take it. Host parameter changes may come from
// any thread: the pending value is stored before its dirty flag (release),
// and the block takes the flag with an exchange before it reads the value
// (acquire), so no change is lost between the two.

#include "core/IEditorDelegate.h"
#include "core/IMemoryManagerDelegate.h"
#include "core/MasterChannel.h"
#include "core/MessagePort.h"
#include "core/SynthBase.h"

#include "editor/IBindingMapDelegate.h"
#include "editor/KeyboardAccelerator.h"

#include "effects/IEffectAllocationDelegate.h"
#include "effects/IUndoManager.h"

#include "model/AudioThreadLog.h"
#include "model/AutomationManager.h"
#include "model/Engine.h"
#include "model/EngineState.h"
#include "model/GraphEngine.h"
#include "model/IAutomationDelegate.h"
#include "model/IModulationSequencerDelegate.h"
#include "model/IStepSequencerDelegate.h"
#include "model/MIDIMap.h"
#include "model/Metronome.h"
#include "model/ModulationSequencer.h"
#include "model/StepSequencer.h"
#include "model/TimeInfo.h"

#include "VDSP/SongInfo.h"

#include "VFoundation/VData.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VStopWatch.h"

#include <atomic>
#include <thread>
#include <chrono>
#include <cstdint>
#include <vector>
#include <ctime>
#include <string>
#include <functional>
#include <optional>

class AllocationManager;
class Binding;
class BindingMap;
class Clipboard;
class Editor;
class MemoryManager;
class UndoAllocator;
class UndoManager;
class VoiceManager;
class VXMLFile;

class Kriel : public SynthBase,
              public IAutomationDelegate,
              public IStepSequencerDelegate,
              public IMessageHandler,
              public IEditorDelegate,
              public IMemoryManagerDelegate,
              public IEffectAllocationDelegate,
              public IUndoManagerDelegate,
              public IBindingMapDelegate,
              public IModulationSequencerDelegate
{
    V_DECLARE_CLASS(Kriel)
public:
    static constexpr int kNumberOfEngines = Defines::kNumberOfEngines;
    static constexpr int kNumberOfGraphEngines = Defines::kNumberOfGraphEngines;
    static constexpr int kNumberOfParameters = 32;
    static constexpr int kNumberOfInputs = 0;
    static constexpr int kNumberOfOutputs = 18;
    static constexpr int kNumberOfTemporaryBuffers = 27;
    // Each temporary buffer is this much longer than a block.
    static constexpr int kTemporaryBufferSlack = 128;
    static constexpr int kNumberOfEventRecords = 512;
    static constexpr int kEventRecordSize = 32;
    // The block length of the song information until the host gives one.
    static constexpr int kDefaultBlockSize = 128;
    static constexpr float kDefaultSampleRate = 44100.0f;
    static constexpr float kMaximumSampleRate = 384000.0f;
    // A host value must move at least this much to count as a change.
    static constexpr float kParameterChangeThreshold = 1e-6f;
    // "OvBr" read as a little-endian 32-bit integer.
    static constexpr VstInt32 kUniqueId = 'O' | ('v' << 8) | ('B' << 16) | ('r' << 24);
    // 1.0.0 build 6, most significant byte first.
    static constexpr VstInt32 kVersionNumber = (1 << 24) | (0 << 16) | (0 << 8) | 6;
    static constexpr int kCurrentIndex = -2;
    static constexpr int kCurrentIndexAlternative = 32767;
    static constexpr int kMasterChainIndex = -3;
    // Objects the audio thread can hand back with no DeallocationMessage free.
    static constexpr unsigned kHandBackRingCapacity = 1024;
    // Nesting levels of PostMessageToSynthImmediate.
    static constexpr int kImmediateMessageDepth = 4;

    static Kriel* New() { return nullptr; }

    // Builds the instrument, its managers and its editor side, then loads the
    // default sound. Throws what the set-up throws.
    explicit Kriel(audioMasterCallback host);
    ~Kriel() override;

    // ---- set-up (constructor only)
    void PerformInitialSetup();
    void SetupExceptionHandlers();
    void TraceVersionNumber();
    void SetupVSTAttributes();
    void SetupManagers();
    void SetupEngineState();
    void SetupMetronome();
    void UpdateSendActiveSensingFromOption();
    // Frees and makes the 27 temporary buffers for the block size.
    void InitializeTemporaryBuffers();
    void StartEditor();
    void SetupEditor(bool flag, int value);
    void StopEditor();
    void LoadDefaultPresets();
    void PerformShutdown();

    // ---- index conversion: -2 and 32767 name the current engine / pattern
    int ConvertEngineIndex(int engine) const;
    int ConvertPatternIndex(int pattern) const;
    void ConvertIndicies(int& engine, int& pad, int& layer, int& pattern, int& track, int& step) override;

    // ---- VST host interface
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    bool canParameterBeAutomated(VstInt32 index) override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;
    float GetDefaultValueForParam(VstInt32 index) override;
    void setProgram(VstInt32 program) override;
    bool setBypass(bool onOff) override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 frames) override;
    void resume() override;
    void suspend() override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    void process(float** inputs, float** outputs, VstInt32 frames) override;
    VstPlugCategory getPlugCategory() override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    bool getEffectName(char* name) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    // "OVDL" from our own hosts: "Menu" appends the menus to the
    // std::vector<VCtrl::VAppMenuRequestor> at ptr, "MCmd" runs the command
    // whose int is at ptr; a null ptr is refused.
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName) override;
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    void GetVersionString(bool withBuild, VString& text) override;
    VstInt32 processEvents(VstEvents* events) override;
    bool ProcessMIDIEvent(const VstMidiEvent* event) override;
    void UpdateSongInfo();
    void PanicAllEffects();
    void SendHostQuit();
    void SendAUUpdate();

    // The audio block's side of the host parameter changes: true (and the
    // value) when the parameter changed since the last take.
    bool TakeHostParameterChange(int index, float& value);
    bool IsHostParameterDirty(int index) const;

    // ---- documents
    bool SerializeState(const VString& path, bool save) override;
    bool SerializeEngine(const VString& path, bool save, int engine, Engine* target) override;
    bool SerializeKit(const VString& path, bool save, MasterChannel* master, Engine** engines) override;
    bool SerializeBindingMap(const VString& path, bool save) override;
    bool LoadEntireState(VXMLFile& file, bool unused);
    bool LoadEntireStateFromFile(const VString& path, bool checkDefault);
    // The whole-state document into a document opened for writing; false
    // when a part of it could not be written.
    bool WriteEntireState(VXMLFile& file);
    // Editor thread, for a caller that loads in between and holds the UI
    // lock throughout. LockSynthForLoad: posts e_lockSynthThread and looks
    // at the locked flag six times, sleeping between looks; true once the
    // synth is locked and its last block has ended. Else only the unlock is
    // posted (the queue is not run here, as the audio thread may be running
    // it), the alert shown when asked, and false answered.
    bool LockSynthForLoad(bool alertOnFailure);
    // After a successful LockSynthForLoad: e_removeDialog to the editor, the
    // synth-bound queue run on this thread (a locked block runs none), and
    // the locked flag cleared as the very last step.
    void UnlockSynthAfterLoad();
    // The pause between two looks at the locked flag; tests replace it.
    void SetLockLookSleep(std::function<void(std::chrono::milliseconds)> sleep);
    // While no block runs or has started for a while: the synth-locked flag
    // is set and true answered, so the caller loads with the audio thread
    // out; else the flag is as it was and the answer false.
    bool LockSynthWithoutAudio(bool& wasLocked);
    // Whether the stream runs no block and has started none for a while.
    bool IsStreamQuiet() const;
    // Host or editor thread, under the UI lock: sets the synth-locked flag
    // and waits up to wait for a block that began before it to end (at once
    // between blocks or without any). True with the audio thread out of the
    // model; false with the flag as it was.
    bool LockSynthBetweenBlocks(bool& wasLocked, std::chrono::milliseconds wait);
    // A host chunk that could not be loaded yet because a block on another
    // thread did not end in time: loaded by the next pass of the editor side
    // or the next getChunk, replaced by the next setChunk. Under the UI lock.
    bool HasPendingHostChunk() const { return !m_pendingHostChunk.empty(); }
    void LoadPendingHostChunk(std::chrono::milliseconds wait);
    // Held while the editor or host thread writes a document from the live
    // model: the UI lock (no new hand-over is posted meanwhile) and the end
    // of every hand-over in flight, waited for in small sleeps, with the
    // requests the editor side answers delivered here in place of the pass
    // this thread keeps out. A stream without blocks is not waited for: the
    // synth is locked, the hand-overs are carried out on this thread, and the
    // synth stays locked until the document is written, so that a block
    // coming back meanwhile renders silence and changes nothing. The wait is
    // bounded; a reader that gives up finds the model unsettled and writes
    // nothing (a possibly torn document would replace a whole one).
    class LiveModelReading
    {
    public:
        explicit LiveModelReading(Kriel& kriel);
        ~LiveModelReading();
        LiveModelReading(const LiveModelReading&) = delete;
        LiveModelReading& operator=(const LiveModelReading&) = delete;
        // False when hand-overs were still in flight as the wait gave up.
        bool IsSettled() const { return m_bSettled; }

    private:
        void AwaitHandOvers();
        // With the synth locked and no block under way: the hand-overs in
        // flight carried out on this thread.
        void CarryOutHandOvers();
        // The editor-bound messages in place of the editor side's pass: also
        // when this thread is inside that pass (a save from a message
        // handler or a menu command), which cannot deliver them before the
        // save returns.
        void DeliverEditorMessages();

        Kriel& m_kriel;
        bool m_bLocked = false;
        bool m_bWasLocked = false;
        bool m_bSettled = true;
    };
    // Held by the editor side's copies of live composite objects (undo
    // steps, the clipboard): the live-model reading when there is an
    // instrument, nothing otherwise. False when the model did not settle and
    // no copy may be made.
    class LiveModelCopy
    {
    public:
        explicit LiveModelCopy(Kriel* kriel)
        {
            if (kriel != nullptr)
                m_reading.emplace(*kriel);
        }
        bool IsSettled() const { return !m_reading || m_reading->IsSettled(); }

    private:
        std::optional<LiveModelReading> m_reading;
    };
    void ProcessTransportStopped();

    // ---- voices, sequencers and mixer
    Metronome* GetMetronome() override { return &m_metronome; }
    ModulationSequencer* GetModulationSequencer() override { return &m_modulationSequencer; }
    Engine* GetEngine(int engine) override;
    const Engine* GetConstEngine(int engine) const;
    Step* GetStep(unsigned step, unsigned pattern, unsigned engine) override;
    Track* GetTrack(unsigned engine, unsigned pattern) override;
    StepPattern* GetPattern(int pattern, int engine) override;
    float* GetTemporaryAudioBuffer(unsigned index) override;
    float GetTempo() override;
    float GetMasterPitch() override { return 0.0f; }
    bool IsEngineEffectivelyMuted(int engine) override;
    void SendVoiceMIDINote(double offset, unsigned engine, unsigned pad, unsigned velocity, unsigned channel,
                           bool on) override;
    void SendVoiceMIDICC(double offset, unsigned engine, unsigned controller, unsigned value) override;
    TimeInfo* GetTimeInfo() override { return &m_timeInfo; }
    VDSP::SongInfo* GetSongInfo() override { return &m_songInfo; }
    bool IsEngineTheCurrentEngine(unsigned engine) override;
    bool IsPatternTheCurrentPattern(unsigned engine, unsigned pattern) override;
    void SuppressStep(unsigned engine, unsigned pad) override;
    unsigned GetCurrentStep(unsigned engine) override;
    MessagePort* GetMessagePort() override { return m_pMessagePort; }
    BindingMap* GetBindingMap() override { return m_pBindingMap; }
    void SetEngineOutputLevel(float leftA, float leftB, float rightA, float rightB, unsigned engine) override;
    void VoiceDidStart(Voice* voice) override;
    bool IsEngineGateEnabled(int engine) override;
    EngineState* GetEngineState(int engine) override;
    IVoiceStarter* GetVoiceManager() override;
    VoiceManager* GetTheVoiceManager() const { return m_pVoiceManager; }
    int GetCurrentEngineIndex() const override { return m_liCurrentEngineIndex; }
    void SetEngineSoloStatus(int engine, bool solo);
    void SetEngineMuteStatus(int engine, bool mute);
    void RecalculateMixerEffectiveMuteStatus();
    void StartVoiceDelayed(int step, unsigned track, unsigned engine, unsigned velocity, double frameOffset,
                           double extra);
    // The eight engine states' levels and the two master levels.
    void ClearAllMeters();

    // ---- editor delegate
    void GetSyncPatternStepInfo(int& currentStep, int& numberOfSteps) const override;
    // Read and cleared by the editor.
    bool WasMidiMessageRecieved() override;
    int GetLastMIDICCDetails(int& channel) override;
    EffectChain* GetEffectChainForIndicies(int engine, int pad, int layer) override;
    Effect* GetEffectForIndicies(int engine, int pad, int layer, int slot) override;
    int GetCurrentPatternOfCurrentEngineIndex() const override;
    int GetCurrentPatternIndexOfCurrentEngine() const;
    Engine* GetEngineUI(int engine) override { return GetEngine(engine); }
    GraphEngine* GetGraphEngine(int graph) override;
    bool IsVoicePlayingOnEngine(int engine) override;
    const StepPattern* GetPatternOfEngine(int pattern, int engine) override;
    const StepPattern* GetPatternOfGraphEngine(int pattern, int graph) override;
    const StepPattern* GetPatternOfCurrentEngine(int pattern) override;
    StepPattern* GetMutablePatternOfCurrentEngine(int pattern) override;
    const StepPattern* GetCurrentPatternOfEngineUI(int engine) override;
    const Step* GetStepOfTrack(unsigned step, unsigned engine) override;
    double GetLengthOfPatternIncludingMultiplierInQN(int pattern, int engine) override;
    MemoryManager* GetMemoryManager() override { return m_pMemoryManager; }
    IUndoManager* GetUndoManager() override;
    UndoAllocator* GetUndoAllocator() override { return m_pUndoAllocator; }
    AllocationManager* GetAllocationManager() override { return m_pAllocationManager; }
    const MIDIMap* GetMIDIMap() const override { return &m_midiMap; }
    MIDIMap* GetMutableMIDIMap() { return &m_midiMap; }
    const BindingMap* GetBindingMap() const override { return m_pBindingMap; }
    Clipboard* GetClipboard() override { return m_pClipboard; }
    const MasterChannel* GetMasterChannel() const override { return &m_masterChannel; }
    MasterChannel* GetMutableMasterChannel() { return &m_masterChannel; }
    void GetUsedAudioOutputs(AudioOutputList& outputs) override;
    bool IsSlavedToHost() const override;
    bool IsEnginesPatternPowerEnabled(int engine) const override;
    void GetMasterChannelOutputLevels(float& left, float& right) override;
    void GetEngineOutputLevels(int engine, float& left, float& right) override;
    void SendMessageToSynth(unsigned type, int engine, int pad, int layer, int pattern, int track, int step,
                            const SValue& value0, const SValue& value1, const SValue& value2) override;
    void SetEditorAutomationExpansionState(int engine, int track, bool expanded) override;
    void SetEditorAutomationIndex(int engine, int track, int type) override;
    void SetEditorMultiAutomationIndex(int engine, int track, int index, int type) override;
    bool GetEditorAutomationExpansionState(int engine, int track) override;
    int GetEditorAutomationIndex(int engine, int track) override;
    int GetEditorMultiAutomationIndex(int engine, int track, int index) override;
    // The editor root's registry; null without an editor.
    ILearningController* GetLearningController() override;
    bool IsTransportRunning() const override { return m_timeInfo.m_bPlaying; }
    // The editor when it is the shell's kind, else null.
    SynthEditorBase* GetSynthEditorBase() override;
    AEffEditor* GetEditor() { return getEditor(); }
    time_t GetLastProcessTime() const override { return m_lastProcessTime; }
    void GetFullLevelDetailsForEngine(int engine, bool& enabled, int& velocity) const override;
    void GetMIDISendOptions(bool& notes, bool& controllers) const override;
    void GetLFOInfo(unsigned lfo, LFOSettings& settings) override;
    VString& GetDefaultLoadPathForEngine(int engine) override;
    VString& GetLastLoadPathForEngine(int engine) override;
    void SetLastLoadPathForEngine(const VString& path, int engine) override;
    const LFOSettings& GetGlobalLFOSettings(unsigned lfo) const { return m_globalLFOs[lfo < 2 ? lfo : 0]; }
    // Tests: sees every message the synth side handles, before it does, on
    // the thread that handles it. Null removes it.
    void SetSynthMessageTap(IMessageHandler* tap) { m_pSynthMessageTap.store(tap, std::memory_order_release); }

    // The editor the instrument made, while it is the plug-in's editor.
    Editor* GetProductEditor() const;

    // The editor side's pass, one at a time: the editor's tick, or the audio
    // thread of an offline render in its place. False when a pass runs.
    bool TryClaimEditorPass()
    {
        if (m_bEditorPassRunning.exchange(true, std::memory_order_acquire))
            return false;
        m_editorPassThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void ReleaseEditorPass()
    {
        m_editorPassThread.store(std::thread::id(), std::memory_order_relaxed);
        m_bEditorPassRunning.store(false, std::memory_order_release);
    }
    // Whether the calling thread is inside a pass (a handler it delivers to).
    bool IsEditorPassRunningOnThisThread() const
    {
        return m_bEditorPassRunning.load(std::memory_order_acquire) &&
               m_editorPassThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

    // ---- MIDI input and output (audio thread)
    // a before b: fewer delta frames; at equal frames a controller other than
    // 123 and 124 first; a null event last.
    static bool VSTEventOrder(VstEvent* a, VstEvent* b);
    // The kept events whose frames lie in from..to, both included.
    void ProcessVSTMIDIEvents(unsigned from, unsigned to);
    void ProcessMIDIEventAtIndex(unsigned index);
    bool ProcessMIDINoteOn(int channel, int note, int velocity, int frameOffset);
    bool ProcessMIDINoteOff(int channel, int note, int velocity, int frameOffset);
    void ProcessMIDINoteOnImmediate(int channel, int note, int velocity);
    void ProcessMIDINoteOffImmediate(int channel, int note, int velocity);
    void ProcessMIDICC(int channel, int controller, int value);
    // Staging of outgoing events: false when refused for lack of room.
    bool StageVoiceMIDINote(double frameOffset, unsigned engine, unsigned velocity, bool noteOn);
    bool StageVoiceMIDICC(double frameOffset, unsigned channel, unsigned controller, unsigned value);
    bool SendControlSurfaceShortMIDIMessage(double frameOffset, unsigned status, unsigned data1, unsigned data2);
    void ProcessVSTMIDIEventsSend(unsigned frames);
    void ProcessSendActiveSensingIfNeeded(unsigned frames);
    unsigned GetOutgoingCount() const { return m_uOutgoingCount; }
    // The kept incoming event of the block at index, in handling order.
    const VstMidiEvent* GetIncomingEvent(unsigned index) const
    {
        return index < m_uIncomingCount ? reinterpret_cast<const VstMidiEvent*>(m_pIncomingEvents) + index : nullptr;
    }
    const AutomationManager& GetAutomationManager() const { return m_automationManager; }
    unsigned GetIncomingCount() const { return m_uIncomingCount; }
    int GetActiveSensingCountdown() const { return m_liActiveSensingCountdown; }

    // ---- messages, hand-over and allocation
    void HandleMessage(Message* message) override;
    // Runs the whole synth-side dispatch at once on the calling thread (the
    // audio thread) with a message on the stack.
    void PostMessageToSynthImmediate(MessageType::EMessageType type, int engine, int pad, int layer, int pattern,
                                     int track, int step, const SValue& value0 = SValue(),
                                     const SValue& value1 = SValue(), const SValue& value2 = SValue());
    // The family handlers of the synth side, audio thread.
    void HandleTransportMessage(Message* message);
    void HandleMasterMessage(Message* message);
    void HandleBindingMessage(Message* message);
    void HandleSelectionMessage(Message* message);
    void HandleEffectChangeMessage(Message* message);
    void HandleEngineMessage(Message* message);
    void HandleGlobalMessage(Message* message);
    void HandlePatternMessage(Message* message);
    void HandlePatternAllocationMessage(Message* message);
    void HandleEffectAllocationMessage(Message* message);
    void HandleRecordingMessage(Message* message);
    void HandleHostAutomationMessage(Message* message);
    // At most one e_updatePattern per audio block.
    void PostPatternChangedMessage();
    // Every engine (drum and graph) switches to the slot.
    void SelectPattern(unsigned slot);
    // ---- transport and playback (audio thread)
    void HandlePlaybackChange(bool play);
    void SetCurrentTime(double position);
    void StoreTempo(double bpm);
    void StartPattern(double phase, unsigned slot);
    void StopPattern(unsigned slot);
    void SetPatternSyncMode(StepPattern::EPatternSyncMode mode, unsigned slot);
    bool IsPadSelectionFollowingMIDI() const { return m_bPadSelectionFollowsMIDI; }
    // The editor's engine selection (e_selectEngine); an engine outside 0..7 changes nothing.
    void SelectEngine(int engine);
    // e_resetKriel: global LFOs, master channel, bindings, transport, metronome.
    void ResetKriel();
    // ---- the audio block
    void Process(float** inputs, float** outputs, unsigned frames, bool fromHost);
    void PreProcess(float** inputs, float** outputs, unsigned frames);
    // processReplacing's block, in pieces of at most the block size.
    void ProcessInPieces(float** inputs, float** outputs, unsigned frames);
    void ClearOutputBuffers(float** outputs, unsigned frames);
    // Every queued synth-bound message to its handlers.
    void ProcessMessages();
    // The same on the calling thread for a stream that runs no block
    // (suspended, or quiet for a while), so that the edits posted meanwhile
    // reach the model. Never beside a block: one under way keeps them for
    // the next, and one that starts meanwhile renders silence and leaves
    // them alone; a locked synth is left to its load. True when the queue
    // was run.
    bool ProcessMessagesWithoutBlocks();
    void ProcessTimeInfo(unsigned frames);
    // Every random source (the voices', the sequencer's, each effect
    // place's) follows its own stream from the seed instead of the clock.
    void FollowRandomSeed(uint32_t seed);
    void ProcessVoices(float** outputs, unsigned frames);
    void ProcessMasterChannel(float** outputs, unsigned frames);
    void PostProcess(float** inputs, float** outputs, unsigned frames);
    // The bracket of an offline render; engine 0..7 renders that engine alone, 8 all.
    void PreExportSaveState(bool unused, int engine);
    void PostExportRestoreState();
    double GetProcessLoad() const { return m_dProcessLoad; }
    // For a whole-state load: whether a block runs now, and when (steady
    // clock, nanoseconds) the last one started; 0 before the first.
    bool IsBlockUnderWay() const { return m_bBlockUnderWay.load(std::memory_order_seq_cst); }
    int64_t GetLastBlockStartNanoseconds() const { return m_lastBlockStartNanos.load(std::memory_order_relaxed); }
    // Editor-bound messages delivered in place of the editor side's tick,
    // only when that is not running: from the audio thread when rendering
    // offline, and by a document writer waiting for hand-overs.
    void DeliverEditorMessagesOffline();
    void ProcessTransport();
    void ProcessTransportStarted();
    void StartPatternsOnPlaybackStarted();
    void StartPatternsOnPlaybackStarted(int engine);
    void HandleMIDIEventImmediate(const VstMidiEvent& event) override;
    bool ReturnVObjectToPool(VObjectRef<VObject>& object) override;
    // Hands an object the audio thread gives up to the editor side: through a
    // DeallocationMessage, else through the instrument's hand-back ring, else
    // kept alive (counted). The reference is empty afterwards. Audio thread.
    void HandBackObject(VObjectRef<VObject>& object);
    // Editor side: releases what the hand-back ring holds and writes out the
    // audio thread's log records.
    void ReleaseHandedBackObjects();
    unsigned GetHandBackLeakCount() const { return m_uHandBackLeaks.load(std::memory_order_relaxed); }
    int GetHandBackRingCount() const;
    void RequestEffectAllocation(unsigned int type, Effect* target, Effect* source, int slot, int identity1,
                                 int identity2, int identity3) override;

    // ---- component
    int GetParameterCount() const override { return 0; }
    void GetParameterName(int, VString&) const override {}
    float GetParameterValue(int) const override { return 0.0f; }
    void SetParameterValue(int, float) override {}
    int GetSubComponentCount() const override { return 0; }
    IComponent* GetSubComponent(int) override { return nullptr; }
    const char* GetComponentName() const override { return "Synth"; }
    VObject* GetObject() override { return static_cast<IComponent*>(this); }
    IComponent* GetParentComponent() const override { return nullptr; }
    bool IsParameterSerializable(int) const override { return false; }
    bool IsParameterHostMappable(int) const override { return false; }
    bool IsComponentHostMappable() const override { return false; }
    bool IsParameterMIDIMappable(int) const override { return false; }
    bool IsComponentMIDIMappable() const override { return false; }

    // ---- inspection
    bool IsSynthLocked() const { return m_bSynthLocked.load(std::memory_order_acquire); }
    bool IsSetupComplete() const { return m_bSetupComplete; }
    bool GetSendActiveSensing() const { return m_bSendActiveSensing; }
    int GetActiveSensingInterval() const { return m_liActiveSensingInterval; }
    float GetInverseSampleRate() const { return m_fInverseSampleRate; }
    const VstTimeInfo& GetDefaultTimeRecord() const { return m_defaultTimeRecord; }
    StepSequencer& GetStepSequencer() { return m_stepSequencer; }
    const VDSP::SongInfo& GetConstSongInfo() const { return m_songInfo; }
    KeyboardAccelerator& GetKeyboardAccelerator() { return m_keyboardAccelerator; }

    // ---- model edits of the message handlers (audio thread)
    // The chain an effect message addresses (engine -3 the master's, 0..7
    // with pad and layer -1 an engine's), null for anything else.
    EffectChain* GetEffectChainForMessage(const Message* message);
    // Moves the source's step array and state into the target (nothing for
    // a locked target); the replaced array goes back to the editor side.
    void AllocatePattern1ToPattern2(StepPattern* source, StepPattern* target, bool keepContents);
    void ClearPattern(unsigned slot);
    void ClearAllPatterns();
    void SetStepState(bool on, unsigned engine, unsigned slot, unsigned step, float velocity);
    void SetStepGraphState(unsigned engine, unsigned slot, unsigned step, float value, Step::EStepGraphItems item);
    void CopyStepState(Message* message, unsigned engine, unsigned slot, unsigned step);
    // e_updateTrack for a slot that is the engine's current pattern, with
    // the steps first .. end - 1 (-1 and -1: every step).
    void PostTrackChangeMessage(int engine, int slot, int track, int item, int first = -1, int end = -1);
    // The object of the value when it is of that class (or derives from it):
    // held by out, the value emptied. Anything else stays in the value and
    // counts as no object.
    static bool TakeObjectFromValue(SValue& value, const VClass* expected, VObjectRef<VObject>& out);
    // The depth of every drum and graph engine.
    void SetSwingTemplateDepth(double depth);

private:
    // The pitch base onto the 127-step grid documents load it on.
    static void PutPitchOnItsStep(Engine& engine);
    // e_updateEngineMuteSoloState to the editor, then the same to the synth.
    void PostMuteSoloState(int engine, bool effectivelyMuted, bool soloed);
    bool ReadEngineDocument(const VString& path, Engine& engine);
    // A parsed host chunk into the live model once the audio thread is out;
    // false (nothing loaded) when a block did not end within wait.
    bool LoadHostChunk(VXMLFile& file, std::chrono::milliseconds wait);
    // e_pasteEngine and e_loadEngine into a live engine.
    void PasteEngine(Engine& engine);
    void LoadEngine(Engine& engine, int e);
    // e_updateGraphTrack for every step of a graph engine's pattern.
    void PostGraphTrackChanged(int graph);
    // e_swapFXSlots on a chain.
    void SwapEffectSlots(EffectChain& chain, Message* message);
    // e_pastePattern: each engine's clipboard pattern to the editor side.
    void PastePatterns(int pattern);
    // e_updateSelectedPatternChanged for drum engine 0 after a clear.
    void PostFirstEnginePatternSelected();
    // A MIDI map item's engine: -666 and -1 name the current engine.
    int ResolveMIDIMapEngine(int engine) const;
    bool StageMIDIEvent(double frameOffset, int status, int data1, int data2, AudioThreadLog::ERecordKind warning,
                        const char* method);
    void HandOutgoingListToHost();
    // Index 0..7 a drum engine, 8..11 a graph engine.
    EngineState* GetAnyEngineState(int index);
    StepPattern* GetAnyEnginePattern(int index, unsigned slot);
    void StartPatternsOnPlaybackStartedForIndex(int index);

    VFoundation::VRelaxed<time_t> m_lastProcessTime = 0;
    // The bytes the last getChunk handed out, and the text it wrote them
    // from: both kept, so that each call writes into memory already made.
    std::string m_hostChunkBytes;
    VString m_hostChunkText;
    // The bytes of a host chunk waiting to be loaded; under the UI lock.
    std::string m_pendingHostChunk;
    double m_dProcessLoad = 0.0;
    std::function<void(std::chrono::milliseconds)> m_lockLookSleep;
    float m_fInverseSampleRate = 1.0f / kDefaultSampleRate;
    VStopWatch m_processStopWatch;
    bool m_bPatternChanged = false;
    bool m_bPadSelectionFollowsMIDI = true;
    std::atomic<bool> m_bSynthLocked{false};
    std::atomic<bool> m_bBlockUnderWay{false};
    // Held while ProcessMessagesWithoutBlocks runs the queue.
    std::atomic<bool> m_bMessagesTakenOffBlock{false};
    // Blocks (or pieces) that found the synth locked at their start.
    std::atomic<unsigned> m_uLockedBlocks{0};
    std::atomic<int64_t> m_lastBlockStartNanos{0};
    // A seed asked for by the host (bit 32 set), taken by the next block.
    std::atomic<uint64_t> m_pendingRandomSeed{0};
    EngineState m_spareEngineStates[kNumberOfEngines];
    bool m_exportMuteBackup[kNumberOfEngines] = {};
    bool m_exportSoloBackup[kNumberOfEngines] = {};
    TimeInfo m_exportTimeInfoBackup;
    // What a whole-state document writes of the time info while blocks run;
    // under the UI lock.
    TimeInfo m_writtenTimeInfo;
    Engine m_engines[kNumberOfEngines];
    GraphEngine m_graphEngines[kNumberOfGraphEngines];
    VFoundation::VRelaxed<int32_t> m_liCurrentEngineIndex = 0;
    LFOSettings m_globalLFOs[2];
    MasterChannel m_masterChannel;
    // Raised by the block, read and cleared by the editor side.
    std::atomic<float> m_masterPeakLevels[2] = {{0.0f}, {0.0f}};
    StepSequencer m_stepSequencer;
    ModulationSequencer m_modulationSequencer;
    AutomationManager m_automationManager;
    Metronome m_metronome;
    MemoryManager* m_pMemoryManager = nullptr;
    VoiceManager* m_pVoiceManager = nullptr;
    AllocationManager* m_pAllocationManager = nullptr;
    Clipboard* m_pClipboard = nullptr;
    UndoManager* m_pUndoManager = nullptr;
    UndoAllocator* m_pUndoAllocator = nullptr;
    MessagePort* m_pMessagePort = nullptr;
    VObjectRef<Binding> m_targetLearnBinding;
    // Made at set-up: the host-automation step copies a matching binding
    // into it, so the audio thread makes no object.
    VObjectRef<Binding> m_automationBinding;
    BindingMap* m_pBindingMap = nullptr;
    MIDIMap m_midiMap;
    // Controller and channel as one word: 16 bits each, -1 for none.
    static constexpr uint32_t kNoControlDetails = 0xFFFFFFFFu;
    static uint32_t PackControlDetails(int controller, int channel)
    {
        return static_cast<uint32_t>(static_cast<uint16_t>(controller)) |
               static_cast<uint32_t>(static_cast<uint16_t>(channel)) << 16;
    }
    // Raised by the block, read and cleared by the editor in one exchange.
    VFoundation::VRelaxed<bool> m_bMIDIReceived = false;
    // The last controller and its channel in one word (PackControlDetails),
    // so that the editor's exchange never pairs one with another's channel.
    VFoundation::VRelaxed<uint32_t> m_lastControlDetails = kNoControlDetails;
    // Written by setParameter on any thread, taken by the block.
    std::atomic<bool> m_hostParameterDirty[kNumberOfParameters];
    std::atomic<float> m_hostParameterValues[kNumberOfParameters];
    VstEvents* m_pHostEventList = nullptr;
    char* m_pIncomingEvents = nullptr;
    VstEvents* m_pOutgoingList = nullptr;
    VstMidiEvent m_outgoingStaging[kNumberOfEventRecords];
    unsigned m_uOutgoingCount = 0;
    unsigned m_uIncomingCount = 0;
    // The frames of the block whose events are being handled.
    unsigned m_uiBlockFrames = 0;
    // A block longer than the block size runs in pieces: whether this piece
    // is the last, and where it starts in the host's block.
    bool m_bFinalPiece = true;
    unsigned m_uiSendOffset = 0;
    VstTimeInfo* m_pHostTimeRecord = nullptr;
    VstTimeInfo m_defaultTimeRecord;
    TimeInfo m_timeInfo;
    VDSP::SongInfo m_songInfo;
    VDSP::SongInfoSetter m_songInfoSetter;
    float* m_temporaryBuffers[kNumberOfTemporaryBuffers] = {};
    KeyboardAccelerator m_keyboardAccelerator;
    int m_liActiveSensingCountdown = 44100;
    int m_liActiveSensingInterval = 44100;
    // Options the editor sets while blocks read them.
    VFoundation::VRelaxed<bool> m_bSendActiveSensing = true;
    VFoundation::VRelaxed<bool> m_bSendMIDINotes = true;
    VFoundation::VRelaxed<bool> m_bSendMIDICCs = true;
    bool m_bSetupComplete = false;
    VString m_lastLoadPaths[kNumberOfEngines];
    VString m_defaultLoadPaths[kNumberOfEngines];
    // Objects the audio thread gave up when no DeallocationMessage was free;
    // emptied by the editor side's tick.
    VObjectRingBufferTmpl<VObject>* m_pHandBackRing = nullptr;
    // Editor side only: handed-back objects still shared with their caller.
    std::vector<VObject*> m_handBackPending;
    std::atomic<unsigned> m_uHandBackLeaks{0};
    Message* m_immediateMessages[kImmediateMessageDepth] = {};
    int m_immediateDepth = 0;
    unsigned m_uHandBackLeaksReported = 0;
    std::atomic<IMessageHandler*> m_pSynthMessageTap{nullptr};
    std::atomic<bool> m_bEditorPassRunning{false};
    std::atomic<std::thread::id> m_editorPassThread{std::thread::id()};
};
