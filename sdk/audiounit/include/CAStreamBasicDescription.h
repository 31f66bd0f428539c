#pragma once
// A stream format with the helpers the Audio Unit base classes use.

#include <CoreAudio/CoreAudioTypes.h>

class CAStreamBasicDescription : public AudioStreamBasicDescription
{
public:
    // All fields 0.
    CAStreamBasicDescription();
    CAStreamBasicDescription(const AudioStreamBasicDescription& desc);
    CAStreamBasicDescription(double inSampleRate, UInt32 inFormatID, UInt32 inBytesPerPacket,
                             UInt32 inFramesPerPacket, UInt32 inBytesPerFrame, UInt32 inChannelsPerFrame,
                             UInt32 inBitsPerChannel, UInt32 inFormatFlags);

    CAStreamBasicDescription& operator=(const AudioStreamBasicDescription& desc);

    bool IsPCM() const { return mFormatID == kAudioFormatLinearPCM; }
    bool IsInterleaved() const { return !IsPCM() || (mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0; }
    UInt32 NumberChannels() const { return mChannelsPerFrame; }
    // Buffers a list of this format has: one per channel when
    // non-interleaved, else one.
    UInt32 NumberChannelStreams() const { return IsInterleaved() ? 1 : mChannelsPerFrame; }
    // Channels in each of those buffers.
    UInt32 NumberInterleavedChannels() const { return IsInterleaved() ? mChannelsPerFrame : 1; }
    UInt32 SampleWordSize() const;
    UInt32 FramesToBytes(UInt32 nframes) const { return nframes * mBytesPerFrame; }

    // The Audio Unit canonical format (kAudioFormatFlagsAudioUnitCanonical
    // when non-interleaved), keeping the sample rate.
    void SetAUCanonical(UInt32 nChannels, bool interleaved);
    void SetCanonical(UInt32 nChannels, bool interleaved);
    void ChangeNumberChannels(UInt32 nChannels, bool interleaved);

    // Field-by-field equality; with wildcards a 0 field on either side
    // matches anything.
    bool IsEqual(const AudioStreamBasicDescription& other, bool interpretingWildcards = true) const;
};

bool operator==(const AudioStreamBasicDescription& x, const AudioStreamBasicDescription& y);
inline bool operator!=(const AudioStreamBasicDescription& x, const AudioStreamBasicDescription& y)
{
    return !(x == y);
}
