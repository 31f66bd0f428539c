/*
 * Builds, reshapes and compares stream formats. The byte counts follow one convention throughout:
 * interleaved frames cover all channels, while non-interleaved frames cover the single channel
 * held in each buffer. SetCanonical writes a fresh float layout, whereas ChangeNumberChannels
 * keeps the existing sample type and recomputes only what depends on the channels. Zeroed fields
 * count as unspecified when IsEqual is told to interpret wildcards.
 */
#include "CAStreamBasicDescription.h"

#include <cstring>

CAStreamBasicDescription::CAStreamBasicDescription()
{
    // The cast confines the clearing to the base struct's fields.
    std::memset(static_cast<AudioStreamBasicDescription*>(this), 0, sizeof(AudioStreamBasicDescription));
}

CAStreamBasicDescription::CAStreamBasicDescription(const AudioStreamBasicDescription& desc)
{
    *static_cast<AudioStreamBasicDescription*>(this) = desc;
}

// Delegating to the default constructor zeroes mReserved, which the body does not assign.
CAStreamBasicDescription::CAStreamBasicDescription(double inSampleRate, UInt32 inFormatID, UInt32 inBytesPerPacket,
                                                   UInt32 inFramesPerPacket, UInt32 inBytesPerFrame,
                                                   UInt32 inChannelsPerFrame, UInt32 inBitsPerChannel,
                                                   UInt32 inFormatFlags)
    : CAStreamBasicDescription()
{
    mSampleRate = inSampleRate;
    mFormatID = inFormatID;
    mBytesPerPacket = inBytesPerPacket;
    mFramesPerPacket = inFramesPerPacket;
    mBytesPerFrame = inBytesPerFrame;
    mChannelsPerFrame = inChannelsPerFrame;
    mBitsPerChannel = inBitsPerChannel;
    mFormatFlags = inFormatFlags;
}

CAStreamBasicDescription& CAStreamBasicDescription::operator=(const AudioStreamBasicDescription& desc)
{
    *static_cast<AudioStreamBasicDescription*>(this) = desc;
    return *this;
}

UInt32 CAStreamBasicDescription::SampleWordSize() const
{
    const UInt32 interleaved = NumberInterleavedChannels();
    // Interleaved stereo with 8-byte frames gives 8 / 2 = 4. An unfilled format gives 0 and avoids
    // dividing by zero.
    return (mBytesPerFrame > 0 && interleaved > 0) ? mBytesPerFrame / interleaved : 0;
}

void CAStreamBasicDescription::SetCanonical(UInt32 nChannels, bool interleaved)
{
    // The sample rate is left alone, so a caller starting from an empty format sets it separately,
    // as AUIOElement does.
    mFormatID = kAudioFormatLinearPCM;
    mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    mBitsPerChannel = 32;
    mChannelsPerFrame = nChannels;
    mFramesPerPacket = 1;
    if (interleaved) {
        mBytesPerPacket = mBytesPerFrame = nChannels * sizeof(Float32);
    } else {
        // Stays at 4 bytes for any channel count, where interleaved stereo would have 8.
        mBytesPerPacket = mBytesPerFrame = sizeof(Float32);
        mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    }
    mReserved = 0;
}

void CAStreamBasicDescription::SetAUCanonical(UInt32 nChannels, bool interleaved)
{
    SetCanonical(nChannels, interleaved);
}

void CAStreamBasicDescription::ChangeNumberChannels(UInt32 nChannels, bool interleaved)
{
    // Must be worked out before mChannelsPerFrame changes, since it divides by the old count.
    // Interleaved 16-bit stereo has 4 / 2 = 2 bytes per sample, so going to 6 interleaved channels
    // gives 12-byte frames.
    const UInt32 wordSize = SampleWordSize() != 0 ? SampleWordSize() : sizeof(Float32);
    mChannelsPerFrame = nChannels;
    mFramesPerPacket = 1;
    if (interleaved) {
        mBytesPerPacket = mBytesPerFrame = nChannels * wordSize;
        // The flags are kept from the old format, so the bit has to be cleared here as well as set
        // below.
        mFormatFlags &= ~static_cast<UInt32>(kAudioFormatFlagIsNonInterleaved);
    } else {
        mBytesPerPacket = mBytesPerFrame = wordSize;
        mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    }
}

bool CAStreamBasicDescription::IsEqual(const AudioStreamBasicDescription& other, bool interpretingWildcards) const
{
    auto match = [interpretingWildcards](UInt32 a, UInt32 b) {
        // A zero on either side matches anything in wildcard mode, and that includes format flags
        // of zero.
        return a == b || (interpretingWildcards && (a == 0 || b == 0));
    };
    const bool rateMatches =
        mSampleRate == other.mSampleRate || (interpretingWildcards && (mSampleRate == 0 || other.mSampleRate == 0));
    return rateMatches && match(mFormatID, other.mFormatID) && match(mFormatFlags, other.mFormatFlags) &&
           match(mBytesPerPacket, other.mBytesPerPacket) && match(mFramesPerPacket, other.mFramesPerPacket) &&
           match(mBytesPerFrame, other.mBytesPerFrame) && match(mChannelsPerFrame, other.mChannelsPerFrame) &&
           match(mBitsPerChannel, other.mBitsPerChannel);
}

bool operator==(const AudioStreamBasicDescription& x, const AudioStreamBasicDescription& y)
{
    // Strict comparison: zero fields match only zero. mReserved plays no part.
    return CAStreamBasicDescription(x).IsEqual(y, false);
}
