/*
 * Defines the plain C records in which audio and its description pass between a host and a unit.
 * An AudioStreamBasicDescription fixes how samples are laid out, an AudioBufferList carries them
 * in that layout, and an AudioTimeStamp says which moment they belong to. The layouts are shared
 * with separately built code, so field order and sizes must not change.
 */
#pragma once
// Core Audio's data types: stream formats, buffers and buffer lists, time
// stamps with SMPTE time, and channel-layout tags.

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef Float32 AudioSampleType;
typedef Float32 AudioUnitSampleType;

// ---- buffers

typedef struct AudioBuffer
{
    UInt32 mNumberChannels;
    // Size in bytes, not frames: 512 frames of one Float32 channel are 2048.
    UInt32 mDataByteSize;
    void* mData;
} AudioBuffer;

// Variable length: mNumberBuffers entries follow in mBuffers.
typedef struct AudioBufferList
{
    UInt32 mNumberBuffers;
    // Room for further entries must be allocated by hand. In the 64-bit layout the array starts at
    // byte 8 and an entry takes 16 bytes, so a list of three buffers needs 56.
    AudioBuffer mBuffers[1];
} AudioBufferList;

// ---- stream formats

typedef struct AudioStreamBasicDescription
{
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    // For non-interleaved audio this covers one channel, as each buffer holds just one: Float32
    // stereo has 4 here, but 8 when interleaved.
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
} AudioStreamBasicDescription;

enum
{
    kAudioStreamAnyRate = 0
};

enum
{
    kAudioFormatLinearPCM = 0x6C70636D  // 'lpcm'
};

enum
{
    kAudioFormatFlagIsFloat = (1U << 0),
    kAudioFormatFlagIsBigEndian = (1U << 1),
    kAudioFormatFlagIsSignedInteger = (1U << 2),
    kAudioFormatFlagIsPacked = (1U << 3),
    kAudioFormatFlagIsAlignedHigh = (1U << 4),
    kAudioFormatFlagIsNonInterleaved = (1U << 5),
    kAudioFormatFlagIsNonMixable = (1U << 6),
    // Says explicitly that no flag is set, since a flags field of 0 can also be read as a
    // wildcard.
    kAudioFormatFlagsAreAllClear = (1U << 31),

    kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat,
    kLinearPCMFormatFlagIsBigEndian = kAudioFormatFlagIsBigEndian,
    kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger,
    kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked,
    kLinearPCMFormatFlagIsAlignedHigh = kAudioFormatFlagIsAlignedHigh,
    kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved,
    kLinearPCMFormatFlagIsNonMixable = kAudioFormatFlagIsNonMixable,

    // x86 is little-endian.
    kAudioFormatFlagsNativeEndian = 0,
    // Works out as 1 + 0 + 8 = 9; the Audio Unit form below adds 32 for non-interleaved.
    kAudioFormatFlagsCanonical = kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian | kAudioFormatFlagIsPacked,
    kAudioFormatFlagsNativeFloatPacked =
        kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian | kAudioFormatFlagIsPacked,
    // 41: 32-bit float, packed, non-interleaved.
    kAudioFormatFlagsAudioUnitCanonical = kAudioFormatFlagIsFloat | kAudioFormatFlagsNativeEndian |
                                          kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved
};

// ---- SMPTE time

typedef UInt32 SMPTETimeType;
enum
{
    kSMPTETimeType24 = 0,
    kSMPTETimeType25 = 1,
    kSMPTETimeType30Drop = 2,
    kSMPTETimeType30 = 3,
    kSMPTETimeType2997 = 4,
    kSMPTETimeType2997Drop = 5,
    kSMPTETimeType60 = 6,
    kSMPTETimeType5994 = 7,
    kSMPTETimeType60Drop = 8,
    kSMPTETimeType5994Drop = 9,
    kSMPTETimeType50 = 10,
    kSMPTETimeType2398 = 11
};

typedef UInt32 SMPTETimeFlags;
enum
{
    kSMPTETimeUnknown = 0,
    kSMPTETimeValid = (1U << 0),
    kSMPTETimeRunning = (1U << 1)
};

typedef struct SMPTETime
{
    SInt16 mSubframes;
    // Number of subframes in a frame, the unit in which mSubframes counts.
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    SMPTETimeType mType;
    SMPTETimeFlags mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
} SMPTETime;

// ---- time stamps

enum
{
    kAudioTimeStampSampleTimeValid = (1U << 0),
    kAudioTimeStampHostTimeValid = (1U << 1),
    kAudioTimeStampRateScalarValid = (1U << 2),
    kAudioTimeStampWordClockTimeValid = (1U << 3),
    kAudioTimeStampSMPTETimeValid = (1U << 4),
    kAudioTimeStampSampleHostTimeValid = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid
};

typedef struct AudioTimeStamp
{
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    // Tells which of the time fields hold a value; a field whose bit is clear must not be read.
    UInt32 mFlags;
    UInt32 mReserved;
} AudioTimeStamp;

// ---- channel layouts

typedef UInt32 AudioChannelLayoutTag;
typedef UInt32 AudioChannelLabel;
typedef UInt32 AudioChannelBitmap;
typedef UInt32 AudioChannelFlags;

// The upper 16 bits number the layout and the lower 16 hold its channel count, so tag & 0xFFFF
// gives 2 for Stereo. The first two tags have a count of 0, because the channels are then given by
// the descriptions or the bitmap.
enum
{
    kAudioChannelLayoutTag_UseChannelDescriptions = (0U << 16) | 0,
    kAudioChannelLayoutTag_UseChannelBitmap = (1U << 16) | 0,
    kAudioChannelLayoutTag_Mono = (100U << 16) | 1,
    kAudioChannelLayoutTag_Stereo = (101U << 16) | 2,
    kAudioChannelLayoutTag_Unknown = 0xFFFF0000U
};

typedef struct AudioChannelDescription
{
    AudioChannelLabel mChannelLabel;
    AudioChannelFlags mChannelFlags;
    Float32 mCoordinates[3];
} AudioChannelDescription;

typedef struct AudioChannelLayout
{
    AudioChannelLayoutTag mChannelLayoutTag;
    AudioChannelBitmap mChannelBitmap;
    UInt32 mNumberChannelDescriptions;
    // Variable in length like AudioBufferList: mNumberChannelDescriptions gives the real number of
    // entries.
    AudioChannelDescription mChannelDescriptions[1];
} AudioChannelLayout;

#ifdef __cplusplus
}
#endif
