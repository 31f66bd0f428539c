/*
 * Owns one block of samples and knows how they lie in it: channels, frames, format, bit depth,
 * interleaved or planar order, and a margin of spare frames at both ends. Init and AllocMemory
 * size the block, SetInterleaved rewrites it in the other order, and the typed accessors turn a
 * channel number into a pointer past the margin. Such a pointer goes stale once the block is
 * resized or replaced, so fetch it again afterwards.
 */
#include "VAudio/VAudioBuffer.h"

#include "VFoundation/VException.h"

#include <cstring>

namespace VAudio {

// Whole bytes only: 24 bits give 3. An unknown format gives 0, and so do the block sizes computed
// from it.
uint32_t BytesPerSample(int32_t format, uint32_t bitDepth)
{
    return format == eAudioFormatInteger || format == eAudioFormatFloat ? bitDepth / 8 : 0;
}

V_DEFINE_CLASS(VAudioBuffer, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VAudioBuffer)

VAudioBuffer::VAudioBuffer(uint32_t channels, uint32_t frames) : VObject(TheClass()), m_pData(new VData())
{
    AllocMemory(channels, frames);
}

VAudioBuffer::~VAudioBuffer()
{
    m_pData->Release();
}

bool VAudioBuffer::Init(eAudioFormat format, uint32_t channels, uint32_t frames, float sampleRate, uint32_t bitDepth,
                        bool interleaved, uint32_t margin)
{
    m_margin = margin;
    // Worked out in 64 bits so that the product does not wrap at 32. Stereo 16-bit with 100 frames
    // and a margin of 8 needs 2 * 2 * 116 = 464 bytes.
    const uint64_t needed = static_cast<uint64_t>(channels) * BytesPerSample(format, bitDepth) *
                            (static_cast<uint64_t>(frames) + 2ull * margin);
    // The block only grows here; a smaller form keeps the larger block.
    if (m_pData->Length() < needed) {
        try {
            if (!m_pData->SetLength(needed, false))
                return false;
        } catch (const VException& e) {
            // Running out of memory is passed on to the caller, while AllocMemory turns it into
            // false.
            if (e.Code() == VException::kOutOfMemory)
                throw;
            return false;
        }
    }
    if (m_pData->Bytes() != nullptr)
        std::memset(m_pData->Bytes(), 0, m_pData->Length());
    m_channels = channels;
    m_format = format;
    m_frames = frames;
    m_bitDepth = bitDepth;
    m_bInterleaved = interleaved;
    m_sampleRate = sampleRate;
    return true;
}

bool VAudioBuffer::AllocMemory(uint32_t channels, uint32_t frames)
{
    // An unchanged size keeps the samples as they are; a changed one starts from silence.
    if (channels == m_channels && frames == m_frames)
        return true;
    m_pData->SetLength(0, false);
    // No frames are claimed until the new block exists, so a failed allocation leaves a length of
    // 0.
    m_frames = 0;
    m_channels = channels;
    const uint64_t bytes = static_cast<uint64_t>(channels) * BytesPerSample(m_format, m_bitDepth) *
                           (static_cast<uint64_t>(frames) + 2ull * m_margin);
    if (bytes != 0) {
        try {
            if (!m_pData->SetLength(bytes, false))
                return false;
        } catch (const VException&) {
            return false;
        }
        std::memset(m_pData->Bytes(), 0, bytes);
    }
    m_frames = frames;
    return true;
}

void VAudioBuffer::SetInterleaved(bool interleaved)
{
    if (interleaved == m_bInterleaved || m_format != eAudioFormatFloat)
        return;
    const uint64_t samples = static_cast<uint64_t>(m_frames) * m_channels;
    // The move covers frames x channels 32-bit elements from the block's start;
    // never more than the block holds.
    if (samples * sizeof(float) > m_pData->Length())
        return;
    VData* moved = new VData(m_pData->Length());
    const float* from = reinterpret_cast<const float*>(m_pData->Bytes());
    float* to = reinterpret_cast<float*>(moved->Bytes());
    // With 2 channels of 3 frames, channel 1's first sample is element 3 in planar order and
    // element 1 in interleaved order.
    for (uint32_t c = 0; c < m_channels; ++c) {
        for (uint32_t f = 0; f < m_frames; ++f) {
            const uint64_t planar = static_cast<uint64_t>(c) * m_frames + f;
            const uint64_t inter = static_cast<uint64_t>(f) * m_channels + c;
            if (interleaved)
                to[inter] = from[planar];
            else
                to[planar] = from[inter];
        }
    }
    m_pData->Release();
    m_pData = moved;
    m_bInterleaved = interleaved;
}

uint8_t* VAudioBuffer::ChannelStart(uint32_t channel, uint32_t elementSize)
{
    uint8_t* bytes = m_pData->Bytes();
    if (bytes == nullptr)
        return nullptr;
    // For 2 channels, 100 frames and a margin of 4, channel 1 starts at element 4 * 2 + 1 = 9
    // interleaved, or 1 * 108 + 4 = 112 planar.
    const uint64_t element = m_bInterleaved
                                 ? static_cast<uint64_t>(m_margin) * m_channels + channel
                                 : static_cast<uint64_t>(channel) * (m_frames + 2ull * m_margin) + m_margin;
    return bytes + element * elementSize;
}

float* VAudioBuffer::MutableChanDataAsFloat32s(uint32_t channel)
{
    // Null tells the caller that there are no float samples; VSoundPlayer relies on it to turn
    // down integer sounds.
    if (m_format != eAudioFormatFloat || channel >= m_channels)
        return nullptr;
    return reinterpret_cast<float*>(ChannelStart(channel, 4));
}

double* VAudioBuffer::MutableChanDataAsFloat64s(uint32_t channel)
{
    if (m_format != eAudioFormatFloat || channel >= m_channels)
        return nullptr;
    return reinterpret_cast<double*>(ChannelStart(channel, 8));
}

int32_t* VAudioBuffer::MutableChanDataAsInt32s(uint32_t channel)
{
    // Unlike the float accessors, the integer ones check no format and answer channel 0 for a
    // channel out of range.
    return reinterpret_cast<int32_t*>(ChannelStart(channel < m_channels ? channel : 0, 4));
}

int16_t* VAudioBuffer::MutableChanDataAsInt16s(uint32_t channel)
{
    return reinterpret_cast<int16_t*>(ChannelStart(channel < m_channels ? channel : 0, 2));
}

int8_t* VAudioBuffer::MutableChanDataAsInt8s(uint32_t channel)
{
    return reinterpret_cast<int8_t*>(ChannelStart(channel < m_channels ? channel : 0, 1));
}

VObject* VAudioBuffer::Copy() const
{
    // The result has the same form but no margin, and its samples are zero: Init clears them and
    // nothing is carried over.
    VAudioBuffer* copy = new VAudioBuffer(0, 0);
    copy->Init(m_format, m_channels, m_frames, m_sampleRate, m_bitDepth, m_bInterleaved, 0);
    return copy;
}

uint64_t VAudioBuffer::GetDataLength() const
{
    // Counts the whole block, margins and any surplus from an earlier, larger form included.
    return m_pData->Length();
}

const uint8_t* VAudioBuffer::GetBytes() const
{
    return m_pData->Bytes();
}

} // namespace VAudio
