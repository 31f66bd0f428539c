/*
 * Defines the numbers, handle types and function shapes through which a host drives a unit.
 * Properties and parameters are addressed alike, by id, scope and element, and each host-side call
 * returns an OSStatus. Audio is pulled: AudioUnitRender asks one output bus for a number of
 * frames, and a unit fetches its input through an AURenderCallback with almost the same arguments.
 * The values are shared by separately built hosts and plug-ins, so existing ones must keep their
 * numbers.
 */
#pragma once
// The Audio Unit component interface: unit types, render action flags,
// result codes, the selectors of its entry, and the host-side calls that
// send them to a unit through the Component Manager.

#include <CoreAudio/CoreAudioTypes.h>
#include <CoreServices/CoreServices.h>

#ifdef __cplusplus
extern "C" {
#endif

// Both names are plain aliases of ComponentInstance, so the compiler accepts an instance of
// another kind of component here.
typedef ComponentInstance AudioUnit;
typedef ComponentInstance AudioComponentInstance;

// Ids, scopes and elements are all UInt32, so swapped arguments compile without a warning; keep
// the order id, scope, element.
typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitRenderActionFlags;

enum
{
    // Four-character codes with the first character in the highest byte: 0x61, 0x75, 0x6F, 0x75
    // spell a, u, o, u. Hex avoids relying on how a compiler packs a multi-character constant.
    kAudioUnitType_Output = 0x61756F75,           // 'auou'
    kAudioUnitType_MusicDevice = 0x61756D75,      // 'aumu'
    kAudioUnitType_MusicEffect = 0x61756D66,      // 'aumf'
    kAudioUnitType_FormatConverter = 0x61756663,  // 'aufc'
    kAudioUnitType_Effect = 0x61756678,           // 'aufx'
    kAudioUnitType_Mixer = 0x61756D78,            // 'aumx'
    kAudioUnitType_Panner = 0x6175706E,           // 'aupn'
    kAudioUnitType_Generator = 0x6175676E,        // 'augn'
    kAudioUnitType_OfflineEffect = 0x61756F6C     // 'auol'
};

enum
{
    kAudioUnitManufacturer_Apple = 0x6170706C  // 'appl'
};

enum
{
    // Single bits, combined with OR and tested with a mask, since several can be set in one call.
    kAudioUnitRenderAction_PreRender = (1U << 2),
    kAudioUnitRenderAction_PostRender = (1U << 3),
    kAudioUnitRenderAction_OutputIsSilence = (1U << 4),
    kAudioOfflineUnitRenderAction_Preflight = (1U << 5),
    kAudioOfflineUnitRenderAction_Render = (1U << 6),
    kAudioOfflineUnitRenderAction_Complete = (1U << 7),
    // Accompanies the post-render bit when the render failed, so a failed pass carries 0x008 and
    // 0x100, together 0x108.
    kAudioUnitRenderAction_PostRenderError = (1U << 8)
};

enum
{
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    // A render asked for more frames than the buffers were allocated for;
    // AUBufferList::PrepareBuffer throws it too.
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_InvalidFile = -10871,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849,
    kAudioUnitErr_InvalidOfflineRender = -10848,
    kAudioUnitErr_Unauthorized = -10847
};

// Selectors of an Audio Unit's entry.
enum
{
    // The base of the range, not a request. The selectors after it skip 0x0008, 0x000C and 0x000D,
    // so dispatch by value and not by position. The Component Manager's own requests, such as open
    // and close, are negative and cannot collide with them.
    kAudioUnitRange = 0x0000,
    kAudioUnitInitializeSelect = 0x0001,
    kAudioUnitUninitializeSelect = 0x0002,
    kAudioUnitGetPropertyInfoSelect = 0x0003,
    kAudioUnitGetPropertySelect = 0x0004,
    kAudioUnitSetPropertySelect = 0x0005,
    kAudioUnitGetParameterSelect = 0x0006,
    kAudioUnitSetParameterSelect = 0x0007,
    kAudioUnitResetSelect = 0x0009,
    kAudioUnitAddPropertyListenerSelect = 0x000A,
    kAudioUnitRemovePropertyListenerSelect = 0x000B,
    kAudioUnitRenderSelect = 0x000E,
    kAudioUnitAddRenderNotifySelect = 0x000F,
    kAudioUnitRemoveRenderNotifySelect = 0x0010,
    kAudioUnitScheduleParametersSelect = 0x0011,
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 0x0012
};

// Fills ioData for inNumberFrames: 512 frames of non-interleaved Float32 take 2048 bytes in each
// buffer. It runs inside the render, so it must not block.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames,
                                     AudioBufferList* ioData);

// Carries only the address of the changed property; a listener that needs the value reads it with
// AudioUnitGetProperty.
typedef void (*AudioUnitPropertyListenerProc)(void* inRefCon, AudioUnit inUnit, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement);

// Host-side calls: each sends its selector to the unit's entry with the
// unit's instance storage.
OSStatus AudioUnitInitialize(AudioUnit inUnit);
OSStatus AudioUnitUninitialize(AudioUnit inUnit);
// Gives the byte size to allocate before reading a property of variable length.
OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable);
// ioDataSize holds the capacity of outData on entry and the bytes written on return, so set it
// again before each call.
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                      void* inProcUserData);
OSStatus AudioUnitRemovePropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                         AudioUnitPropertyListenerProc inProc);
// Also matches the user data, which separates two registrations of the same procedure for
// different objects.
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc, void* inProcUserData);
OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue);
// The offset counts frames into the next render buffer; 0 applies the value from its first frame.
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames);
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                         AudioBufferList* ioData);
// Clears processing state such as delay lines and filter history; parameter values stay.
OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement);

#ifdef __cplusplus
}
#endif
