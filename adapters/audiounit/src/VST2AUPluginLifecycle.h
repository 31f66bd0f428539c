/*
 * Takes a unit from construction to destruction. The constructor makes only buses and scratch
 * memory; the plug-in itself is loaded once, by whichever operation first needs it, and its names
 * and channel arrays are made in the same step. Initialising then passes on rate and block size
 * and starts streaming, and a reset stops and restarts it. Destruction closes the editor first and
 * unloads the plug-in last, since the view and the wrapper both refer back to the unit.
 */
#pragma once
// The adapter's construction, plug-in loading, initialisation, reset,
// latency and destruction. Included by VST2AUPluginInstances.cpp, which
// instantiates the three flavours.

#include "AudioUnitAdapter/VST2AUPlugin.h"

#include "VFoundation/VCriticalSection.h"
#include "VFoundation/VObject.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace VST2AUPluginDetail {

// "lpcm", float, packed, non-interleaved: flags 41.
constexpr UInt32 kLinearPCM = 0x6C70636D;
// The sum of the Core Audio flags 1 (float), 8 (packed) and 32 (non-interleaved).
constexpr UInt32 kFloatPackedNonInterleaved = 41;
constexpr UInt32 kBytesPerSample = 4;

inline void ClearForbiddenCreationThreads()
{
    VObject::SetForbiddenObjectCreationThreadID(nullptr);
    VCriticalSection::SetForbiddenObjectCreationThreadID(nullptr);
}

// In a non-interleaved format the byte sizes describe a single channel's buffer: stereo still has
// 4 bytes per frame and differs from mono only in its channel count.
inline AudioStreamBasicDescription FloatFormat(double sampleRate, UInt32 channels)
{
    AudioStreamBasicDescription format;
    std::memset(&format, 0, sizeof(format));
    format.mSampleRate = sampleRate;
    format.mFormatID = kLinearPCM;
    format.mFormatFlags = kFloatPackedNonInterleaved;
    format.mBytesPerPacket = kBytesPerSample;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = kBytesPerSample;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 8 * kBytesPerSample;
    return format;
}

} // namespace VST2AUPluginDetail

// Bus counts come from the shared static description, so a change to that description does not
// reach units already made. The plug-in is not loaded here.
template <class TEntryBase>
CVST2AUPlugin<TEntryBase>::CVST2AUPlugin(ComponentInstance instance) : TEntryBase(instance)
{
    std::memset(&m_renderTimeStamp, 0, sizeof(m_renderTimeStamp));
    std::memset(&m_timeInfo, 0, sizeof(m_timeInfo));
    this->Inputs().Initialize(this, kAudioUnitScope_Input, static_cast<UInt32>(CVST2AUPluginBase::s_numInputBuses));
    this->Outputs().Initialize(this, kAudioUnitScope_Output,
                               static_cast<UInt32>(CVST2AUPluginBase::s_numOutputBuses));
    this->GetScope(kAudioUnitScope_Group).Initialize(this, kAudioUnitScope_Group, 1);
    this->GetScope(kAudioUnitScope_Part).Initialize(this, kAudioUnitScope_Part, 0);
    if (TEntryBase::kIsMusicDevice && CVST2AUPluginBase::s_outputConfig != nullptr) {
        for (int32_t bus = 0; bus < CVST2AUPluginBase::s_numOutputBuses; ++bus) {
            const int32_t channels = CVST2AUPluginBase::OutputLayoutEntry(bus);
            // An output without a positive channel count keeps the stream format its element was
            // made with.
            if (channels <= 0)
                continue;
            const CAStreamBasicDescription format(
                VST2AUPluginDetail::FloatFormat(m_sampleRate, static_cast<UInt32>(channels)));
            this->GetOutput(static_cast<AudioUnitElement>(bus))->SetStreamFormat(format);
        }
    }
    // The constant is in bytes while the buffer is counted in samples, hence the division.
    m_scratchFrames = static_cast<UInt32>(kInitialScratchBytes / sizeof(float));
    m_scratchBuffer = new float[m_scratchFrames]();
    // Every slot points at zeroed memory from the start, so an entry that has not been given a
    // real buffer is still a valid pointer.
    std::fill(m_channelTable, m_channelTable + kChannelTableSize, m_scratchBuffer);
}

