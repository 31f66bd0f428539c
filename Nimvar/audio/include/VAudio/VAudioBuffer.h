#pragma once
// A block of sampled sound: format, bit depth, channels, frames, an optional
// margin of frames before and after, and an interleaved or planar layout.

#include "VFoundation/VData.h"
#include "VFoundation/VObject.h"

#include <cstdint>

namespace VAudio {

enum eAudioFormat : int32_t {
    eAudioFormatInteger = 1,
    eAudioFormatFloat = 2,
};

// Bit depth / 8 for the two formats; 0 (no samples) for any other.
uint32_t BytesPerSample(int32_t format, uint32_t bitDepth);

class VAudioBuffer : public VObject
{
    V_DECLARE_CLASS(VAudioBuffer)
public:
    VAudioBuffer(uint32_t channels, uint32_t frames);
    ~VAudioBuffer() override;
    static VAudioBuffer* New() { return new VAudioBuffer(0, 0); }

    // Grows the block when needed (never shrinks it), zeroes all of it and
    // stores the description. False when the block cannot be sized.
    bool Init(eAudioFormat format, uint32_t channels, uint32_t frames, float sampleRate, uint32_t bitDepth,
              bool interleaved, uint32_t margin);
    // Resizes the block to exactly what channels x frames need (zeroed).
    bool AllocMemory(uint32_t channels, uint32_t frames);
    // Reorders float samples between the layouts (no margin assumed).
    void SetInterleaved(bool interleaved);

    // Frame 0 of the channel; null unless float format, channel in range
    // and a block exists.
    float* MutableChanDataAsFloat32s(uint32_t channel);
    double* MutableChanDataAsFloat64s(uint32_t channel);
    // The same position in integers; any format, channel out of range reads
    // as channel 0; null only without a block.
    int32_t* MutableChanDataAsInt32s(uint32_t channel);
    int16_t* MutableChanDataAsInt16s(uint32_t channel);
    int8_t* MutableChanDataAsInt8s(uint32_t channel);

    // A zeroed buffer of the same description without margin.
    VObject* Copy() const override;

    eAudioFormat GetFormat() const { return m_format; }
    uint32_t GetBitDepth() const { return m_bitDepth; }
    uint32_t GetFrames() const { return m_frames; }
    uint32_t GetChannels() const { return m_channels; }
    uint32_t GetMargin() const { return m_margin; }
    float GetSampleRate() const { return m_sampleRate; }
    void SetSampleRate(float rate) { m_sampleRate = rate; }
    bool IsInterleaved() const { return m_bInterleaved; }
    // The block's length in bytes (margin included); 0 without a block.
    uint64_t GetDataLength() const;
    const uint8_t* GetBytes() const;

private:
    VAudioBuffer(const VAudioBuffer&) = delete;
    VAudioBuffer& operator=(const VAudioBuffer&) = delete;

    // The byte offset of frame 0 of the channel, in elements of size bytes.
    uint8_t* ChannelStart(uint32_t channel, uint32_t elementSize);

    eAudioFormat m_format = eAudioFormatFloat;
    uint32_t m_bitDepth = 32;
    uint32_t m_frames = 0;
    uint32_t m_channels = 0;
    uint32_t m_margin = 0;
    float m_sampleRate = 44100.0f;
    bool m_bInterleaved = false;
    VData* m_pData;
};

} // namespace VAudio
