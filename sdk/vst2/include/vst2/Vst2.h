#pragma once
// The VST 2.4 plug-in interface as Linux hosts speak it: the plug-in record
// (AEffect) with its dispatcher and processing entries, the host callback,
// the opcodes of both directions, the event records, the host's time info,
// pin and parameter properties and the editor rectangle. Written here from
// the binary layout the hosts use; only what the instrument and its front
// ends need. Structures are laid out for the platform's default alignment
// (x86-64: pointers and intptr 8 bytes), which is what hosts compile with.

#include <cstdint>

typedef int16_t VstInt16;
typedef int32_t VstInt32;
typedef int64_t VstInt64;
// Pointer-sized: values and results of the dispatcher and the host callback.
typedef intptr_t VstIntPtr;

// Linux hosts use the platform's default calling convention.
#ifndef VSTCALLBACK
#define VSTCALLBACK
#endif

struct AEffect;

// Plug-in to host: (effect, opcode, index, value, ptr, opt).
typedef VstIntPtr(VSTCALLBACK* audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                     VstIntPtr value, void* ptr, float opt);
// Host to plug-in: the same signature.
typedef VstIntPtr(VSTCALLBACK* AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                       VstIntPtr value, void* ptr, float opt);
typedef void(VSTCALLBACK* AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
typedef void(VSTCALLBACK* AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                                    VstInt32 sampleFrames);
typedef void(VSTCALLBACK* AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float parameter);
typedef float(VSTCALLBACK* AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// Four characters, the first in the most significant byte.
constexpr VstInt32 VstFourCharCode(char a, char b, char c, char d)
{
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

// "VstP": the first field of every plug-in record.
constexpr VstInt32 kEffectMagic = VstFourCharCode('V', 's', 't', 'P');
// The interface version a 2.4 plug-in reports for effGetVstVersion.
constexpr VstInt32 kVstVersion = 2400;

// ---- the plug-in record

struct AEffect
{
    VstInt32 magic;                      // kEffectMagic
    AEffectDispatcherProc dispatcher;    // every opcode of the host
    AEffectProcessProc process;          // accumulating process (no longer used)
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                      // VstAEffectFlags
    VstIntPtr resvd1;                    // reserved for the host, 0
    VstIntPtr resvd2;                    // reserved for the host, 0
    VstInt32 initialDelay;               // latency in samples
    VstInt32 realQualities;              // unused
    VstInt32 offQualities;               // unused
    float ioRatio;                       // unused
    void* object;                        // the plug-in's own object
    void* user;                          // free for the host
    VstInt32 uniqueID;
    VstInt32 version;                    // the plug-in's own version
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];                     // zero
};

enum VstAEffectFlags
{
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// ---- host to plug-in (dispatcher opcodes)

enum AEffectOpcodes
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,            // value: program
    effGetProgram = 3,
    effSetProgramName = 4,        // ptr: text
    effGetProgramName = 5,        // ptr: buffer of kVstMaxProgNameLen
    effGetParamLabel = 6,         // index, ptr: buffer of kVstMaxParamStrLen
    effGetParamDisplay = 7,       // index, ptr: buffer of kVstMaxParamStrLen
    effGetParamName = 8,          // index, ptr: buffer of kVstMaxParamStrLen
    effSetSampleRate = 10,        // opt: rate
    effSetBlockSize = 11,         // value: frames
    effMainsChanged = 12,         // value: 0 suspend, 1 resume
    effEditGetRect = 13,          // ptr: ERect** to fill
    effEditOpen = 14,             // ptr: the host's window
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,             // answers VstFourCharCode('N','v','E','f')
    effGetChunk = 23,             // index: 0 bank, 1 program; ptr: void** to fill; answers the size
    effSetChunk = 24,             // index as above, value: size, ptr: the data
    effProcessEvents = 25,        // ptr: VstEvents*
    effCanBeAutomated = 26,       // index
    effString2Parameter = 27,     // index, ptr: text
    effGetProgramNameIndexed = 29, // index, ptr: buffer of kVstMaxProgNameLen
    effGetInputProperties = 33,   // index, ptr: VstPinProperties*
    effGetOutputProperties = 34,  // index, ptr: VstPinProperties*
    effGetPlugCategory = 35,      // answers VstPlugCategory
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,            // value: on
    effGetEffectName = 45,        // ptr: buffer of kVstMaxEffectNameLen
    effGetVendorString = 47,      // ptr: buffer of kVstMaxVendorStrLen
    effGetProductString = 48,     // ptr: buffer of kVstMaxProductStrLen
    effGetVendorVersion = 49,
    effVendorSpecific = 50,       // index, value, ptr, opt: the plug-in's own
    effCanDo = 51,                // ptr: text; answers 1 yes, -1 no, 0 unknown
    effGetTailSize = 52,
    effGetParameterProperties = 56, // index, ptr: VstParameterProperties*
    effGetVstVersion = 58,        // answers kVstVersion
    effEditKeyDown = 59,          // index: character, value: virtual key, opt: modifiers
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,      // value: 0 circular, 1 relative circular, 2 linear
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,  // value: VstProcessPrecision
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// ---- plug-in to host (host callback opcodes)

enum AudioMasterOpcodes
{
    audioMasterAutomate = 0,             // index: parameter, opt: value
    audioMasterVersion = 1,              // answers the host's VST version (0: none)
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,              // value: VstTimeInfoFlags wanted; answers VstTimeInfo*
    audioMasterProcessEvents = 8,        // ptr: VstEvents* for the host
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,          // index: width, value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23, // answers VstProcessLevels
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,      // index, value, ptr, opt: the host's own
    audioMasterCanDo = 37,               // ptr: text
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,           // index: parameter
    audioMasterEndEdit = 44,             // index: parameter
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
};

enum VstProcessLevels
{
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

enum VstAutomationStates
{
    kVstAutomationUnsupported = 0,
    kVstAutomationOff = 1,
    kVstAutomationRead = 2,
    kVstAutomationWrite = 3,
    kVstAutomationReadWrite = 4,
};

enum VstProcessPrecision
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

enum VstPlugCategory
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
    kPlugCategMaxCount = 12,
};

// Buffer sizes the host provides for texts (terminating zero included).
enum VstStringConstants
{
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100,
};

// ---- events

enum VstEventTypes
{
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The common head of every event; byteSize counts what follows the first two fields.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;  // frames from the start of the block
    VstInt32 flags;
    char data[16];
};

// A list of events handed over for one block; the array really holds numEvents pointers.
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;    // 0
    VstEvent* events[2];
};

enum VstMidiEventFlags
{
    kVstMidiEventIsRealtime = 1 << 0,
};

struct VstMidiEvent
{
    VstInt32 type;         // kVstMidiType
    VstInt32 byteSize;     // sizeof(VstMidiEvent)
    VstInt32 deltaFrames;
    VstInt32 flags;        // VstMidiEventFlags
    VstInt32 noteLength;   // frames, 0 when unknown
    VstInt32 noteOffset;
    char midiData[4];      // status and up to two data bytes, the fourth 0
    char detune;           // cents, -64..63
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent
{
    VstInt32 type;         // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

// ---- the host's time info

enum VstTimeInfoFlags
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

struct VstTimeInfo
{
    double samplePos;       // always valid
    double sampleRate;      // always valid
    double nanoSeconds;     // kVstNanosValid
    double ppqPos;          // quarter notes, kVstPpqPosValid
    double tempo;           // beats per minute, kVstTempoValid
    double barStartPos;     // quarter notes of the current bar's start, kVstBarsValid
    double cycleStartPos;   // kVstCyclePosValid
    double cycleEndPos;     // kVstCyclePosValid
    VstInt32 timeSigNumerator;   // kVstTimeSigValid
    VstInt32 timeSigDenominator; // kVstTimeSigValid
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;         // VstTimeInfoFlags
};

// ---- pins and parameters

enum VstPinPropertiesFlags
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

enum VstSpeakerArrangementType
{
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;              // VstPinPropertiesFlags
    VstInt32 arrangementType;    // VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum VstParameterFlags
{
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags;              // VstParameterFlags
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    VstInt16 category;           // 1-based, 0 for none
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

// ---- MIDI key names (effGetMidiKeyName)

// The host names one key: it fills the program and key number, the plug-in
// the name.
struct MidiKeyName
{
    VstInt32 thisProgramIndex;
    VstInt32 thisKeyNumber;      // 0..127
    char keyName[kVstMaxNameLen];
    VstInt32 reserved;           // zero
    VstInt32 flags;              // reserved, zero
};

// ---- the editor

// The editor's rectangle in pixels, answered to effEditGetRect.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// A key handed to effEditKeyDown/effEditKeyUp.
struct VstKeyCode
{
    VstInt32 character;
    unsigned char virt;          // VstVirtualKey, 0 for a plain character
    unsigned char modifier;      // VstModifierKey bits
};

enum VstModifierKey
{
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,   // the control key on Linux and Windows
    MODIFIER_CONTROL = 1 << 3,
};

// ---- the entry point a plug-in library exports

extern "C" {
typedef AEffect* (*VstPluginMainProc)(audioMasterCallback host);
}
