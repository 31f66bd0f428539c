#pragma once
// The unit's saved state: a dictionary of the plug-in's chunk and a few
// identifying values. Only the chunk is read back. Included by
// VST2AUPluginInstances.cpp.

#include "VST2AUPluginLifecycle.h"

#include "SavedStateDictionary.h"

#include <cstdlib>
#include <cstring>

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::SaveState(CFPropertyListRef* outData)
{
    if (outData == nullptr)
        return kAudioUnitErr_InvalidParameter;
    *outData = nullptr;
    LoadPluginIfNeeded();
    void* chunk = nullptr;
    const uint32_t size = m_pluginWrapper->SaveState(&chunk, 0);
    if (size == 0 || chunk == nullptr) {
        std::free(chunk);
        return -1;
    }
    VST2AUPluginDetail::SavedState state;
    state.chunk = static_cast<const UInt8*>(chunk);
    state.chunkSize = size;
    // Program names are short; the buffer leaves room for a plug-in that
    // writes more, and the end is kept.
    char name[64] = {};
    m_pluginWrapper->CallPluginDispatcher(effGetProgramName, 0, 0, name, 0.0f);
    name[sizeof(name) - 1] = 0;
    state.programName = name;
    state.uniqueID = static_cast<uint32_t>(m_pluginWrapper->GetVstID());
    ComponentDescription description;
    std::memset(&description, 0, sizeof(description));
    GetComponentInfo(reinterpret_cast<Component>(this->GetComponentInstance()), &description, nullptr, nullptr,
                     nullptr);
    state.type = description.componentType;
    state.subtype = description.componentSubType;
    state.manufacturer = description.componentManufacturer;
    CFDictionaryRef dictionary = VST2AUPluginDetail::NewSavedStateDictionary(state);
    std::free(chunk);
    if (dictionary == nullptr)
        return -1;
    *outData = dictionary;
    return noErr;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::RestoreState(CFPropertyListRef inData)
{
    if (inData == nullptr)
        return kAudioUnitErr_InvalidParameter;
    LoadPluginIfNeeded();
    const UInt8* bytes = nullptr;
    uint32_t length = 0;
    if (VST2AUPluginDetail::SavedChunk(inData, bytes, length))
        m_pluginWrapper->RestoreState(bytes, length);
    return noErr;
}
