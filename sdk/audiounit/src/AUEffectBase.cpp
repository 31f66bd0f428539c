/*
 * Renders by pulling input 0 and copying what arrives to output 0 unchanged. Initialize checks the
 * channel counts beforehand, and stream formats are locked while the unit is initialized.
 */
#include "AUEffectBase.h"

#include <algorithm>
#include <cstring>

AUEffectBase::AUEffectBase(ComponentInstance audioUnit, bool inProcessesInPlace)
    : AUBase(audioUnit, 1, 1), mProcessesInPlace(inProcessesInPlace)
{
}

OSStatus AUEffectBase::Initialize()
{
    // Equal channel counts are demanded only when the unit lists no supported channel
    // configurations of its own.
    if (SupportedNumChannels(nullptr) == 0 &&
        GetInput(0)->GetStreamFormat().NumberChannels() != GetOutput(0)->GetStreamFormat().NumberChannels())
        return kAudioUnitErr_FormatNotSupported;
    return noErr;
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                              UInt32 inNumberFrames)
{
    AUInputElement* input = GetInput(0);
    const OSStatus result = input->PullInput(ioActionFlags, inTimeStamp, 0, inNumberFrames);
    if (result != noErr)
        return result;
    // Read after the pull, since pulling is what fills in the input's list.
    const AudioBufferList& source = input->GetBufferList();
    AudioBufferList& target = GetOutput(0)->PrepareBuffer(inNumberFrames);
    for (UInt32 i = 0; i < target.mNumberBuffers; ++i) {
        AudioBuffer& out = target.mBuffers[i];
        if (out.mData == nullptr)
            continue;
        if (i < source.mNumberBuffers && source.mBuffers[i].mData != nullptr) {
            const UInt32 bytes = std::min(out.mDataByteSize, source.mBuffers[i].mDataByteSize);
            // Identical pointers mean the samples are already in place; memmove also copes with
            // partly overlapping buffers.
            if (out.mData != source.mBuffers[i].mData)
                std::memmove(out.mData, source.mBuffers[i].mData, bytes);
        } else {
            // Output streams without a matching input are silenced, not left with old samples.
            std::memset(out.mData, 0, out.mDataByteSize);
        }
    }
    return noErr;
}

bool AUEffectBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement)
{
    return !IsInitialized();
}
