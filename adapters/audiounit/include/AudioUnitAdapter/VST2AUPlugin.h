#pragma once
// The Audio Unit adapter: one template over the three component flavours.
// Each instance hosts its own instrument in-process (VST2AU's in-process
// host, made on the first request that needs it) and turns the unit's
// buses, render calls, MIDI and musical time into the host object's calls.
//
// Threads: Render, and within it GetTimeInfo and IsOfflineRender, on the
// host's render thread; HandleMidiEvent on the host's MIDI thread (the host
// object queues it for the next block); everything else on the host's other
// threads. The adapter takes no lock; opening runs under the platform's
// component-open mutex.

#include "AudioUnitAdapter/AuEntryPointBases.h"
#include "AudioUnitAdapter/VST2AUPluginBase.h"
#include "AudioUnitAdapter/VST2AUPluginInterface.h"

#include "VstWrapper/PluginWrapper.h"

#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <cstdint>

// The editor's view object (the Cocoa one on macOS).
class VST2AUViewBase;

template <class TEntryBase>
class CVST2AUPlugin : public TEntryBase, public VST2AU::CPluginWrapperCallback, public CVST2AUPluginInterface
{
public:
    static constexpr UInt32 kVersion = 0x15000;
    static constexpr int kChannelTableSize = 256;
    static constexpr size_t kInitialScratchBytes = 32768;

    explicit CVST2AUPlugin(ComponentInstance instance);
    ~CVST2AUPlugin() override;
    CVST2AUPlugin(const CVST2AUPlugin&) = delete;
    CVST2AUPlugin& operator=(const CVST2AUPlugin&) = delete;

    // ---- platform operations
    void PostConstructor() override;
    OSStatus Version() override;
    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    Float64 GetLatency() override;
    Float64 GetTailTime() override;

    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames) override;
    void ReallocateBuffers() override;
    void SetMaxFramesPerSlice(UInt32 frames) override;
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                const CAStreamBasicDescription& inPrevFormat,
                                const CAStreamBasicDescription& inNewFormat) override;
    bool ValidFormat(AudioUnitScope scope, AudioUnitElement element,
                     const CAStreamBasicDescription& format) override;
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
    bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element) override;
    bool BusCountWritable(AudioUnitScope scope) override;
    OSStatus SetConnection(const AudioUnitConnection& connection) override;

    // ---- properties, presets and views (VST2AUPluginProperties.h)
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         const void* inData, UInt32 inDataSize) override;
    // No factory presets; choosing one changes nothing.
    OSStatus GetPresets(CFArrayRef* outData) const override;
    OSStatus NewFactoryPresetSet(const AUPreset& inNewFactoryPreset) override;
    // No Carbon view is described, so none is reported.
    int GetNumCustomUIComponents() override;
    void GetUIComponentDescs(ComponentDescription* inDescArray) override;

    // ---- parameters (VST2AUPluginParameters.h): the plug-in's, one to one,
    // on the global scope and element 0
    OSStatus GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList,
                              UInt32& outNumParameters) override;
    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                          AudioUnitParameterValue& outValue) override;
    OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                          AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames) override;

    // ---- saved state (VST2AUPluginState.h): the plug-in's chunk
    OSStatus SaveState(CFPropertyListRef* outData) override;
    OSStatus RestoreState(CFPropertyListRef inData) override;

    // ---- the editor view object (VST2AUPluginEditor.h)
    void SetEditorObject(VST2AUViewBase* view) override;
    void CreateEditor(void* nativeView) override;
    void EditorViewClosing(void* nativeView) override;

    // ---- added by the adapter (the music device overrides its base's)
    virtual ComponentInstance _GetComponentInstance() override;
    void UpdateParamName(int32_t index) override;
    void UpdateAllParamNames() override;
    // Flavours with MIDI input: channel messages to the plug-in's queue.
    virtual OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 inStartFrame);
    // Notes reach the plug-in as MIDI only: -1.
    virtual OSStatus StartNote(MusicDeviceInstrumentID instrument, MusicDeviceGroupID group,
                               NoteInstanceID* outNoteInstanceID, UInt32 inOffsetSampleFrame,
                               const MusicDeviceNoteParams& params);
    virtual OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID note, UInt32 inOffsetSampleFrame);
    virtual OSStatus PrepareInstrument(MusicDeviceInstrumentID instrument);
    virtual OSStatus ReleaseInstrument(MusicDeviceInstrumentID instrument);
    bool IsOfflineRender() override;
    void LoadPluginIfNeeded() override;
    void DaeYieldCriticalSection() override;
    void NotifyAutomate(int32_t index, float value) override;
    void InitialDelayChanged(int32_t frames) override;
    void LockControlForEditing(int32_t index, int32_t begin) override;
    void ResizeWindow(int32_t width, int32_t height) override;
    void IdleTimerCallback() override;
    // The plug-in's MIDI output is dropped.
    void ReceiveMidiEvents(VstEvents* events) override;
    // Request 123456 rebuilds the parameter names; every request answers 0.
    int32_t HostVendorSpecific(int64_t index, int64_t value, void* ptr, float opt) override;
    VST2AU::CPluginWrapperLite* GetWrapper() override;
    VstTimeInfo* DirectGetTimeInfo() override;
    // The musical time of the block being rendered, or none when the host
    // gives no tempo (the host object then answers its own record).
    virtual VstTimeInfo* GetTimeInfo(int32_t filter);
    void Idle() override;
    virtual UInt32 GetMaxFramesPerSlice();
    // The plug-in's value of a parameter, unchanged in both directions.
    virtual void SetParameterTranslated(int32_t index, float value);
    virtual float GetParameterTranslated(int32_t index);

