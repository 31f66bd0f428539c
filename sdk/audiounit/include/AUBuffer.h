#pragma once
// An element's buffer list: its own memory for a number of frames, or
// buffers a host or source handed over for one call.

#include <CoreAudio/CoreAudioTypes.h>
#include "CAStreamBasicDescription.h"

class AUBufferList
{
public:
    AUBufferList();
    ~AUBufferList();
    AUBufferList(const AUBufferList&) = delete;
    AUBufferList& operator=(const AUBufferList&) = delete;

    // Sizes the pointer list for the format's buffer count and the memory
    // for nFrames (memory cleared). Not for the render thread.
    void Allocate(const CAStreamBasicDescription& format, UInt32 nFrames);
    void Deallocate();
    // Room for a format's buffer count without memory (pointers only).
    void AllocatePointers(UInt32 nBuffers);

    // Points the list at the own memory, each buffer sized nFrames; throws
    // kAudioUnitErr_TooManyFramesToProcess beyond the allocated frames. A
    // format with more buffers than the memory was made for gets only those
    // the memory holds.
    AudioBufferList& PrepareBuffer(const CAStreamBasicDescription& format, UInt32 nFrames);
    // Buffers with NULL data and sizes for nFrames, for a source to fill in.
    AudioBufferList& PrepareNullBuffer(const CAStreamBasicDescription& format, UInt32 nFrames);
    // Adopts the pointers and sizes of another list (as many buffers as
    // this list has room for).
    AudioBufferList& SetBufferList(const AudioBufferList& abl);

    AudioBufferList& GetBufferList() const { return *mPtrs; }
    bool UsesExternalBuffers() const { return mExternal; }
    UInt32 GetAllocatedFrames() const { return mAllocatedFrames; }
    UInt32 GetBufferCapacity() const { return mPtrCapacity; }

private:
    AudioBufferList* mPtrs;
    UInt32 mPtrCapacity;
    Byte* mMemory;
    UInt32 mMemorySize;
    UInt32 mAllocatedFrames;
    UInt32 mStreamStride;      // bytes between buffers in mMemory
    UInt32 mAllocatedStreams;  // buffers mMemory holds
    bool mExternal;
};
