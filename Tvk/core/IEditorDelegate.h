/*
 * Gives panels and managers one abstract view of the instrument, so they depend on these calls and
 * not on the class behind them. Lookups take plain numbers for engine, pattern, pad, layer or slot
 * and may answer null, which callers must test before use. Some results come back through
 * reference arguments, and a few of those stay untouched when the engine is unknown, so callers
 * should set them first. Loading and saving sit in a small base interface, so code that only reads
 * and writes documents need not see the rest.
 */
#pragma once
// How the editor's panels (and the undo and allocation managers) see the
// instrument: they read the model through these operations and change it
// only by messages. Every pointer answered stays owned by the instrument.

#include "model/AudioOutputObject.h"
#include "model/LFOSettings.h"

#include "VFoundation/VArray.h"
#include "VFoundation/VString.h"
#include "VFoundation/VValue.h"

class AllocationManager;
class BindingMap;
class Clipboard;
class Effect;
class EffectChain;
class Engine;
class EngineState;
class GraphEngine;
class ILearningController;
class IUndoManager;
class MasterChannel;
class MemoryManager;
class MessagePort;
class Metronome;
class MIDIMap;
class Step;
class StepPattern;
class SynthEditorBase;
class UndoAllocator;

namespace VDSP {
class SongInfo;
}

// The four documents; save true writes, false reads; true on success.
class ISerializationDelegate
{
public:
    virtual ~ISerializationDelegate() {}
    virtual bool SerializeState(const VString& path, bool save) = 0;
    // Takes both a number and an object: the default presets, for instance, are read with engine
    // number i into &m_engines[i].
    virtual bool SerializeEngine(const VString& path, bool save, int engine, Engine* target) = 0;
    virtual bool SerializeKit(const VString& path, bool save, MasterChannel* master, Engine** engines) = 0;
    virtual bool SerializeBindingMap(const VString& path, bool save) = 0;
};

class IEditorDelegate : public ISerializationDelegate
{
public:
    typedef VArray1<AudioOutputs::EAudioOutputs> AudioOutputList;

    ~IEditorDelegate() override {}

    virtual void GetSyncPatternStepInfo(int& currentStep, int& numberOfSteps) const = 0;
    virtual Metronome* GetMetronome() = 0;
    virtual bool WasMidiMessageRecieved() = 0;
    // The last control number (the channel in channel), then both -1.
    virtual int GetLastMIDICCDetails(int& channel) = 0;
    // Kriel answers the master chain for its own reserved engine number, whatever pad and layer
    // are; for any other engine both must be -1, or the answer is null.
    virtual EffectChain* GetEffectChainForIndicies(int engine, int pad, int layer) = 0;
    virtual Effect* GetEffectForIndicies(int engine, int pad, int layer, int slot) = 0;
    virtual int GetCurrentEngineIndex() const = 0;
    virtual int GetCurrentPatternOfCurrentEngineIndex() const = 0;
    virtual Engine* GetEngineUI(int engine) = 0;
    virtual GraphEngine* GetGraphEngine(int graph) = 0;
    virtual EngineState* GetEngineState(int engine) = 0;
    virtual bool IsVoicePlayingOnEngine(int engine) = 0;
    virtual const StepPattern* GetPatternOfEngine(int pattern, int engine) = 0;
    virtual const StepPattern* GetPatternOfGraphEngine(int pattern, int graph) = 0;
    virtual const StepPattern* GetPatternOfCurrentEngine(int pattern) = 0;
    virtual StepPattern* GetMutablePatternOfCurrentEngine(int pattern) = 0;
    virtual const StepPattern* GetCurrentPatternOfEngineUI(int engine) = 0;
    virtual const Step* GetStepOfTrack(unsigned step, unsigned engine) = 0;
    // Counted in quarter notes after the engine's tempo multiplier: a pattern of 4 at multiplier 2
    // lasts 2. An unknown engine or a multiplier below 0.001 gives 0, so callers must not divide
    // by the result unchecked.
    virtual double GetLengthOfPatternIncludingMultiplierInQN(int pattern, int engine) = 0;
    virtual MessagePort* GetMessagePort() = 0;
    virtual MemoryManager* GetMemoryManager() = 0;
    virtual IUndoManager* GetUndoManager() = 0;
    virtual UndoAllocator* GetUndoAllocator() = 0;
    virtual AllocationManager* GetAllocationManager() = 0;
    virtual const MIDIMap* GetMIDIMap() const = 0;
    virtual const BindingMap* GetBindingMap() const = 0;
    virtual Clipboard* GetClipboard() = 0;
    virtual VDSP::SongInfo* GetSongInfo() = 0;
    virtual const MasterChannel* GetMasterChannel() const = 0;
    // The list is emptied first, then holds each output in use once, in ascending order.
    virtual void GetUsedAudioOutputs(AudioOutputList& outputs) = 0;
    virtual bool IsSlavedToHost() const = 0;
    virtual bool IsEnginesPatternPowerEnabled(int engine) const = 0;
    virtual void GetMasterChannelOutputLevels(float& left, float& right) = 0;
    virtual void GetEngineOutputLevels(int engine, float& left, float& right) = 0;
    // Gives no answer: a type out of range or the lack of a free message drops the request
    // silently.
    virtual void SendMessageToSynth(unsigned type, int engine, int pad, int layer, int pattern, int track, int step,
                                    const SValue& value0, const SValue& value1, const SValue& value2) = 0;
    virtual void SetEditorAutomationExpansionState(int engine, int track, bool expanded) = 0;
    virtual void SetEditorAutomationIndex(int engine, int track, int type) = 0;
    virtual void SetEditorMultiAutomationIndex(int engine, int track, int index, int type) = 0;
    virtual bool GetEditorAutomationExpansionState(int engine, int track) = 0;
    virtual int GetEditorAutomationIndex(int engine, int track) = 0;
    virtual int GetEditorMultiAutomationIndex(int engine, int track, int index) = 0;
    virtual ILearningController* GetLearningController() = 0;
    virtual bool IsTransportRunning() const = 0;
    virtual SynthEditorBase* GetSynthEditorBase() = 0;
    virtual time_t GetLastProcessTime() const = 0;
    virtual void GetFullLevelDetailsForEngine(int engine, bool& enabled, int& velocity) const = 0;
    virtual void GetMIDISendOptions(bool& notes, bool& controllers) const = 0;
    // Only LFOs 0 and 1 have stored settings; other numbers give a default-made LFOSettings.
    virtual void GetLFOInfo(unsigned lfo, LFOSettings& settings) = 0;
    // A reference must name something, so an unknown engine gets the entry of engine 0; writing
    // through it would change that path.
    virtual VString& GetDefaultLoadPathForEngine(int engine) = 0;
    virtual VString& GetLastLoadPathForEngine(int engine) = 0;
    virtual void SetLastLoadPathForEngine(const VString& path, int engine) = 0;
};
