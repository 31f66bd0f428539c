/*
 * Joins the effect and MIDI bases in one unit, whose dispatch tries the MIDI selectors first and
 * passes everything else on to AUBase.
 */
#include "AUMIDIEffectBase.h"

#include "ComponentCall.h"

AUMIDIEffectBase::AUMIDIEffectBase(ComponentInstance inInstance, bool inProcessesInPlace)
    : AUEffectBase(inInstance, inProcessesInPlace), AUMIDIBase(this)
{
}

OSStatus AUMIDIEffectBase::ComponentEntryDispatch(ComponentParameters* params, AUMIDIEffectBase* This)
{
    if (params == nullptr || This == nullptr)
        return paramErr;
    OSStatus result = noErr;
    if (AudioUnitStandIn::DispatchMIDISelector(params, This, result))
        return result;
    return AUBase::ComponentEntryDispatch(params, This);
}
