/*
 * Renders a block by pulling input bus 0, collecting one pointer per plug-in channel in
 * m_channelTable and calling ProcessData on it. m_scratchBuffer takes the place of any channel the
 * host does not supply, so ReallocateBuffers has to size it before a block can render. The format
 * calls decide which layouts are accepted and pass the sample rate on to the plug-in. MIDI goes
 * straight to the plug-in through HandleMidiEvent, while the note calls are refused.
 */
#pragma once
// The adapter's render call, buffers, stream formats and MIDI input.
// Included by VST2AUPluginInstances.cpp after VST2AUPluginLifecycle.h.

#include "VST2AUPluginLifecycle.h"

namespace VST2AUPluginDetail {

constexpr OSStatus kTooManyFrames = kAudioUnitErr_TooManyFramesToProcess;
constexpr OSStatus kFormatNotSupported = kAudioUnitErr_FormatNotSupported;
constexpr OSStatus kInvalidElement = kAudioUnitErr_InvalidElement;

// The channel of buffer k of a list when it holds the block, else none: a
// buffer smaller than the block would be written past its end.
inline float* BlockChannel(const AudioBufferList& list, UInt32 k, UInt32 frames)
{
    if (k >= list.mNumberBuffers)
        return nullptr;
    const AudioBuffer& buffer = list.mBuffers[k];
    // A block of 512 frames needs 2048 bytes, so a buffer of 1024 is turned down and the caller
    // uses the scratch buffer.
    if (buffer.mData == nullptr || buffer.mDataByteSize == 0 || buffer.mDataByteSize < frames * sizeof(float))
        return nullptr;
    return static_cast<float*>(buffer.mData);
}

} // namespace VST2AUPluginDetail

// Gives 0 without a plug-in, as does PluginOutputs, so the channel loops in Render then do not
// run.
template <class TEntryBase>
int32_t CVST2AUPlugin<TEntryBase>::PluginInputs() const
{
    return m_pluginWrapper != nullptr ? m_pluginWrapper->GetNumInputs() : 0;
}

