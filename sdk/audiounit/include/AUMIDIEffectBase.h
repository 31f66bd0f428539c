#pragma once
// The base of a MIDI-controlled effect: an effect with MIDI input.

#include "AUEffectBase.h"
#include "AUMIDIBase.h"

class AUMIDIEffectBase : public AUEffectBase, public AUMIDIBase
{
public:
    explicit AUMIDIEffectBase(ComponentInstance inInstance, bool inProcessesInPlace = false);

    // The MIDI-event and system-exclusive selectors, then AUBase's.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUMIDIEffectBase* This);
};
