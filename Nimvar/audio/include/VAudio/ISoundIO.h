/*
 * Sets the contract for opening a sound file, reading ranges of its frames as floats or integers,
 * querying its description and saving a sound to a path. The operations are pure virtual, so
 * callers work through this interface while a derived class supplies the file handling and passes
 * its class description down to VObject.
 */
#pragma once
// A sound-file reader and writer.

#include "VFoundation/VObject.h"

#include <cstdint>

namespace VAudio {

class ISound;

// Reading statistics; the readers here keep none.
struct SSoundReadStatistics
{
    uint64_t framesRead = 0;
};

class ISoundIO : public VObject
{
public:
    explicit ISoundIO(VClass* pClass) : VObject(pClass) {}

    virtual bool Open(const char* path) = 0;
    virtual bool Close() = 0;
    virtual void SetAbortRead(bool abort) = 0;
    virtual bool IsReadAborted() = 0;
    virtual bool SaveToFile(const char* path, ISound& sound, int32_t format, uint32_t bitDepth) = 0;
    virtual bool SupportsFilesWithExtension(const char* path) = 0;
    // Interleaved frames from firstFrame; answer the frames read.
    virtual uint64_t ReadFloat32s(uint64_t firstFrame, uint64_t frames, float* destination,
                                  SSoundReadStatistics* statistics) = 0;
    // Counts are in frames, not samples, so 512 frames of a stereo file need room for 1024
    // elements.
    virtual uint64_t ReadInt16s(uint64_t firstFrame, uint64_t frames, int16_t* destination,
                                SSoundReadStatistics* statistics) = 0;
    virtual uint64_t ReadInt32s(uint64_t firstFrame, uint64_t frames, int32_t* destination,
                                SSoundReadStatistics* statistics) = 0;
    virtual uint64_t GetLengthInSampleFrames() = 0;
    virtual uint16_t GetChannelCount() = 0;
    virtual float GetSampleRate() = 0;
    virtual uint32_t GetBitDepth() = 0;
    virtual int32_t GetFormat() = 0;
    virtual uint64_t GetSampleFramesConverted() = 0;
};

} // namespace VAudio
