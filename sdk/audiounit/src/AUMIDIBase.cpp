/*
 * Turns MIDI selectors into virtual calls on a unit. DispatchMIDISelector unpacks the arguments,
 * MIDIEvent splits the status byte, and HandleMidiEvent, which does nothing here, is where a
 * subclass reacts.
 */
#include "AUMIDIBase.h"

#include "ComponentCall.h"

using AudioUnitStandIn::ReadParameter;

AUMIDIBase::AUMIDIBase(AUBase* inBase) : mAUBaseInstance(inBase) {}

AUMIDIBase::~AUMIDIBase() = default;

OSStatus AUMIDIBase::HandleMidiEvent(UInt8, UInt8, UInt8, UInt8, UInt32)
{
    return noErr;
}

OSStatus AUMIDIBase::MIDIEvent(UInt32 inStatus, UInt32 inData1, UInt32 inData2, UInt32 inOffsetSampleFrame)
{
    // The high nibble is the message and the low one the channel: 0x93 gives 0x90, note on, and
    // channel 3.
    const UInt8 status = static_cast<UInt8>(inStatus & 0xF0);
    const UInt8 channel = static_cast<UInt8>(inStatus & 0x0F);
    return HandleMidiEvent(status, channel, static_cast<UInt8>(inData1), static_cast<UInt8>(inData2),
                           inOffsetSampleFrame);
}

OSStatus AUMIDIBase::SysEx(const UInt8*, UInt32)
{
    return noErr;
}

bool AudioUnitStandIn::DispatchMIDISelector(ComponentParameters* params, AUMIDIBase* unit, OSStatus& result)
{
    // The return value tells whether the selector was handled; result is written only in that
    // case.
    switch (params->what) {
    case kMusicDeviceMIDIEventSelect:
        result = CatchStatus([&] {
            // Indices follow the argument order in MusicDeviceMIDIEvent.
            return unit->MIDIEvent(ReadParameter<UInt32>(params, 0, 4), ReadParameter<UInt32>(params, 1, 4),
                                   ReadParameter<UInt32>(params, 2, 4), ReadParameter<UInt32>(params, 3, 4));
        });
        return true;
    case kMusicDeviceSysExSelect:
        result = CatchStatus(
            [&] { return unit->SysEx(ReadParameter<const UInt8*>(params, 0, 2), ReadParameter<UInt32>(params, 1, 2)); });
        return true;
    default:
        return false;
    }
}
