/*
 * Answers property calls in three switches with the base as the default. GetPropertyInfo tells the
 * host how large a buffer to bring and GetProperty copies that many bytes into it, so the two must
 * agree on each property's type. Written values land in members that other code reads: Render
 * skips the plug-in while m_bypass is set, and IsOfflineRender returns m_offlineRender. The preset
 * and Carbon view calls report that there is nothing to offer.
 */
#pragma once
// The properties the adapter answers itself: bypass, render quality and
// offline render, the Cocoa view, parameter texts, the editor-host
// interface, the instrument count and the output buses' names; presets and
// the Carbon view list. Everything else goes to the flavour's platform base.
// Included by VST2AUPluginInstances.cpp.

#include "VST2AUPluginLifecycle.h"

#include "CocoaViewLocation.h"
#include "ParameterText.h"

#include <AudioUnit/MusicDevice.h>

#include <cstdio>
#include <cstring>

namespace VST2AUPluginDetail {

inline bool IsGlobal(AudioUnitScope scope)
{
    return scope == kAudioUnitScope_Global;
}

// A value the caller wrote: none, or one shorter than 32 bits, is refused.
inline bool ReadUInt32(const void* data, UInt32 size, UInt32& value)
{
    // A longer value is accepted and only its first four bytes count. On refusal the caller's
    // variable stays as it was.
    if (data == nullptr || size < sizeof(UInt32))
        return false;
    // Copied as bytes, so the caller's data need not be aligned for a UInt32.
    std::memcpy(&value, data, sizeof(value));
    return true;
}

} // namespace VST2AUPluginDetail

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                                    AudioUnitElement inElement, UInt32& outDataSize,
                                                    Boolean& outWritable)
{
    using namespace VST2AUPluginDetail;
    switch (inID) {
    case kAudioUnitProperty_BypassEffect:
    case kAudioUnitProperty_RenderQuality:
    case kMusicDeviceProperty_InstrumentCount:
        if (!IsGlobal(inScope))
            return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    // Has no scope test, unlike the three above, and SetProperty takes it on any scope too.
    case kAudioUnitProperty_OfflineRender:
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_CocoaUI:
        outDataSize = sizeof(AudioUnitCocoaViewInfo);
        outWritable = false;
        return noErr;
    // The structure travels both ways: the host fills in the id and the value, and GetProperty
    // adds the string. It is a read all the same, hence not writable.
    case kAudioUnitProperty_ParameterStringFromValue:
        outDataSize = sizeof(AudioUnitParameterStringFromValue);
        outWritable = false;
        return noErr;
    case kVST2AUProperty_PluginInterface:
        outDataSize = sizeof(CVST2AUPluginInterface*);
        outWritable = false;
        return noErr;
    case kAudioUnitProperty_ElementName:
        // Unnamed buses and the other scopes are the platform's.
        if (inScope != kAudioUnitScope_Output || m_busNames == nullptr ||
            inElement >= static_cast<UInt32>(m_busNameCount) || m_busNames[inElement] == nullptr)
            return kAudioUnitErr_InvalidProperty;
        outDataSize = sizeof(CFStringRef);
        outWritable = true;
        return noErr;
    default:
        return TEntryBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
    }
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                                AudioUnitElement inElement, void* outData)
{
    using namespace VST2AUPluginDetail;
    switch (inID) {
    case kAudioUnitProperty_BypassEffect:
        if (!IsGlobal(inScope))
            return kAudioUnitErr_InvalidProperty;
        // Copies as many bytes as the member has, so m_bypass must keep the UInt32 size that
        // GetPropertyInfo announces. The same holds for m_renderQuality below.
        std::memcpy(outData, &m_bypass, sizeof(m_bypass));
        return noErr;
    case kAudioUnitProperty_RenderQuality:
        if (!IsGlobal(inScope))
            return kAudioUnitErr_InvalidProperty;
        std::memcpy(outData, &m_renderQuality, sizeof(m_renderQuality));
        return noErr;
    case kMusicDeviceProperty_InstrumentCount: {
        if (!IsGlobal(inScope))
            return kAudioUnitErr_InvalidProperty;
        const UInt32 count = 1;
        std::memcpy(outData, &count, sizeof(count));
        return noErr;
    }
    case kAudioUnitProperty_CocoaUI:
        return GetCocoaView(outData);
    case kAudioUnitProperty_ParameterStringFromValue:
        return GetParameterText(outData);
    case kVST2AUProperty_PluginInterface: {
        // Converted to the interface type before the copy: with several bases that pointer can
        // differ from this, and memcpy would not adjust it. It points at the unit itself, so it
        // must not be used after the unit is gone.
        CVST2AUPluginInterface* editorHost = this;
        std::memcpy(outData, &editorHost, sizeof(editorHost));
        return noErr;
    }
    case kAudioUnitProperty_ElementName: {
        // The same test as in GetPropertyInfo, repeated because a host may come here without
        // asking for the size first. The array is tested for null before it is indexed.
        if (inScope != kAudioUnitScope_Output || m_busNames == nullptr ||
            inElement >= static_cast<UInt32>(m_busNameCount) || m_busNames[inElement] == nullptr)
            return kAudioUnitErr_InvalidProperty;
        // A new reference for the caller.
        CFStringRef name = static_cast<CFStringRef>(CFRetain(m_busNames[inElement]));
        std::memcpy(outData, &name, sizeof(name));
        return noErr;
    }
    case kAudioUnitProperty_OfflineRender:
        // Write-only.
        return kAudioUnitErr_InvalidProperty;
    default:
        return TEntryBase::GetProperty(inID, inScope, inElement, outData);
    }
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                                AudioUnitElement inElement, const void* inData,
                                                UInt32 inDataSize)
{
    using namespace VST2AUPluginDetail;
    UInt32 value = 0;
    switch (inID) {
    case kAudioUnitProperty_BypassEffect:
        // A write on another scope reports success and changes nothing, whereas a read there is
        // refused.
        if (!IsGlobal(inScope))
            return noErr;
        if (!ReadUInt32(inData, inDataSize, value))
            return kAudioUnitErr_InvalidPropertyValue;
        return SetBypass(value);
    case kAudioUnitProperty_RenderQuality:
        if (!IsGlobal(inScope))
            return noErr;
        if (!ReadUInt32(inData, inDataSize, value))
            return kAudioUnitErr_InvalidPropertyValue;
        // Kept for reading back; the plug-in is not told here.
        m_renderQuality = value;
        return noErr;
    case kAudioUnitProperty_OfflineRender:
        if (!ReadUInt32(inData, inDataSize, value))
            return kAudioUnitErr_InvalidPropertyValue;
        // Any value other than 0 means offline.
        m_offlineRender = value != 0;
        return noErr;
    default:
        return TEntryBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
    }
}

