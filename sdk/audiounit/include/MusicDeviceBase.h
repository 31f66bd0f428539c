#pragma once
// The base of a music device (instrument): an Audio Unit with MIDI input
// and the Music Device selectors.

#include "AUBase.h"
#include "AUMIDIBase.h"

class MusicDeviceBase : public AUBase, public AUMIDIBase
{
public:
    MusicDeviceBase(ComponentInstance inInstance, UInt32 numInputs, UInt32 numOutputs, UInt32 numGroups = 0,
                    UInt32 numParts = 0);

    // Defaults: noErr, nothing done.
    virtual OSStatus PrepareInstrument(MusicDeviceInstrumentID inInstrument);
    virtual OSStatus ReleaseInstrument(MusicDeviceInstrumentID inInstrument);
    virtual OSStatus StartNote(MusicDeviceInstrumentID inInstrument, MusicDeviceGroupID inGroupID,
                               NoteInstanceID* outNoteInstanceID, UInt32 inOffsetSampleFrame,
                               const MusicDeviceNoteParams& inParams);
    virtual OSStatus StopNote(MusicDeviceGroupID inGroupID, NoteInstanceID inNoteInstanceID,
                              UInt32 inOffsetSampleFrame);

    // Default: not while initialised.
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);

    // The Music Device selectors, then AUBase's.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, MusicDeviceBase* This);
};
