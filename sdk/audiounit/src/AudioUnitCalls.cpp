// The host-side Audio Unit and Music Device calls: each packs its
// arguments and sends its selector to the unit's entry.

#include <AudioUnit/AudioUnit.h>

#include "ComponentCall.h"

using AudioUnitStandIn::CallSelector;

// Needs no arguments besides the selector. As with the other calls here, the status that
// CallSelector returns goes back to the host unchanged.
OSStatus AudioUnitInitialize(AudioUnit inUnit)
{
    return CallSelector(inUnit, kAudioUnitInitializeSelect);
}

OSStatus AudioUnitUninitialize(AudioUnit inUnit)
{
    return CallSelector(inUnit, kAudioUnitUninitializeSelect);
}

// Asks for a property's size and writability without fetching its value, so a host can size the
// buffer it then passes to AudioUnitGetProperty.
OSStatus AudioUnitGetPropertyInfo(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable)
{
    return CallSelector(inUnit, kAudioUnitGetPropertyInfoSelect, inID, inScope, inElement, outDataSize, outWritable);
}

// ioDataSize is a pointer because it works both ways: the room in outData going in, the bytes
// written coming back.
OSStatus AudioUnitGetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData, UInt32* ioDataSize)
{
    return CallSelector(inUnit, kAudioUnitGetPropertySelect, inID, inScope, inElement, outData, ioDataSize);
}

// The size goes by value here, as nothing has to be reported back about it.
OSStatus AudioUnitSetProperty(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
{
    return CallSelector(inUnit, kAudioUnitSetPropertySelect, inID, inScope, inElement, inData, inDataSize);
}

// inProcUserData is forwarded as a bare pointer, so it must stay valid for as long as the listener
// is registered.
OSStatus AudioUnitAddPropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                      void* inProcUserData)
{
    return CallSelector(inUnit, kAudioUnitAddPropertyListenerSelect, inID, inProc, inProcUserData);
}

// Sends no user data, so the unit has only the property and the procedure to match a listener by.
OSStatus AudioUnitRemovePropertyListener(AudioUnit inUnit, AudioUnitPropertyID inID,
                                         AudioUnitPropertyListenerProc inProc)
{
    return CallSelector(inUnit, kAudioUnitRemovePropertyListenerSelect, inID, inProc);
}

// Adding the user data tells apart registrations that share one procedure, for instance one
// listener function serving several objects.
OSStatus AudioUnitRemovePropertyListenerWithUserData(AudioUnit inUnit, AudioUnitPropertyID inID,
                                                     AudioUnitPropertyListenerProc inProc, void* inProcUserData)
{
    return CallSelector(inUnit, kAudioUnitRemovePropertyListenerWithUserDataSelect, inID, inProc, inProcUserData);
}

// The value comes back through outValue because the return value is taken up by the status.
OSStatus AudioUnitGetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue* outValue)
{
    return CallSelector(inUnit, kAudioUnitGetParameterSelect, inID, inScope, inElement, outValue);
}

// inValue is a float among integer arguments, so the receiving side must read that position as a
// float. The offset places the change within a render slice.
OSStatus AudioUnitSetParameter(AudioUnit inUnit, AudioUnitParameterID inID, AudioUnitScope inScope,
                               AudioUnitElement inElement, AudioUnitParameterValue inValue,
                               UInt32 inBufferOffsetInFrames)
{
    return CallSelector(inUnit, kAudioUnitSetParameterSelect, inID, inScope, inElement, inValue,
                        inBufferOffsetInFrames);
}

// The buffers in ioData may carry null data pointers, in which case the unit supplies its own.
// AUInputElement::PullInput relies on this when it pulls from a connected unit.
OSStatus AudioUnitRender(AudioUnit inUnit, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                         AudioBufferList* ioData)
{
    return CallSelector(inUnit, kAudioUnitRenderSelect, ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames,
                        ioData);
}

OSStatus AudioUnitReset(AudioUnit inUnit, AudioUnitScope inScope, AudioUnitElement inElement)
{
    return CallSelector(inUnit, kAudioUnitResetSelect, inScope, inElement);
}

// inStatus carries message and channel together; AUMIDIBase::MIDIEvent separates them. The
// argument order here has to match the indices read in DispatchMIDISelector.
OSStatus MusicDeviceMIDIEvent(MusicDeviceComponent inUnit, UInt32 inStatus, UInt32 inData1, UInt32 inData2,
                              UInt32 inOffsetSampleFrame)
{
    return CallSelector(inUnit, kMusicDeviceMIDIEventSelect, inStatus, inData1, inData2, inOffsetSampleFrame);
}

// The length travels with the pointer because the receiver has no other way to tell where the data
// ends.
OSStatus MusicDeviceSysEx(MusicDeviceComponent inUnit, const UInt8* inData, UInt32 inLength)
{
    return CallSelector(inUnit, kMusicDeviceSysExSelect, inData, inLength);
}

// DispatchMIDISelector does not claim this selector, so an AUMIDIEffectBase unit passes it on to
// AUBase.
OSStatus MusicDevicePrepareInstrument(MusicDeviceComponent inUnit, MusicDeviceInstrumentID inInstrument)
{
    return CallSelector(inUnit, kMusicDevicePrepareInstrumentSelect, inInstrument);
}

OSStatus MusicDeviceReleaseInstrument(MusicDeviceComponent inUnit, MusicDeviceInstrumentID inInstrument)
{
    return CallSelector(inUnit, kMusicDeviceReleaseInstrumentSelect, inInstrument);
}

// The unit writes an ID for the new note to outNoteInstanceID; keep it, as MusicDeviceStopNote
// needs it to end the note.
OSStatus MusicDeviceStartNote(MusicDeviceComponent inUnit, MusicDeviceInstrumentID inInstrument,
                              MusicDeviceGroupID inGroupID, NoteInstanceID* outNoteInstanceID,
                              UInt32 inOffsetSampleFrame, const MusicDeviceNoteParams* inParams)
{
    return CallSelector(inUnit, kMusicDeviceStartNoteSelect, inInstrument, inGroupID, outNoteInstanceID,
                        inOffsetSampleFrame, inParams);
}

// Takes no instrument: the group and the ID obtained from MusicDeviceStartNote identify the note.
OSStatus MusicDeviceStopNote(MusicDeviceComponent inUnit, MusicDeviceGroupID inGroupID, NoteInstanceID inNoteInstanceID,
                             UInt32 inOffsetSampleFrame)
{
    return CallSelector(inUnit, kMusicDeviceStopNoteSelect, inGroupID, inNoteInstanceID, inOffsetSampleFrame);
}