template <class TEntryBase>
CVST2AUPlugin<TEntryBase>::~CVST2AUPlugin()
{
    VST2AUPluginDetail::ClearForbiddenCreationThreads();
    // An editor view object still held when the unit goes (its view outlived
    // by the unit) would be lost; unloading the plug-in closes its editor.
    DropEditorObject();
    delete[] m_scratchBuffer;
    m_scratchBuffer = nullptr;
    if (m_parameterNames != nullptr) {
        // An entry is null when its text could not be made into a string, and CFRelease does not
        // accept null.
        for (int32_t i = 0; i < m_parameterNameCount; ++i)
            if (m_parameterNames[i] != nullptr)
                CFRelease(m_parameterNames[i]);
        delete[] m_parameterNames;
    }
    if (m_busNames != nullptr) {
        for (int32_t b = 0; b < m_busNameCount; ++b)
            if (m_busNames[b] != nullptr)
                CFRelease(m_busNames[b]);
        delete[] m_busNames;
    }
    // These arrays hold pointers only; deleting them does not free the sample buffers they point
    // to.
    delete[] m_inputChannels;
    delete[] m_outputChannels;
    // The wrapper was given this object as its interface and callback, so it is unloaded while the
    // members still exist.
    if (m_pluginWrapper != nullptr) {
        m_pluginWrapper->UnloadPlugin();
        m_pluginWrapper->Release();
        m_pluginWrapper = nullptr;
    }
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::PostConstructor()
{
    // The elements are made by the constructor.
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::Version()
{
    return static_cast<OSStatus>(kVersion);
}

// The caller owns the string. Text that is not valid UTF-8 gives null, so users of the name tables
// must expect missing entries.
template <class TEntryBase>
CFStringRef CVST2AUPlugin<TEntryBase>::NewName(const char* text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

// A wrapper that exists marks the work as done, whether or not the plug-in loaded: a failed load
// is not tried again, and the arrays below are allocated just once. Callers rely on having a
// wrapper afterwards and use it without a check.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::LoadPluginIfNeeded()
{
    if (m_pluginWrapper != nullptr)
        return;
    // The member is set before loading begins, so a call back into this function from the
    // plug-in's start returns at once instead of loading a second time.
    m_pluginWrapper = VST2AU::NewPluginWrapper();
    m_pluginWrapper->Initialize(static_cast<CVST2AUPluginInterface*>(this),
                                static_cast<VST2AU::CPluginWrapperCallback*>(this));
    m_pluginWrapper->LoadPlugin("Static Linked");
    const int32_t inputs = m_pluginWrapper->GetNumInputs();
    const int32_t outputs = m_pluginWrapper->GetNumOutputs();
    // The channel table holds every output and input: a plug-in that does
    // not fit is let go at once, and the unit goes on as one whose plug-in
    // failed to load.
    if (inputs < 0 || outputs < 0 || static_cast<int64_t>(inputs) + outputs > kChannelTableSize) {
        m_pluginWrapper->UnloadPlugin();
        m_pluginWrapper->Release();
        // The replacement is initialised but loads nothing, which keeps the pointer usable for the
        // calls that follow.
        m_pluginWrapper = VST2AU::NewPluginWrapper();
        m_pluginWrapper->Initialize(static_cast<CVST2AUPluginInterface*>(this),
                                    static_cast<VST2AU::CPluginWrapperCallback*>(this));
    }
    MakeParameterNames();
    MakeBusNames();

    // Counted again, because the wrapper may have been replaced since the first reading.
    const int32_t i = m_pluginWrapper->GetNumInputs();
    const int32_t o = m_pluginWrapper->GetNumOutputs();
    // There is room for at least two input pointers: a plug-in with no inputs still gets 2, one
    // with six gets 6. Without outputs, the output array is left as it was.
    m_inputChannelCount = std::max(i, 2);
    m_inputChannels = new float*[static_cast<size_t>(m_inputChannelCount)]();
    if (o > 0) {
        m_outputChannelCount = o;
        m_outputChannels = new float*[static_cast<size_t>(o)]();
    }
    ReallocateBuffers();
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::MakeParameterNames()
{
    const int32_t count = std::max(0, m_pluginWrapper->GetNumParameters());
    m_parameterNameCount = count;
    // The extra slot stays null and is not part of the count.
    m_parameterNames = new CFStringRef[static_cast<size_t>(count) + 1]();
    for (int32_t i = 0; i < count; ++i) {
        VstParameterProperties properties;
        std::memset(&properties, 0, sizeof(properties));
        // Room for the longest name a plug-in writes, and its end.
        char name[256] = {};
        // The label is copied whole into a larger zeroed buffer, so one that the plug-in did not
        // end is ended by the zeros behind it.
        if (m_pluginWrapper->CallPluginDispatcher(effGetParameterProperties, i, i, &properties, 0.0f) != 0)
            std::memcpy(name, properties.label, sizeof(properties.label));
        else
            m_pluginWrapper->GetParameterName(i, name);
        name[sizeof(name) - 1] = 0;
        m_parameterNames[i] = NewName(name);
    }
}

// The index counts output channels across the buses, not buses. The record is worth reading only
// when this returns true.
template <class TEntryBase>
bool CVST2AUPlugin<TEntryBase>::OutputLabel(int32_t p, VstPinProperties& pin)
{
    return m_pluginWrapper->CallPluginDispatcher(effGetOutputProperties, p, 0, &pin, 0.0f) != 0;
}

// Names each mono or stereo bus after the plug-in's output pins. The pin index runs on from bus to
// bus: with a layout of 2, 1, 2 the first bus reads pins 0 and 1, the second pin 2 and the third
// pins 3 and 4. Without a layout the names stay null.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::MakeBusNames()
{
    m_busNameCount = std::max(0, CVST2AUPluginBase::s_numOutputBuses);
    m_busNames = new CFStringRef[static_cast<size_t>(m_busNameCount)]();
    const int32_t* layout = CVST2AUPluginBase::s_outputConfig;
    if (layout == nullptr)
        return;
    int32_t p = 0;
    for (int32_t b = 0; b < m_busNameCount; ++b) {
        VstPinProperties pin;
        std::memset(&pin, 0, sizeof(pin));
        // Labels the plug-in did not end are cut at the record's size.
        char label[sizeof(pin.label) + 1] = {};
        std::string name;
        if (layout[b] == 2) {
            if (OutputLabel(p, pin)) {
                std::memcpy(label, pin.label, sizeof(pin.label));
                name = label;
            }
            // Pins labelled "L" and "R" give the bus name "L + R".
            name += " + ";
            if (OutputLabel(p + 1, pin)) {
                std::memcpy(label, pin.label, sizeof(pin.label));
                name += label;
            }
            p += 2;
        } else if (layout[b] == 1) {
            if (OutputLabel(p, pin)) {
                std::memcpy(label, pin.label, sizeof(pin.label));
                name = label;
            }
            p += 1;
        } else {
            continue;
        }
        m_busNames[b] = NewName(name.c_str());
    }
}

// Written so that 0, a negative rate and not-a-number all fail the comparison and fall back to
// 44100. Users of the rate can therefore divide by it.
template <class TEntryBase>
double CVST2AUPlugin<TEntryBase>::PluginSampleRate() const
{
    return m_sampleRate > 1.0 ? m_sampleRate : 44100.0;
}

// The host may initialise before anything else has loaded the plug-in. Rate and block size are set
// before streaming starts, so the plug-in begins with the values it will run at.
template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::Initialize()
{
    LoadPluginIfNeeded();
    m_pluginWrapper->SetSampleRate(static_cast<float>(PluginSampleRate()));
    const UInt32 maxFrames = GetMaxFramesPerSlice();
    // A host that states no maximum slice gets a block size of 1024.
    m_pluginWrapper->SetBlockSize(maxFrames != 0 ? static_cast<int32_t>(maxFrames) : 1024);
    m_pluginWrapper->StartStreaming();
    return noErr;
}

// Restarting the stream is how the plug-in learns of the reset. A unit whose plug-in is not loaded
// yet has nothing to restart, and loading is not forced here.
template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::Reset(AudioUnitScope scope, AudioUnitElement element)
{
    if (m_pluginWrapper != nullptr) {
        m_pluginWrapper->StopStreaming();
        m_pluginWrapper->StartStreaming();
    }
    return TEntryBase::Reset(scope, element);
}

// Converts the plug-in's delay from samples to seconds: 441 samples at 44100 give 0.01. It loads
// the plug-in if necessary, since the delay comes from there.
template <class TEntryBase>
Float64 CVST2AUPlugin<TEntryBase>::GetLatency()
{
    LoadPluginIfNeeded();
    // A host's rate of 0 would make the latency infinite.
    return static_cast<Float64>(m_pluginWrapper->GetInitialDelay()) / PluginSampleRate();
}

template <class TEntryBase>
Float64 CVST2AUPlugin<TEntryBase>::GetTailTime()
{
    return 0.0;
}

template <class TEntryBase>
ComponentInstance CVST2AUPlugin<TEntryBase>::_GetComponentInstance()
{
    return this->GetComponentInstance();
}

// Null until the plug-in has been loaded. The unit keeps ownership, and the pointer is no longer
// valid once the unit is destroyed.
template <class TEntryBase>
VST2AU::CPluginWrapperLite* CVST2AUPlugin<TEntryBase>::GetWrapper()
{
    return m_pluginWrapper;
}

template <class TEntryBase>
UInt32 CVST2AUPlugin<TEntryBase>::GetMaxFramesPerSlice()
{
    return TEntryBase::GetMaxFramesPerSlice();
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::DaeYieldCriticalSection()
{
}

// A new delay shows at the next latency query.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::InitialDelayChanged(int32_t)
{
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::IdleTimerCallback()
{
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::Idle()
{
}
