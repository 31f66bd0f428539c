/*
 * Takes a host's parameter call by loading the plug-in if needed, testing scope and id, and
 * passing the value through the two translate methods; calls off the global scope go to the
 * flavour's base. In the other direction the plug-in's own changes and gestures become events for
 * listeners on this unit. The names sit in m_parameterNames, whose entries the adapter owns:
 * GetParameterInfo lends them out and RebuildParamName replaces them, followed by a property
 * change so that hosts read them again.
 */
#pragma once
// The plug-in's parameters as the unit's, one to one on the global scope
// and element 0, values unchanged in both directions; the changes and edit
// gestures the plug-in makes itself, told to the host's listeners; and the
// parameter names made again on the plug-in's request. Included by
// VST2AUPluginInstances.cpp.

#include "VST2AUPluginLifecycle.h"

#include "ParameterInfo.h"

#include <AudioToolbox/AudioToolbox.h>

#include <algorithm>

namespace VST2AUPluginDetail {

// The plug-in's vendor request that makes the names again.
constexpr int64_t kRebuildParameterNames = 123456;

} // namespace VST2AUPluginDetail

// Never negative, because the id checks cast the result to UInt32: a count of -1 would turn into
// 4294967295 and let nearly every id through. Without a plug-in the count is 0 and every id is
// refused.
template <class TEntryBase>
int32_t CVST2AUPlugin<TEntryBase>::ParameterCount()
{
    return m_pluginWrapper != nullptr ? std::max(0, m_pluginWrapper->GetNumParameters()) : 0;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList,
                                                     UInt32& outNumParameters)
{
    LoadPluginIfNeeded();
    if (inScope != kAudioUnitScope_Global)
        return TEntryBase::GetParameterList(inScope, outParameterList, outNumParameters);
    const int32_t n = ParameterCount();
    outNumParameters = static_cast<UInt32>(n);
    // A null list asks for the count alone, so a caller can size its array first and then call
    // again.
    if (outParameterList != nullptr)
        for (int32_t i = 0; i < n; ++i)
            outParameterList[i] = static_cast<AudioUnitParameterID>(i);
    return noErr;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                                     AudioUnitParameterInfo& outParameterInfo)
{
    LoadPluginIfNeeded();
    if (inScope != kAudioUnitScope_Global)
        return TEntryBase::GetParameterInfo(inScope, inParameterID, outParameterInfo);
    // With 8 parameters id 7 passes and id 8 is refused. The comparison is unsigned and comes
    // before the cast, so a huge id cannot become a negative index.
    if (inParameterID >= static_cast<UInt32>(ParameterCount()))
        return kAudioUnitErr_InvalidPropertyValue;
    const int32_t index = static_cast<int32_t>(inParameterID);
    // Runs before the name is assigned, so the assignment below has the last word on cfNameString.
    // An index past the names already made gets a null name.
    VST2AUPluginDetail::FillParameterInfo(*m_pluginWrapper, index, outParameterInfo);
    // The name stays the adapter's: no release flag.
    outParameterInfo.cfNameString = index < m_parameterNameCount ? m_parameterNames[index] : nullptr;
    return noErr;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                                 AudioUnitElement inElement, AudioUnitParameterValue& outValue)
{
    LoadPluginIfNeeded();
    if (inScope != kAudioUnitScope_Global || inElement != 0)
        return TEntryBase::GetParameter(inID, inScope, inElement, outValue);
    if (inID >= static_cast<UInt32>(ParameterCount()))
        return kAudioUnitErr_InvalidPropertyValue;
    outValue = GetParameterTranslated(static_cast<int32_t>(inID));
    return noErr;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                                 AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                                 UInt32 inBufferOffsetInFrames)
{
    LoadPluginIfNeeded();
    if (inScope != kAudioUnitScope_Global || inElement != 0)
        return TEntryBase::SetParameter(inID, inScope, inElement, inValue, inBufferOffsetInFrames);
    if (inID >= static_cast<UInt32>(ParameterCount()))
        return kAudioUnitErr_InvalidPropertyValue;
    // The frame offset is not used here: the value goes to the plug-in at once, not at a point
    // inside the block.
    SetParameterTranslated(static_cast<int32_t>(inID), inValue);
    return noErr;
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::SetParameterTranslated(int32_t index, float value)
{
    if (m_pluginWrapper != nullptr)
        m_pluginWrapper->SetParameter(index, value);
}

// Asks the plug-in on each call instead of keeping a copy, so a value the plug-in changed itself
// is seen too. Gives 0 without a plug-in.
template <class TEntryBase>
float CVST2AUPlugin<TEntryBase>::GetParameterTranslated(int32_t index)
{
    return m_pluginWrapper != nullptr ? m_pluginWrapper->GetParameter(index) : 0.0f;
}

// Sends one change by three routes: an event for event listeners, a set through the Audio Unit
// API, and a notice for parameter listeners. The sending listener and object are null, so no
// listener is left out as the sender.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::NotifyAutomate(int32_t index, float value)
{
    // Before the plug-in is loaded the unit has no parameters to report.
    if (m_parameterNames == nullptr || index < 0)
        return;
    AudioUnitParameter parameter = {this->GetComponentInstance(), static_cast<AudioUnitParameterID>(index),
                                    kAudioUnitScope_Global, 0};
    AudioUnitEvent event;
    // Only the type and the parameter are filled in below; zeroing keeps stack leftovers out of
    // the rest of the event.
    std::memset(&event, 0, sizeof(event));
    event.mEventType = kAudioUnitEvent_ParameterValueChange;
    event.mArgument.mParameter = parameter;
    AUEventListenerNotify(nullptr, nullptr, &event);
    // Reaches SetParameter, which hands the value to the plug-in again.
    AUParameterSet(nullptr, nullptr, &parameter, value, 0);
    AUParameterListenerNotify(nullptr, nullptr, &parameter);
}

// A begin other than 0 opens the gesture and 0 closes it, so a host can treat the changes in
// between as one movement of the control.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::LockControlForEditing(int32_t index, int32_t begin)
{
    if (index < 0)
        return;
    AudioUnitEvent event;
    std::memset(&event, 0, sizeof(event));
    event.mEventType =
        begin != 0 ? kAudioUnitEvent_BeginParameterChangeGesture : kAudioUnitEvent_EndParameterChangeGesture;
    event.mArgument.mParameter = {this->GetComponentInstance(), static_cast<AudioUnitParameterID>(index),
                                  kAudioUnitScope_Global, 0};
    AUEventListenerNotify(nullptr, nullptr, &event);
}

// Checks nothing itself: the plug-in and the name array must exist and the index must lie below
// m_parameterNameCount. Both callers see to that.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::RebuildParamName(int32_t index)
{
    char name[256] = {};
    m_pluginWrapper->GetParameterName(index, name);
    // A plug-in that fills all 256 bytes would leave no terminator, so the last byte is given up
    // for one.
    name[sizeof(name) - 1] = 0;
    // UTF-8, as the names made at load.
    CFStringRef fresh = NewName(name);
    // The array holds one reference per entry; without this release each renaming would leak the
    // old string.
    if (m_parameterNames[index] != nullptr)
        CFRelease(m_parameterNames[index]);
    m_parameterNames[index] = fresh;
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::UpdateParamName(int32_t index)
{
    if (m_pluginWrapper == nullptr || m_parameterNames == nullptr || index < 0 || index >= m_parameterNameCount)
        return;
    RebuildParamName(index);
    this->PropertyChanged(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0);
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::UpdateAllParamNames()
{
    if (m_pluginWrapper == nullptr || m_parameterNames == nullptr)
        return;
    // The plug-in may now report another count than the names made: with 10 names and 12
    // parameters, 10 are rebuilt and the array is not overrun.
    const int32_t n = std::min(ParameterCount(), m_parameterNameCount);
    for (int32_t i = 0; i < n; ++i)
        RebuildParamName(i);
    // A loop of its own, so that all the names are new before the first listener hears of the
    // change and reads them back.
    for (int32_t i = 0; i < n; ++i)
        this->PropertyChanged(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                              static_cast<AudioUnitElement>(i));
}

// Looks at the index alone and answers 0 whether or not the request was known, so the plug-in
// cannot tell the two apart from the result.
template <class TEntryBase>
int32_t CVST2AUPlugin<TEntryBase>::HostVendorSpecific(int64_t index, int64_t, void*, float)
{
    if (index == VST2AUPluginDetail::kRebuildParameterNames)
        UpdateAllParamNames();
    return 0;
}
