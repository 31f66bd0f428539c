/*
 * Keeps one AudioBufferList header and one block of sample memory, and points the first into the
 * second on demand. AllocatePointers sizes the header, Allocate the samples, and PrepareBuffer
 * hands out one slice per stream for a render. PrepareNullBuffer and SetBufferList reuse the
 * header without the sample memory, the one leaving the data pointers null, the other copying a
 * caller's. mExternal is true while the list holds such copied pointers.
 */
#include "AUBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <AudioUnit/AUComponent.h>

namespace {

// Bytes of a list with room for n buffers.
size_t ListBytes(UInt32 nBuffers)
{
    // Zero is raised to one so the block never gets smaller than the declared struct, which
    // already contains one AudioBuffer.
    return offsetof(AudioBufferList, mBuffers) + std::max<UInt32>(nBuffers, 1) * sizeof(AudioBuffer);
}

}  // namespace

AUBufferList::AUBufferList()
    : mPtrs(nullptr), mPtrCapacity(0), mMemory(nullptr), mMemorySize(0), mAllocatedFrames(0), mStreamStride(0),
      mAllocatedStreams(0), mExternal(false)
{
    // Gives mPtrs a list from the start, so the Prepare calls can dereference it without a null
    // check.
    AllocatePointers(1);
}

AUBufferList::~AUBufferList()
{
    Deallocate();
    std::free(mPtrs);
}

void AUBufferList::AllocatePointers(UInt32 nBuffers)
{
    if (mPtrs != nullptr && nBuffers <= mPtrCapacity)
        return;
    // The new list is zeroed and the old contents are not carried over, so it reads as empty until
    // it is prepared.
    void* list = std::calloc(1, ListBytes(nBuffers));
    if (list == nullptr)
        throw std::bad_alloc();
    std::free(mPtrs);
    mPtrs = static_cast<AudioBufferList*>(list);
    mPtrCapacity = std::max<UInt32>(nBuffers, 1);
    mExternal = false;
}

void AUBufferList::Allocate(const CAStreamBasicDescription& format, UInt32 nFrames)
{
    AllocatePointers(format.NumberChannelStreams());
    // Buffers start on 16-byte boundaries.
    const UInt32 stride = (nFrames * format.mBytesPerFrame + 0xF) & ~0xFU;
    // The stride rounds up to a multiple of 16: 101 frames of 4 bytes are 404, padded to 416, so
    // two streams take 832.
    const UInt32 size = stride * format.NumberChannelStreams();
    Byte* memory = nullptr;
    if (size > 0) {
        memory = static_cast<Byte*>(std::calloc(1, size));
        if (memory == nullptr)
            throw std::bad_alloc();
    }
    // Freed only once the new block exists, so a failed allocation keeps the previous samples.
    std::free(mMemory);
    mMemory = memory;
    mMemorySize = size;
    mAllocatedFrames = nFrames;
    mStreamStride = stride;
    mAllocatedStreams = format.NumberChannelStreams();
    mExternal = false;
    // The list may still point into the freed block, so its pointers are cleared until the next
    // PrepareBuffer.
    PrepareNullBuffer(format, 0);
}

void AUBufferList::Deallocate()
{
    std::free(mMemory);
    mMemory = nullptr;
    mMemorySize = 0;
    mAllocatedFrames = 0;
    mStreamStride = 0;
    mAllocatedStreams = 0;
}

AudioBufferList& AUBufferList::PrepareBuffer(const CAStreamBasicDescription& format, UInt32 nFrames)
{
    // Beyond the frames allocated, or wider frames than the memory was made
    // for (a format changed since).
    if (nFrames > mAllocatedFrames || static_cast<UInt64>(nFrames) * format.mBytesPerFrame > mStreamStride)
        throw static_cast<OSStatus>(kAudioUnitErr_TooManyFramesToProcess);
    // The memory was cut for mAllocatedStreams, so a later format with more streams gets only that
    // many.
    const UInt32 nStreams = std::min({format.NumberChannelStreams(), mPtrCapacity, mAllocatedStreams});
    mPtrs->mNumberBuffers = nStreams;
    Byte* memory = mMemory;
    for (UInt32 i = 0; i < nStreams; ++i) {
        AudioBuffer& buffer = mPtrs->mBuffers[i];
        buffer.mNumberChannels = format.NumberInterleavedChannels();
        buffer.mData = memory;
        buffer.mDataByteSize = nFrames * format.mBytesPerFrame;
        memory += mStreamStride;
    }
    mExternal = false;
    return *mPtrs;
}

AudioBufferList& AUBufferList::PrepareNullBuffer(const CAStreamBasicDescription& format, UInt32 nFrames)
{
    const UInt32 nStreams = std::min(format.NumberChannelStreams(), mPtrCapacity);
    mPtrs->mNumberBuffers = nStreams;
    for (UInt32 i = 0; i < nStreams; ++i) {
        AudioBuffer& buffer = mPtrs->mBuffers[i];
        buffer.mNumberChannels = format.NumberInterleavedChannels();
        buffer.mData = nullptr;
        buffer.mDataByteSize = nFrames * format.mBytesPerFrame;
    }
    mExternal = false;
    return *mPtrs;
}

AudioBufferList& AUBufferList::SetBufferList(const AudioBufferList& abl)
{
    const UInt32 nBuffers = std::min(abl.mNumberBuffers, mPtrCapacity);
    mPtrs->mNumberBuffers = nBuffers;
    // Copies the AudioBuffer structs, not the samples, which stay the caller's and must outlive
    // their use here.
    std::memcpy(mPtrs->mBuffers, abl.mBuffers, nBuffers * sizeof(AudioBuffer));
    mExternal = true;
    return *mPtrs;
}