protected:
    using EntryBase = TEntryBase;

    // The rate the plug-in starts with: m_sampleRate, or 44100 for 1.0 or less.
    double PluginSampleRate() const;
    // The plug-in's counts, 0 when it has none.
    int32_t PluginInputs() const;
    int32_t PluginOutputs() const;
    // Points the scratch channels (the whole table, the first two inputs,
    // every output) at the scratch buffer.
    void PointChannelsAtScratch();
    // An empty string, or the text decoded as UTF-8.
    static CFStringRef NewName(const char* text);
    // Dispatcher call 34's label for plug-in output p, or false.
    bool OutputLabel(int32_t p, VstPinProperties& pin);
    void MakeParameterNames();
    void MakeBusNames();
    // Entry i of the parameter names, made again from the plug-in's name.
    void RebuildParamName(int32_t index);
    // Property 31 and property 33.
    OSStatus GetCocoaView(void* outData);
    OSStatus GetParameterText(void* outData);
    OSStatus SetBypass(UInt32 bypass);
    // The plug-in's parameter count, 0 without a plug-in.
    int32_t ParameterCount();

    // Detaches the held editor view object and destroys it.
    void DropEditorObject();

    VST2AU::CPluginWrapperLite* m_pluginWrapper = nullptr;
    VST2AUViewBase* m_editorView = nullptr;
    AudioTimeStamp m_renderTimeStamp;
    double m_sampleRate = 44100.0;
    UInt32 m_bypass = 0;
    UInt32 m_renderQuality = 127;
    bool m_offlineRender = false;
    CFStringRef* m_parameterNames = nullptr;
    int32_t m_parameterNameCount = 0;
    CFStringRef* m_busNames = nullptr;
    int32_t m_busNameCount = 0;
    float** m_inputChannels = nullptr;
    int32_t m_inputChannelCount = 0;
    float** m_outputChannels = nullptr;
    int32_t m_outputChannelCount = 0;
    float* m_scratchBuffer = nullptr;
    UInt32 m_scratchFrames = 0;
    float* m_channelTable[kChannelTableSize];
    VstTimeInfo m_timeInfo;
};

extern template class CVST2AUPlugin<CAuEntryPointMusicDeviceBase>;
extern template class CVST2AUPlugin<CAuEntryPointAUEffectBase>;
extern template class CVST2AUPlugin<CAuEntryPointAUMIDIEffectBase>;
