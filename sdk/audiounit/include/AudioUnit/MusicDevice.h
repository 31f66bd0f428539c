/*
 * Declares the calls a host makes on an instrument unit, beyond those for plain audio. A note can
 * be played through raw MIDI with MusicDeviceMIDIEvent, or through MusicDeviceStartNote, which
 * hands back a NoteInstanceID that MusicDeviceStopNote needs, with the group, to end that note.
 * The selectors number the same calls for a component's entry.
 */
#pragma once
// The Music Device interface: MIDI events, system-exclusive messages,
// extended notes and instruments.

#include <AudioUnit/AUComponent.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef UInt32 MusicDeviceInstrumentID;
typedef UInt32 MusicDeviceGroupID;
typedef UInt32 NoteInstanceID;
typedef ComponentInstance MusicDeviceComponent;

typedef struct MusicDeviceStdNoteParams
{
    UInt32 argCount;
    Float32 mPitch;
    Float32 mVelocity;
} MusicDeviceStdNoteParams;

typedef struct NoteParamsControlValue
{
    AudioUnitParameterID mID;
    AudioUnitParameterValue mValue;
} NoteParamsControlValue;

// Begins with the same three fields as MusicDeviceStdNoteParams, so a note without controls can be
// passed in the shorter form.
typedef struct MusicDeviceNoteParams
{
    // Counts pitch and velocity as well as the controls: 2 means no controls, 4 means two entries
    // in mControls.
    UInt32 argCount;
    Float32 mPitch;
    Float32 mVelocity;
    // Declared with one entry but variable in length; argCount gives the real number.
    NoteParamsControlValue mControls[1];
} MusicDeviceNoteParams;

enum
{
    kMusicNoteEvent_UseGroupInstrument = 0xFFFFFFFF,
    kMusicNoteEvent_Unused = 0xFFFFFFFF
};

enum
{
    kMusicDeviceProperty_InstrumentCount = 1000
};

enum
{
    kMusicDeviceRange = 0x0100,
    kMusicDeviceMIDIEventSelect = 0x0101,
    kMusicDeviceSysExSelect = 0x0102,
    kMusicDevicePrepareInstrumentSelect = 0x0103,
    kMusicDeviceReleaseInstrumentSelect = 0x0104,
    kMusicDeviceStartNoteSelect = 0x0105,
    kMusicDeviceStopNoteSelect = 0x0106
};

OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                              UInt32 inOffsetSampleFrame);
OSStatus MusicDeviceSysEx(MusicDeviceComponent inUnit, const UInt8* inData, UInt32 inLength);
OSStatus MusicDevicePrepareInstrument(MusicDeviceComponent inUnit, MusicDeviceInstrumentID inInstrument);
OSStatus MusicDeviceReleaseInstrument(MusicDeviceComponent inUnit, MusicDeviceInstrumentID inInstrument);
OSStatus MusicDeviceStartNote(MusicDeviceComponent inUnit, MusicDeviceInstrumentID inInstrument,
                              MusicDeviceGroupID inGroupID, NoteInstanceID* outNoteInstanceID,
                              UInt32 inOffsetSampleFrame, const MusicDeviceNoteParams* inParams);
OSStatus MusicDeviceStopNote(MusicDeviceComponent inUnit, MusicDeviceGroupID inGroupID, NoteInstanceID inNoteInstanceID,
                             UInt32 inOffsetSampleFrame);

#ifdef __cplusplus
}
#endif
