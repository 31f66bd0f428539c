#pragma once
// The three component flavours' entry bases: each hands the component
// instance to its platform base and adds nothing else. DispatchBase names
// the base whose ComponentEntryDispatch serves the flavour's selectors.

#include "AudioUnitAdapter/VST2AUPluginBase.h"

#include "AUEffectBase.h"
#include "AUMIDIEffectBase.h"
#include "MusicDeviceBase.h"

class CAuEntryPointMusicDeviceBase : public MusicDeviceBase
{
public:
    using DispatchBase = MusicDeviceBase;
    static constexpr bool kIsMusicDevice = true;
    static constexpr bool kTakesMidi = true;

    // One group, no parts.
    explicit CAuEntryPointMusicDeviceBase(ComponentInstance instance)
        : MusicDeviceBase(instance, static_cast<UInt32>(CVST2AUPluginBase::s_numInputBuses),
                          static_cast<UInt32>(CVST2AUPluginBase::s_numOutputBuses), 1, 0)
    {
    }
};

class CAuEntryPointAUEffectBase : public AUEffectBase
{
public:
    using DispatchBase = AUBase;
    static constexpr bool kIsMusicDevice = false;
    static constexpr bool kTakesMidi = false;

    // Processes in place.
    explicit CAuEntryPointAUEffectBase(ComponentInstance instance) : AUEffectBase(instance, true) {}
};

class CAuEntryPointAUMIDIEffectBase : public AUMIDIEffectBase
{
public:
    using DispatchBase = AUMIDIEffectBase;
    static constexpr bool kIsMusicDevice = false;
    static constexpr bool kTakesMidi = true;

    // Does not process in place.
    explicit CAuEntryPointAUMIDIEffectBase(ComponentInstance instance) : AUMIDIEffectBase(instance, false) {}
};