// Streaming is switched only when the value changes: going from 0 to 1 stops it, going back to 0
// starts it, and a second 0 does nothing, so the plug-in gets no needless restart. Without a
// plug-in the value is just stored.
template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::SetBypass(UInt32 bypass)
{
    if (bypass != m_bypass && m_pluginWrapper != nullptr) {
        if (bypass != 0)
            m_pluginWrapper->StopStreaming();
        else
            m_pluginWrapper->StartStreaming();
    }
    m_bypass = bypass;
    return noErr;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::GetCocoaView(void* outData)
{
    AudioUnitCocoaViewInfo info;
    // The information is built in a local and copied out only on success, so on failure the host's
    // buffer is untouched and the result is the system's file-not-found code.
    if (!VST2AUPluginDetail::MakeCocoaViewInfo(info)) {
        std::fputs("BUNDLE URL FIND FAILED\n", stderr);
        return fnfErr;
    }
    std::memcpy(outData, &info, sizeof(info));
    return noErr;
}

// Works on a copy of the host's structure and writes it back whole, so the id and value fields
// return unchanged beside the new string. A null buffer is accepted and does nothing.
template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::GetParameterText(void* outData)
{
    if (outData == nullptr)
        return noErr;
    AudioUnitParameterStringFromValue request;
    std::memcpy(&request, outData, sizeof(request));
    // Must come before the next line, which dereferences the plug-in without a test.
    LoadPluginIfNeeded();
    request.outString = VST2AUPluginDetail::NewParameterText(*m_pluginWrapper, static_cast<int32_t>(request.inParamID),
                                                             request.inValue);
    std::memcpy(outData, &request, sizeof(request));
    return noErr;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::GetPresets(CFArrayRef* outData) const
{
    // Cleared even though the call fails, so a caller that ignores the status finds null and not a
    // stray pointer.
    if (outData != nullptr)
        *outData = nullptr;
    return kAudioUnitErr_InvalidProperty;
}

// Accepts any preset without acting on it; GetPresets lists none to choose from.
template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::NewFactoryPresetSet(const AUPreset&)
{
    return noErr;
}

template <class TEntryBase>
int CVST2AUPlugin<TEntryBase>::GetNumCustomUIComponents()
{
    return 0;
}

// Leaves the array alone, in keeping with the count of 0 above.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::GetUIComponentDescs(ComponentDescription*)
{
}
