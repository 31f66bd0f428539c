/*
 * Provides the instrument flavour of an audio unit, joining AUBase with AUMIDIBase. A selector is
 * offered first to the MIDI dispatch, then to the note and instrument cases here, and finally to
 * AUBase. The note and instrument methods are defaults that accept the call and do nothing, for
 * subclasses to override.
 */
#include "MusicDeviceBase.h"

#include "ComponentCall.h"

using AudioUnitStandIn::ReadParameter;

MusicDeviceBase::MusicDeviceBase(ComponentInstance inInstance, UInt32 numInputs, UInt32 numOutputs,
                                 UInt32 numGroups, UInt32 numParts)
    : AUBase(inInstance, numInputs, numOutputs, numGroups, numParts), AUMIDIBase(this)
{
}

OSStatus MusicDeviceBase::PrepareInstrument(MusicDeviceInstrumentID)
{
    return noErr;
}

OSStatus MusicDeviceBase::ReleaseInstrument(MusicDeviceInstrumentID)
{
    return noErr;
}

// The note id pointer is left unwritten here, so a subclass that hands out ids has to fill it in
// itself.
OSStatus MusicDeviceBase::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID*, UInt32,
                                    const MusicDeviceNoteParams&)
{
    return noErr;
}

OSStatus MusicDeviceBase::StopNote(MusicDeviceGroupID, NoteInstanceID, UInt32)
{
    return noErr;
}

bool MusicDeviceBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    // Formats are frozen while the unit is initialized; a host has to uninitialize it before
    // changing one.
    return !IsInitialized();
}

OSStatus MusicDeviceBase::ComponentEntryDispatch(ComponentParameters* params, MusicDeviceBase* This)
{
    if (params == nullptr || This == nullptr)
        return paramErr;
    OSStatus result = noErr;
    // A true return means the selector was handled and result holds its answer, errors included;
    // only false lets the switch below run.
    if (AudioUnitStandIn::DispatchMIDISelector(params, This, result))
        return result;
    return AudioUnitStandIn::CatchStatus([&]() -> OSStatus {
        switch (params->what) {
        case kMusicDevicePrepareInstrumentSelect:
            return This->PrepareInstrument(ReadParameter<MusicDeviceInstrumentID>(params, 0, 1));
        case kMusicDeviceReleaseInstrumentSelect:
            return This->ReleaseInstrument(ReadParameter<MusicDeviceInstrumentID>(params, 0, 1));
        case kMusicDeviceStartNoteSelect: {
            // Parameters lie in reverse order: index 4 of 5 is in slot 0 and index 0 in slot 4. A
            // block with fewer than five reads as null here, so it ends in paramErr before the
            // dereference below.
            const MusicDeviceNoteParams* noteParams = ReadParameter<const MusicDeviceNoteParams*>(params, 4, 5);
            if (noteParams == nullptr)
                return paramErr;
            return This->StartNote(ReadParameter<MusicDeviceInstrumentID>(params, 0, 5),
                                   ReadParameter<MusicDeviceGroupID>(params, 1, 5),
                                   ReadParameter<NoteInstanceID*>(params, 2, 5), ReadParameter<UInt32>(params, 3, 5),
                                   *noteParams);
        }
        case kMusicDeviceStopNoteSelect:
            return This->StopNote(ReadParameter<MusicDeviceGroupID>(params, 0, 3),
                                  ReadParameter<NoteInstanceID>(params, 1, 3), ReadParameter<UInt32>(params, 2, 3));
        default:
            return AUBase::ComponentEntryDispatch(params, This);
        }
    });
}
