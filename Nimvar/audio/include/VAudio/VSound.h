#pragma once
// A sound: one buffer, loaded and saved through a replaceable reader and
// writer whose class is set once for the process.

#include "VAudio/ISoundIO.h"
#include "VAudio/VAudioBuffer.h"

#include "VFoundation/VObject.h"
#include "VFoundation/VObjectRef.h"
#include "VFoundation/VString.h"

#include <cstdint>

namespace VAudio {

class ISound
{
public:
    virtual ~ISound() = default;

    virtual bool Init(eAudioFormat format, uint32_t bitDepth, uint32_t frames, uint32_t channels,
                      float sampleRate) = 0;
    virtual bool LoadFromFile(const char* path, eAudioFormat format, uint32_t bitDepth, uint32_t margin) = 0;
    virtual bool SaveToFile(const char* path, int32_t format, uint32_t bitDepth) = 0;
    virtual uint32_t GetBitDepth() = 0;
    virtual int32_t GetFormat() = 0;
    virtual uint32_t GetChannelCount() = 0;
    virtual float GetSampleRate() = 0;
    virtual double GetDuration() = 0;
    virtual VAudioBuffer* GetAudioBuffer() { return m_buffer.Get(); }
    virtual uint32_t GetFrameSizeInBytes() = 0;
    virtual uint64_t GetLengthInBytes() = 0;
    virtual uint64_t GetLengthInSampleFrames() = 0;
    virtual void SetFormat(eAudioFormat format) = 0;
    virtual void SetSampleRate(float rate) = 0;
    virtual void SetAudioBuffer(VAudioBuffer* buffer) = 0;

protected:
    VObjectRef<VAudioBuffer> m_buffer;
};

class VSound : public VObject, public ISound
{
    V_DECLARE_CLASS(VSound)
public:
    explicit VSound(VClass* pClass = nullptr);
    ~VSound() override;
    static VSound* New() { return new VSound(); }

    // The class later sounds make their reader and writer from.
    static void SetSoundIOClass(VClass* soundIOClass);
    static VClass* GetSoundIOClass();

    // Makes the buffer when there is none and describes it (interleaved, no
    // margin). Answers false, as it always has.
    bool Init(eAudioFormat format, uint32_t bitDepth, uint32_t frames, uint32_t channels, float sampleRate) override;
    // Reads the whole file into an interleaved buffer of the asked format.
    bool LoadFromFile(const char* path, eAudioFormat format, uint32_t bitDepth, uint32_t margin) override;
    bool SaveToFile(const char* path, int32_t format, uint32_t bitDepth) override;
    bool SaveToFile(const VString& path, int32_t format, uint32_t bitDepth);
    uint32_t GetBitDepth() override;
    int32_t GetFormat() override;
    uint32_t GetChannelCount() override;
    float GetSampleRate() override;
    double GetDuration() override;
    uint32_t GetFrameSizeInBytes() override;
    uint64_t GetLengthInBytes() override;
    uint64_t GetLengthInSampleFrames() override;
    void SetFormat(eAudioFormat format) override;
    void SetSampleRate(float rate) override;
    // Holds the buffer (retained); null empties the sound.
    void SetAudioBuffer(VAudioBuffer* buffer) override;
    virtual bool FillBufferWithDataInRange(VAudioBuffer* buffer, double start, double end);

    ISoundIO* GetSoundIO() const { return m_pSoundIO; }

private:
    VSound(const VSound&) = delete;
    VSound& operator=(const VSound&) = delete;

    ISoundIO* m_pSoundIO = nullptr;
};

} // namespace VAudio
