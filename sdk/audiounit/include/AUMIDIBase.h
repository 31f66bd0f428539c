#pragma once
// MIDI input of a unit: channel messages split into status and channel,
// system-exclusive messages accepted and dropped.

#include <AudioUnit/AudioUnit.h>

class AUBase;

class AUMIDIBase
{
public:
    explicit AUMIDIBase(AUBase* inBase);
    virtual ~AUMIDIBase();

    // One channel message: the status without its channel, the channel
    // (0 to 15), two data bytes and the frame in the next render. Default:
    // noErr, nothing done.
    virtual OSStatus HandleMidiEvent(UInt8 inStatus, UInt8 inChannel, UInt8 inData1, UInt8 inData2,
                                     UInt32 inStartFrame);

    // The MIDI-event selector: splits the status byte for HandleMidiEvent.
    OSStatus MIDIEvent(UInt32 inStatus, UInt32 inData1, UInt32 inData2, UInt32 inOffsetSampleFrame);
    // The system-exclusive selector: accepted and dropped.
    OSStatus SysEx(const UInt8* inData, UInt32 inLength);

protected:
    AUBase* mAUBaseInstance;
};
