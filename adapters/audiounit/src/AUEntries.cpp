/*
 * Exports three C entry points that pass the host's call unchanged to one shared component entry,
 * differing only in the base class the adapter is built on. It also hands the product's channel
 * counts and layouts to the adapter, whose constructor sizes its buses from them, so that step has
 * to come before a unit is made.
 */
#include "AudioUnitAdapter/AUEntries.h"

#include "core/SynthInfo.h"

extern "C" {

__attribute__((visibility("default"))) ComponentResult CVST2AUPluginEntry(ComponentParameters* params,
                                                                          void* storage)
{
    return VST2AUComponentEntry<CVST2AUPlugin<CAuEntryPointMusicDeviceBase>>(params, storage);
}

__attribute__((visibility("default"))) ComponentResult CVST2AUPluginEntry_Effect(ComponentParameters* params,
                                                                                 void* storage)
{
    return VST2AUComponentEntry<CVST2AUPlugin<CAuEntryPointAUEffectBase>>(params, storage);
}

__attribute__((visibility("default"))) ComponentResult CVST2AUPluginEntry_MusicEffect(ComponentParameters* params,
                                                                                      void* storage)
{
    return VST2AUComponentEntry<CVST2AUPlugin<CAuEntryPointAUMIDIEffectBase>>(params, storage);
}

} // extern "C"

void InitializeAU()
{
    ISynthInfo* info = ISynthInfo::Get();
    // With no product information the adapter keeps its built-in defaults: two inputs, two outputs
    // and one bus each way.
    if (info == nullptr)
        return;
    AU_SetPluginInformation(info->GetManufacturerName(), info->GetModuleName(), info->GetUniqueID(),
                            info->GetNumInputs(), info->GetNumOutputs(), info->GetInputChannelLayout(),
                            info->GetOutputChannelLayout());
}
