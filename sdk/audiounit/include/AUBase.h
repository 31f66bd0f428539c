#pragma once
// The base of every Audio Unit: scopes and elements, stream formats, the
// maximum frames per slice and element buffers, property and parameter
// dispatch, rendering, state, presets, the host's musical-time callbacks,
// property listeners, and the component dispatch of the Audio Unit
// selectors.
//
// Property dispatch asks the subclass first: its GetPropertyInfo,
// GetProperty and SetProperty; when they answer
// kAudioUnitErr_InvalidProperty the base answers the standard properties
// (class info, connection, sample rate, parameter list and info, stream
// format, element count, latency, supported channels, maximum frames, UI
// component list, tail time, render callback, factory presets, host
// callbacks, present and current preset, element name).
//
// Exceptions: the element accessors throw an OSStatus (for example
// kAudioUnitErr_InvalidElement); ComponentEntryDispatch turns a thrown
// OSStatus into its value, std::bad_alloc into -108 and anything else
// into -1.

#include <vector>

#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include "AUInputElement.h"
#include "AUOutputElement.h"
#include "AUScopeElement.h"
#include "CAStreamBasicDescription.h"
#include "ComponentBase.h"

class AUBase : public ComponentBase
{
public:
    // Global, input, output, group and part.
    enum
    {
        kNumScopes = 5
    };
    // The maximum frames per slice a unit starts with.
    enum
    {
        kDefaultMaxFramesPerSlice = 1156
    };

    AUBase(ComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
           UInt32 numGroupElements = 0, UInt32 numPartElements = 0);
    virtual ~AUBase();

