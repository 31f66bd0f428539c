/*
 * Prepares output memory for render calls. A HostBus owns one sample vector per channel and one
 * AudioBufferList whose entries point at those vectors, so a render writes straight into the
 * samples a test reads back. RenderBus passes that list to AudioUnitRender together with a stamp,
 * and StampAt makes a stamp that marks its sample time as its one valid field.
 */
#pragma once
// Buffers a host hands to a render: per bus a list of channels of its own
// memory, prefilled with a mark, any channel given a data size of 0.

#include <AudioUnit/AudioUnit.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace brontel::autest {

constexpr float kUntouched = -7.0f;

class HostBus
{
public:
    HostBus(UInt32 channels, UInt32 frames) : m_samples(channels, std::vector<float>(frames, kUntouched))
    {
        // AudioBufferList declares room for one AudioBuffer, so the size is counted from the
        // offset of mBuffers: 2 channels need that offset plus two AudioBuffers. With 0 channels
        // one entry is still allocated, which keeps the block as large as the declared struct.
        const size_t bytes = offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (channels > 0 ? channels : 1);
        m_memory.reset(new char[bytes]());
        m_list = reinterpret_cast<AudioBufferList*>(m_memory.get());
        m_list->mNumberBuffers = channels;
        for (UInt32 c = 0; c < channels; ++c) {
            m_list->mBuffers[c].mNumberChannels = 1;
            m_list->mBuffers[c].mDataByteSize = frames * sizeof(float);
            m_list->mBuffers[c].mData = m_samples[c].data();
        }
    }
    AudioBufferList& List() { return *m_list; }
    std::vector<float>& Channel(UInt32 c) { return m_samples.at(c); }
    float* Data(UInt32 c) { return m_samples.at(c).data(); }
    void SetDataSize(UInt32 c, UInt32 bytes) { m_list->mBuffers[c].mDataByteSize = bytes; }

    // Every sample equal to value.
    bool All(UInt32 c, float value) const
    {
        for (float s : m_samples.at(c))
            if (s != value)
                return false;
        return true;
    }

private:
    // Moving a HostBus, as a growing vector does, keeps the list valid: the samples and m_memory
    // change owner but not address, so mData and m_list still point at them.
    std::vector<std::vector<float>> m_samples;
    std::unique_ptr<char[]> m_memory;
    AudioBufferList* m_list = nullptr;
};

inline AudioTimeStamp StampAt(Float64 sampleTime)
{
    AudioTimeStamp stamp = {};
    stamp.mSampleTime = sampleTime;
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    return stamp;
}

inline OSStatus RenderBus(ComponentInstance instance, UInt32 bus, HostBus& buffers, const AudioTimeStamp& stamp,
                          UInt32 frames)
{
    AudioUnitRenderActionFlags flags = 0;
    return AudioUnitRender(instance, &flags, &stamp, bus, frames, &buffers.List());
}

} // namespace brontel::autest
