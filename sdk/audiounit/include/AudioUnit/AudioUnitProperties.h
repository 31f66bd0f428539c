/*
 * Gives the ids and memory layouts that a host and a unit exchange through the property calls. The
 * id decides what type the untyped data pointer refers to, while scope and element say which part
 * of the unit is meant. Records travel as raw bytes with a byte count, so field order and field
 * sizes belong to the binary interface. Core Foundation references inside them are bare pointers,
 * so who releases them has to be settled for each property.
 */
#pragma once
// Audio Unit scopes, property ids and the records properties carry:
// connections, render callbacks, channel configurations, parameter
// information, presets and the host's musical-time callbacks.

#include <AudioUnit/AUComponent.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    // Global has the single element 0; in the input and output scopes an element is a bus.
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioUnitScope_Group = 3,
    kAudioUnitScope_Part = 4,
    kAudioUnitScope_Note = 5
};

enum
{
    // The ids have gaps (7, 9, 10, 17 and 41 to 44), so a table indexed by id needs empty entries
    // there.
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_MakeConnection = 1,
    kAudioUnitProperty_SampleRate = 2,
    // An array of AudioUnitParameterID, 4 bytes each: a size of 12 means three parameters.
    kAudioUnitProperty_ParameterList = 3,
    // The element argument carries the parameter id here, not a bus number.
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_FastDispatch = 5,
    kAudioUnitProperty_CPULoad = 6,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    // Float64 seconds, not frames: 480 frames at 48000 Hz are 0.01. The tail time uses seconds as
    // well.
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    // The upper limit for the frames of one render, which sizes the element buffers; set it before
    // initialising.
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_SetExternalBuffer = 15,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_GetUIComponentList = 18,
    kAudioUnitProperty_AudioChannelLayout = 19,
    kAudioUnitProperty_TailTime = 20,
    kAudioUnitProperty_BypassEffect = 21,
    kAudioUnitProperty_LastRenderError = 22,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_FactoryPresets = 24,
    kAudioUnitProperty_ContextName = 25,
    kAudioUnitProperty_RenderQuality = 26,
    kAudioUnitProperty_HostCallbacks = 27,
    kAudioUnitProperty_CurrentPreset = 28,
    kAudioUnitProperty_InPlaceProcessing = 29,
    kAudioUnitProperty_ElementName = 30,
    kAudioUnitProperty_CocoaUI = 31,
    kAudioUnitProperty_SupportedChannelLayoutTags = 32,
    kAudioUnitProperty_ParameterStringFromValue = 33,
    // The same number as the line above, so a switch with a case for both names does not compile.
    kAudioUnitProperty_ParameterValueName = kAudioUnitProperty_ParameterStringFromValue,
    kAudioUnitProperty_ParameterIDName = 34,
    kAudioUnitProperty_ParameterClumpName = 35,
    kAudioUnitProperty_PresentPreset = 36,
    kAudioUnitProperty_OfflineRender = 37,
    kAudioUnitProperty_ParameterValueFromString = 38,
    kAudioUnitProperty_IconLocation = 39,
    kAudioUnitProperty_PresentationLatency = 40,
    kAudioUnitProperty_DependentParameters = 45,
    kAudioUnitProperty_AUHostIdentifier = 46,
    kAudioUnitProperty_MIDIOutputCallbackInfo = 47,
    kAudioUnitProperty_MIDIOutputCallback = 48,
    kAudioUnitProperty_InputSamplesInOutput = 49,
    kAudioUnitProperty_ClassInfoFromDocument = 50
};