template <class TEntryBase>
int32_t CVST2AUPlugin<TEntryBase>::PluginOutputs() const
{
    return m_pluginWrapper != nullptr ? m_pluginWrapper->GetNumOutputs() : 0;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::Render(AudioUnitRenderActionFlags& ioActionFlags,
                                           const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames)
{
    using namespace VST2AUPluginDetail;
    // Stored before anything else because GetTimeInfo, which the plug-in may call while it
    // processes, reads the block's position from here.
    m_renderTimeStamp = inTimeStamp;
    const UInt32 n = inNumberFrames;
    // The scratch buffer has the maximum's size from the last reallocation.
    if (n > GetMaxFramesPerSlice() || n > m_scratchFrames) {
        ClearForbiddenCreationThreads();
        return kTooManyFrames;
    }
    const int32_t i = PluginInputs();
    const int32_t o = PluginOutputs();

    // Silenced for each block: the plug-in may have written into it as a missing output last time,
    // and that sound would return as a missing input.
    std::fill(m_scratchBuffer, m_scratchBuffer + n, 0.0f);
    // Both slots are written whatever the plug-in's input count, so the array must have room for
    // at least two entries.
    if (m_inputChannels != nullptr) {
        m_inputChannels[0] = m_scratchBuffer;
        m_inputChannels[1] = m_scratchBuffer;
    }

    if (i > 0) {
        AUInputElement* input = this->Inputs().GetNumberOfElements() > 0 ? this->GetInput(0) : nullptr;
        // A failed pull does not end the render; the plug-in then gets silence on its inputs.
        const bool pulled = input != nullptr && input->PullInput(ioActionFlags, inTimeStamp, 0, n) == noErr;
        // Input k is buffer k of bus 0. With a mono source and a plug-in of two inputs, input 1
        // has no buffer and reads the scratch buffer's silence.
        for (int32_t k = 0; k < i; ++k) {
            float* channel = pulled ? BlockChannel(input->GetBufferList(), static_cast<UInt32>(k), n) : nullptr;
            m_inputChannels[k] = channel != nullptr ? channel : m_scratchBuffer;
        }
    }

    const int32_t* layout = CVST2AUPluginBase::s_outputConfig;
    const UInt32 buses = this->Outputs().GetNumberOfElements();
    const bool synth = m_pluginWrapper != nullptr && m_pluginWrapper->IsSynth();
    UInt32 b = 0;
    UInt32 j = 0;
    AudioBufferList* list = nullptr;
    // Spreads the plug-in's outputs over the buses, with b the bus and j the channel in it. With a
    // layout of 2, 1 and three outputs, k = 0 and 1 go to bus 0; j then equals 2, so b moves on,
    // and k = 2 becomes channel 0 of bus 1. Without a layout b stays 0, and channels that bus 0
    // lacks go to scratch.
    for (int32_t k = 0; k < o; ++k) {
        // j is 0 only at the start of a bus, so each buffer list is prepared once. Running out of
        // buses ends the render before the plug-in is called.
        if (j == 0) {
            if (b >= buses)
                return kInvalidElement;
            list = &this->GetOutput(b)->PrepareBuffer(n);
        }
        float* channel = BlockChannel(*list, j, n);
        // Since ProcessData is skipped under bypass, this clearing is what makes a bypassed synth
        // silent.
        if (channel != nullptr && synth)
            std::fill(channel, channel + n, 0.0f);
        m_outputChannels[k] = channel != nullptr ? channel : m_scratchBuffer;
        ++j;
        // b only moves past entries above 0, so it never reads past the
        // layout's end.
        if (layout != nullptr && static_cast<int32_t>(j) == layout[b]) {
            ++b;
            j = 0;
        }
    }

    // Outputs come first and inputs follow: with two of each, entries 0 and 1 are outputs and 2
    // and 3 inputs. The sum must fit into kChannelTableSize.
    for (int32_t k = 0; k < o; ++k)
        m_channelTable[k] = m_outputChannels[k];
    for (int32_t k = 0; k < i; ++k)
        m_channelTable[o + k] = m_inputChannels[k];

    if (m_bypass == 0 && m_pluginWrapper != nullptr)
        m_pluginWrapper->ProcessData(m_channelTable, static_cast<int32_t>(n), nullptr);
    return noErr;
}

// Has to run whenever the scratch buffer is replaced, or the tables would go on pointing at freed
// memory.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::PointChannelsAtScratch()
{
    std::fill(m_channelTable, m_channelTable + kChannelTableSize, m_scratchBuffer);
    if (m_pluginWrapper == nullptr)
        return;
    if (m_inputChannels != nullptr) {
        m_inputChannels[0] = m_scratchBuffer;
        m_inputChannels[1] = m_scratchBuffer;
    }
    for (int32_t k = 0; k < m_outputChannelCount; ++k)
        m_outputChannels[k] = m_scratchBuffer;
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::ReallocateBuffers()
{
    TEntryBase::ReallocateBuffers();
    if (m_pluginWrapper != nullptr) {
        // The plug-in is stopped while its block size changes and started again afterwards.
        m_pluginWrapper->StopStreaming();
        // A maximum of 0 would leave the plug-in and the scratch buffer without any frames. The
        // base is called directly because the override would set the plug-in's block size itself,
        // which happens next anyway.
        if (GetMaxFramesPerSlice() == 0)
            TEntryBase::SetMaxFramesPerSlice(64);
        m_pluginWrapper->SetBlockSize(static_cast<int32_t>(GetMaxFramesPerSlice()));
        m_pluginWrapper->StartStreaming();
    }
    const UInt32 frames = GetMaxFramesPerSlice();
    // Allocated before the old buffer is deleted, so if the allocation throws, the member still
    // points at valid memory.
    float* scratch = new float[frames];
    delete[] m_scratchBuffer;
    m_scratchBuffer = scratch;
    m_scratchFrames = frames;
    PointChannelsAtScratch();
}

// Leaves the scratch buffer alone, which is why Render tests two limits: after a raise from 512 to
// 1024 without a reallocation, a block of 600 passes the maximum but not m_scratchFrames, and is
// refused.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::SetMaxFramesPerSlice(UInt32 frames)
{
    LoadPluginIfNeeded();
    m_pluginWrapper->SetBlockSize(static_cast<int32_t>(frames));
    TEntryBase::SetMaxFramesPerSlice(frames);
}

template <class TEntryBase>
UInt32 CVST2AUPlugin<TEntryBase>::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    // Pairs of input and output channels: mono to mono, mono to stereo, stereo to stereo. Static
    // because the host is handed a pointer to it. A music device reports 0 pairs.
    static const AUChannelInfo asChannelInfo[] = {{1, 1}, {1, 2}, {2, 2}};
    LoadPluginIfNeeded();
    if (outInfo != nullptr)
        *outInfo = asChannelInfo;
    return TEntryBase::kIsMusicDevice ? 0 : 3;
}

template <class TEntryBase>
bool CVST2AUPlugin<TEntryBase>::ValidFormat(AudioUnitScope scope, AudioUnitElement element,
                                            const CAStreamBasicDescription& format)
{
    using namespace VST2AUPluginDetail;
    // Without interleaving each buffer carries one channel, so a packet and a frame are both one
    // sample long whatever the channel count.
    if (format.mFormatID != kLinearPCM || format.mFormatFlags != kFloatPackedNonInterleaved ||
        format.mBytesPerPacket != kBytesPerSample || format.mFramesPerPacket != 1 ||
        format.mBytesPerFrame != kBytesPerSample || format.mBitsPerChannel != 8 * kBytesPerSample)
        return false;
    if (!TEntryBase::kIsMusicDevice)
        return format.mChannelsPerFrame <= 2;
    // A synth's output bus must have exactly the channels its layout entry gives, since Render
    // steps from bus to bus by those numbers.
    if (scope == kAudioUnitScope_Output && CVST2AUPluginBase::s_outputConfig != nullptr)
        return static_cast<int32_t>(format.mChannelsPerFrame) ==
               CVST2AUPluginBase::OutputLayoutEntry(static_cast<int32_t>(element));
    return true;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                                       const CAStreamBasicDescription& inPrevFormat,
                                                       const CAStreamBasicDescription& inNewFormat)
{
    using namespace VST2AUPluginDetail;
    LoadPluginIfNeeded();
    const UInt32 channels = inNewFormat.mChannelsPerFrame;
    if (channels > 2)
        return kFormatNotSupported;
    // A synth's output may change its sample rate but not its channel count. The element is
    // checked first, because GetOutput is called with it.
    if (TEntryBase::kIsMusicDevice && scope == kAudioUnitScope_Output) {
        if (element >= this->Outputs().GetNumberOfElements())
            return kInvalidElement;
        if (channels != this->GetOutput(element)->GetStreamFormat().mChannelsPerFrame)
            return kFormatNotSupported;
    }
    // Reached only after the checks, so a refused format leaves the old rate in place. There is
    // one rate for the whole unit, whichever scope set it, and GetTimeInfo reports it.
    m_sampleRate = inNewFormat.mSampleRate;
    m_pluginWrapper->SetSampleRate(static_cast<float>(m_sampleRate));
    return TEntryBase::ChangeStreamFormat(scope, element, inPrevFormat, inNewFormat);
}

template <class TEntryBase>
bool CVST2AUPlugin<TEntryBase>::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    return true;
}