    // Creates the elements with the constructor's counts, unless a scope
    // has been initialised already.
    virtual void PostConstructor();
    void CreateElements();
    // The element of a scope: AUInputElement, AUOutputElement or AUElement.
    virtual AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element);

    // ---- life
    virtual OSStatus Initialize();
    virtual void Cleanup();
    virtual OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement);
    bool IsInitialized() const { return mInitialized; }
    bool HasBegunInitializing() const { return mHasBegunInitializing; }
    // What the initialise, uninitialise and reset selectors run.
    OSStatus DoInitialize();
    void DoCleanup();
    OSStatus DoReset(AudioUnitScope inScope, AudioUnitElement inElement);

    // ---- properties
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     UInt32& outDataSize, Boolean& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 const void* inData, UInt32 inDataSize);
    // The base's own answers for the standard properties.
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                     UInt32& outDataSize, Boolean& outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 void* outData);
    OSStatus DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 const void* inData, UInt32 inDataSize);
    // Subclass first, then the base (the get and set selectors).
    OSStatus DoGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                               UInt32& outDataSize, Boolean& outWritable);
    OSStatus DoGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                           void* outData, UInt32& ioDataSize);
    OSStatus DoSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                           const void* inData, UInt32 inDataSize);

    // Property listeners, told by PropertyChanged.
    OSStatus AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                 void* inProcRefCon);
    OSStatus RemovePropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                    void* inProcRefCon, bool refConSpecified);
    void PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement);

    // ---- parameters
    // Default: the parameters stored in the scope's element with the most.
    virtual OSStatus GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList,
                                      UInt32& outNumParameters);
    // Default: kAudioUnitErr_InvalidParameter.
    virtual OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo);
    // Default: the element's parameter storage.
    virtual OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                  AudioUnitParameterValue& outValue);
    virtual OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                  AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames);

    // ---- rendering
    // Renders every output bus for one time stamp. Default: noErr.
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                            UInt32 inNumberFrames);
    // The render selector: checks (initialised, frames, bus, buffer count),
    // hands the host's buffers to the bus, calls Render once per time stamp
    // and hands the bus's buffers back.
    OSStatus DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                      UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList& ioData);
    // Sizes every input and output element's buffers to the maximum frames.
    virtual void ReallocateBuffers();
    // Stores the maximum, reallocates the buffers when they exist (an
    // initialised unit) and announces the change.
    virtual void SetMaxFramesPerSlice(UInt32 nFrames);
    UInt32 GetMaxFramesPerSlice() const { return mMaxFramesPerSlice; }

    // ---- formats and buses
    virtual OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                        const CAStreamBasicDescription& inPrevFormat,
                                        const CAStreamBasicDescription& inNewFormat);
    // Default: the Audio Unit canonical format.
    virtual bool ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                             const CAStreamBasicDescription& inNewFormat);
    // Entries of the supported-channels table; 0 leaves the property
    // unavailable. outInfo may be NULL.
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);
    // Default: not while initialised.
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
    // Default: false.
    virtual bool BusCountWritable(AudioUnitScope scope);
    virtual OSStatus SetConnection(const AudioUnitConnection& inConnection);
    // The global scope's format is output 0's.
    const CAStreamBasicDescription& GetStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement);
    // StreamFormatWritable, and never an input fed by a connection.
    bool IsStreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
    static bool FormatIsCanonical(const CAStreamBasicDescription& format);

    // ---- latency, tail
    virtual Float64 GetLatency();
    virtual Float64 GetTailTime();
    // Default: false (the tail-time property is not offered).
    virtual bool SupportsTail();

    // ---- state and presets
    // Default: kAudioUnitErr_InvalidProperty.
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef inData);
    // Default: kAudioUnitErr_InvalidProperty (no factory presets).
    virtual OSStatus GetPresets(CFArrayRef* outData) const;
    // Default: kAudioUnitErr_InvalidPropertyValue.
    virtual OSStatus NewFactoryPresetSet(const AUPreset& inNewFactoryPreset);
    // The present preset (the name stays the unit's).
    AUPreset GetPresentPreset() const { return mCurrentPreset; }

    // ---- views
    virtual int GetNumCustomUIComponents();
    virtual void GetUIComponentDescs(ComponentDescription* inDescArray);

    // ---- scopes and elements
    AUScope& GetScope(AudioUnitScope inScope);
    AUScope& GlobalScope() { return mScopes[kAudioUnitScope_Global]; }
    AUScope& Inputs() { return mScopes[kAudioUnitScope_Input]; }
    AUScope& Outputs() { return mScopes[kAudioUnitScope_Output]; }
    AUScope& Groups() { return mScopes[kAudioUnitScope_Group]; }
    AUScope& Parts() { return mScopes[kAudioUnitScope_Part]; }
    AUElement* Globals() { return mScopes[kAudioUnitScope_Global].GetElement(0); }
    // NULL when the element does not exist; throws for a bad scope.
    AUElement* GetElement(AudioUnitScope inScope, AudioUnitElement inElement);
    // These throw kAudioUnitErr_InvalidElement for a bus that does not exist.
    AUElement* SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement);
    AUIOElement* GetIOElement(AudioUnitScope inScope, AudioUnitElement inElement);
    AUInputElement* GetInput(AudioUnitElement inElement);
    AUOutputElement* GetOutput(AudioUnitElement inElement);
    AUInputElement* Input(AudioUnitElement inElement) { return GetInput(inElement); }
    AUOutputElement* Output(AudioUnitElement inElement) { return GetOutput(inElement); }

    // ---- the host's musical time (kAudioUnitProperty_HostCallbacks).
    // Each answers kAudioUnitErr_CannotDoInCurrentContext, writing nothing,
    // when the host gave no such callback; otherwise the callback's result.
    OSStatus CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo);
    OSStatus CallHostMusicalTimeLocation(UInt32* outDeltaSampleOffsetToNextBeat, Float32* outTimeSig_Numerator,
                                         UInt32* outTimeSig_Denominator, Float64* outCurrentMeasureDownBeat);
    OSStatus CallHostTransportState(Boolean* outIsPlaying, Boolean* outTransportStateChanged,
                                    Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                    Float64* outCycleStartBeat, Float64* outCycleEndBeat);

    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* This);

protected:
    // Forgets the last rendered time stamp: the next render renders.
    void ResetRenderTime();

    HostCallbackInfo mHostCallbackInfo;

private:
    struct PropertyListener
    {
        AudioUnitPropertyID propertyID;
        AudioUnitPropertyListenerProc proc;
        void* refCon;
    };

    bool NeedsToRender(const AudioTimeStamp& inTimeStamp) const;

    AUScope mScopes[kNumScopes];
    UInt32 mInitNumInputEls;
    UInt32 mInitNumOutputEls;
    UInt32 mInitNumGroupEls;
    UInt32 mInitNumPartEls;
    bool mElementsCreated;
    bool mInitialized;
    bool mHasBegunInitializing;
    bool mBuffersAllocated;
    UInt32 mMaxFramesPerSlice;
    bool mRenderedOnce;
    Float64 mLastRenderSampleTime;
    AUPreset mCurrentPreset;
    std::vector<PropertyListener> mPropertyListeners;
};