enum
{
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_SampleFrames = 5,
    kAudioUnitParameterUnit_Phase = 6,
    kAudioUnitParameterUnit_Rate = 7,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_MIDIController = 12,
    // The unit only labels the number and converts nothing: a linear gain of 0.5 would be about
    // -6.02 as decibels.
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_Degrees = 15,
    kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
    kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
    kAudioUnitParameterUnit_Pan = 18,
    kAudioUnitParameterUnit_Meters = 19,
    kAudioUnitParameterUnit_AbsoluteCents = 20,
    kAudioUnitParameterUnit_Octaves = 21,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
    kAudioUnitParameterUnit_Ratio = 25,
    // The label to show comes from unitName in AudioUnitParameterInfo.
    kAudioUnitParameterUnit_CustomUnit = 26
};
typedef UInt32 AudioUnitParameterUnit;

typedef UInt32 AudioUnitParameterOptions;
enum
{
    kAudioUnitParameterFlag_CFNameRelease = (1U << 4),
    kAudioUnitParameterFlag_OmitFromPresets = (1U << 13),
    kAudioUnitParameterFlag_PlotHistory = (1U << 14),
    kAudioUnitParameterFlag_MeterReadOnly = (1U << 15),
    // Covers the three-bit curve number in bits 16 to 18 and the separate logarithmic bit 22,
    // 0x470000 in all. Mask the flags with it and compare the result with one display value.
    // Testing single bits misleads: DisplayCubed is 0x30000 and contains the bits of both
    // DisplaySquareRoot and DisplaySquared.
    kAudioUnitParameterFlag_DisplayMask = (7U << 16) | (1U << 22),
    kAudioUnitParameterFlag_DisplaySquareRoot = (1U << 16),
    kAudioUnitParameterFlag_DisplaySquared = (2U << 16),
    kAudioUnitParameterFlag_DisplayCubed = (3U << 16),
    kAudioUnitParameterFlag_DisplayCubeRoot = (4U << 16),
    kAudioUnitParameterFlag_DisplayExponential = (5U << 16),
    kAudioUnitParameterFlag_HasClump = (1U << 20),
    kAudioUnitParameterFlag_ValuesHaveStrings = (1U << 21),
    kAudioUnitParameterFlag_DisplayLogarithmic = (1U << 22),
    kAudioUnitParameterFlag_IsHighResolution = (1U << 23),
    kAudioUnitParameterFlag_NonRealTime = (1U << 24),
    kAudioUnitParameterFlag_CanRamp = (1U << 25),
    kAudioUnitParameterFlag_ExpertMode = (1U << 26),
    kAudioUnitParameterFlag_HasCFNameString = (1U << 27),
    kAudioUnitParameterFlag_IsGlobalMeta = (1U << 28),
    kAudioUnitParameterFlag_IsElementMeta = (1U << 29),
    kAudioUnitParameterFlag_IsReadable = (1U << 30),
    // The unsigned 1U matters: shifting a signed 1 into bit 31 overflows a 32-bit int. A parameter
    // that is both readable and writable has 0xC0000000 set.
    kAudioUnitParameterFlag_IsWritable = (1U << 31)
};

// kAudioUnitProperty_ParameterInfo. cfNameString is released by the
// caller only when kAudioUnitParameterFlag_CFNameRelease is set.
typedef struct AudioUnitParameterInfo
{
    // At most 51 bytes of text plus the terminator; cfNameString has no such limit.
    char name[52];
    // Meaningful only when unit is kAudioUnitParameterUnit_CustomUnit.
    CFStringRef unitName;
    // Meaningful only with kAudioUnitParameterFlag_HasClump.
    UInt32 clumpID;
    // Use it only when kAudioUnitParameterFlag_HasCFNameString is set, else fall back on name.
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
} AudioUnitParameterInfo;

// kAudioUnitProperty_MakeConnection (input scope).
typedef struct AudioUnitConnection
{
    // NULL means no connection, which is what AUInputElement::HasConnection tests.
    AudioUnit sourceAudioUnit;
    UInt32 sourceOutputNumber;
    // The input bus of the unit that receives the property; sourceOutputNumber is an output bus of
    // the other unit.
    UInt32 destInputNumber;
} AudioUnitConnection;