template <class TEntryBase>
bool CVST2AUPlugin<TEntryBase>::BusCountWritable(AudioUnitScope)
{
    return false;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::SetConnection(const AudioUnitConnection& connection)
{
    LoadPluginIfNeeded();
    return TEntryBase::SetConnection(connection);
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                                    UInt32 inStartFrame)
{
    // Joins status and channel into one byte: 0x90 on channel 3 becomes 0x93. The mask keeps the
    // channel out of the status bits. A flavour that takes no MIDI drops the event and still
    // reports success.
    if (TEntryBase::kTakesMidi && m_pluginWrapper != nullptr)
        m_pluginWrapper->DoMidi(static_cast<uint8_t>(status | (channel & 0x0F)), data1, data2, 0, inStartFrame);
    return noErr;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID*, UInt32,
                                              const MusicDeviceNoteParams&)
{
    return -1;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::StopNote(MusicDeviceGroupID, NoteInstanceID, UInt32)
{
    return -1;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::PrepareInstrument(MusicDeviceInstrumentID)
{
    return noErr;
}

template <class TEntryBase>
OSStatus CVST2AUPlugin<TEntryBase>::ReleaseInstrument(MusicDeviceInstrumentID)
{
    return noErr;
}

// Events handed in here are dropped.
template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::ReceiveMidiEvents(VstEvents*)
{
}
