#pragma once
// WAV and AIFF through libsndfile. The Windows build's form of the class
// (src/win32) reads and writes WAV through the system's multimedia file I/O.

#include "VAudio/ISoundIO.h"

#include <cstdint>

// libsndfile's file handle.
struct sf_private_tag;

namespace VAudio {

class VSoundIODefault : public ISoundIO
{
    V_DECLARE_CLASS(VSoundIODefault)
public:
    VSoundIODefault();
    ~VSoundIODefault() override;
    static VSoundIODefault* New() { return new VSoundIODefault(); }

    bool Open(const char* path) override;
    bool Close() override;
    void SetAbortRead(bool) override {}
    bool IsReadAborted() override { return false; }
    // Writes through a temporary file: a save that could not write every
    // frame answers false and leaves the old file (or none).
    bool SaveToFile(const char* path, ISound& sound, int32_t format, uint32_t bitDepth) override;
    bool SupportsFilesWithExtension(const char* path) override;
    uint64_t ReadFloat32s(uint64_t firstFrame, uint64_t frames, float* destination,
                          SSoundReadStatistics* statistics) override;
    uint64_t ReadInt16s(uint64_t firstFrame, uint64_t frames, int16_t* destination,
                        SSoundReadStatistics* statistics) override;
    uint64_t ReadInt32s(uint64_t firstFrame, uint64_t frames, int32_t* destination,
                        SSoundReadStatistics* statistics) override;
    uint64_t GetLengthInSampleFrames() override;
    uint16_t GetChannelCount() override;
    float GetSampleRate() override;
    uint32_t GetBitDepth() override;
    int32_t GetFormat() override;
    uint64_t GetSampleFramesConverted() override { return 0; }

    bool SaveToFile_WAVAIFF(const char* path, ISound& sound, int32_t format, uint32_t bitDepth);

private:
    VSoundIODefault(const VSoundIODefault&) = delete;
    VSoundIODefault& operator=(const VSoundIODefault&) = delete;

    bool Seek(uint64_t firstFrame);
    template <class Sample>
    uint64_t ReadFrames(uint64_t firstFrame, uint64_t frames, Sample* destination,
                        int64_t (*read)(::sf_private_tag*, Sample*, int64_t));

    struct FileInfo;
    FileInfo* m_pInfo;
    void* m_pFile = nullptr;
};

} // namespace VAudio