// kAudioUnitProperty_SetRenderCallback (input scope).
typedef struct AURenderCallbackStruct
{
    // NULL means that no callback is set, as AUInputElement::IsCallback tests.
    AURenderCallback inputProc;
    // Handed back unchanged as the callback's first argument, so it must stay valid while the
    // callback is installed.
    void* inputProcRefCon;
} AURenderCallbackStruct;

// kAudioUnitProperty_SupportedNumChannels: -1 in a field means any count.
typedef struct AUChannelInfo
{
    // Signed so that -1 can be stored. One record is one supported pair: 1 and 2 offer mono in
    // with stereo out.
    SInt16 inChannels;
    SInt16 outChannels;
} AUChannelInfo;

// kAudioUnitProperty_PresentPreset, kAudioUnitProperty_CurrentPreset and
// the entries of kAudioUnitProperty_FactoryPresets. A preset read from
// the present-preset property carries a new reference to its name.
typedef struct AUPreset
{
    // Zero and above identify factory presets; negative numbers mark presets of the user.
    SInt32 presetNumber;
    CFStringRef presetName;
} AUPreset;

// kAudioUnitProperty_ParameterStringFromValue.
typedef struct AudioUnitParameterStringFromValue
{
    AudioUnitParameterID inParamID;
    // A pointer, so that NULL can ask for the text of the parameter's current value.
    const AudioUnitParameterValue* inValue;
    CFStringRef outString;
} AudioUnitParameterStringFromValue;
typedef AudioUnitParameterStringFromValue AudioUnitParameterValueName;

// kAudioUnitProperty_CocoaUI.
typedef struct AudioUnitCocoaViewInfo
{
    CFURLRef mCocoaAUViewBundleLocation;
    // The first entry of an array that may run past the structure. The count is the property size
    // less the URL, divided by the size of a reference: with 8-byte pointers, 24 bytes hold two
    // class names. Allocate by the reported size, not by sizeof.
    CFStringRef mCocoaAUViewClass[1];
} AudioUnitCocoaViewInfo;

// kAudioUnitProperty_HostCallbacks: the host's musical time. A callback
// the host does not give is NULL.
typedef OSStatus (*HostCallback_GetBeatAndTempo)(void* inHostUserData, Float64* outCurrentBeat,
                                                 Float64* outCurrentTempo);
// The offset is in samples: at 120 beats per minute and 48000 Hz, beat 4.25 leaves 0.75 beat, or
// 18000 samples. A 7/8 bar gives 7.0 and 8, the numerator being a float.
typedef OSStatus (*HostCallback_GetMusicalTimeLocation)(void* inHostUserData, UInt32* outDeltaSampleOffsetToNextBeat,
                                                        Float32* outTimeSig_Numerator,
                                                        UInt32* outTimeSig_Denominator,
                                                        Float64* outCurrentMeasureDownBeat);
// The cycle's start and end are beats, while the timeline position is in samples; the two need the
// tempo and sample rate to be compared.
typedef OSStatus (*HostCallback_GetTransportState)(void* inHostUserData, Boolean* outIsPlaying,
                                                   Boolean* outTransportStateChanged,
                                                   Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                   Float64* outCycleStartBeat, Float64* outCycleEndBeat);

// The later form of the transport callback, with the recording state.
typedef OSStatus (*HostCallback_GetTransportState2)(void* inHostUserData, Boolean* outIsPlaying,
                                                    Boolean* outIsRecording, Boolean* outTransportStateChanged,
                                                    Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
                                                    Float64* outCycleStartBeat, Float64* outCycleEndBeat);

typedef struct HostCallbackInfo
{
    // Passed as the first argument to each of the callbacks below.
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
    // Last, so the fields before it keep their offsets with or without it: 32 bytes against 40
    // with 8-byte pointers. A unit accepting the shorter form must copy only the bytes given and
    // leave this NULL.
    HostCallback_GetTransportState2 transportStateProc2;
} HostCallbackInfo;

#ifdef __cplusplus
}
#endif
