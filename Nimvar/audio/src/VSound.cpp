/*
 * Keeps one sample buffer together with a reader and writer object made from a class set for the
 * whole process. Loading opens the file through that object, reads it into a fresh buffer and
 * swaps the buffer in only when frames arrived. Questions about the sound are answered from the
 * buffer first, and most fall back to the reader, then to zero. The class has to be set before a
 * sound is constructed, since the constructor is where the reader is made.
 */
#include "VAudio/VSound.h"

#include "VFoundation/VLog.h"

#include <atomic>

namespace VAudio {

V_DEFINE_CLASS(VSound, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VSound)

namespace {
std::atomic<VClass*> g_soundIOClass{nullptr};
}

VSound::VSound(VClass* pClass) : VObject(pClass != nullptr ? pClass : TheClass())
{
    // The acquire pairs with the release in SetSoundIOClass. A sound made while no class is set
    // stays without a reader, so its loads and saves answer false.
    if (VClass* ioClass = g_soundIOClass.load(std::memory_order_acquire)) {
        VObject* made = ioClass->NewInstance();
        m_pSoundIO = dynamic_cast<ISoundIO*>(made);
        // An instance that is no ISoundIO is released here, as nothing else would hold it.
        if (m_pSoundIO == nullptr && made != nullptr)
            made->Release();
    }
}

VSound::~VSound()
{
    if (m_pSoundIO != nullptr)
        m_pSoundIO->Release();
}

void VSound::SetSoundIOClass(VClass* soundIOClass)
{
    g_soundIOClass.store(soundIOClass, std::memory_order_release);
}

VClass* VSound::GetSoundIOClass()
{
    return g_soundIOClass.load(std::memory_order_acquire);
}

bool VSound::Init(eAudioFormat format, uint32_t bitDepth, uint32_t frames, uint32_t channels, float sampleRate)
{
    // An existing buffer is reused in place, so others holding it see the new form and the cleared
    // samples.
    if (m_buffer.Get() == nullptr)
        m_buffer.Allocate();
    m_buffer->Init(format, channels, frames, sampleRate, bitDepth, true, 0);
    return false;
}

bool VSound::LoadFromFile(const char* path, eAudioFormat format, uint32_t bitDepth, uint32_t margin)
{
    if (path == nullptr) {
        VLog::TraceDebug("VSound::LoadFromFile ERR: filename is NULL\n");
        return false;
    }
    if (m_pSoundIO == nullptr) {
        VLog::TraceDebug("VSound::LoadFromFile ERR: IO class is NULL\n");
        return false;
    }
    if (!m_pSoundIO->Open(path)) {
        VLog::TraceDebug("VSound::LoadFromFile ERR: VSoundIO::Open failed\n");
        return false;
    }
    const uint64_t fileFrames = m_pSoundIO->GetLengthInSampleFrames();
    // A buffer counts its frames in 32 bits; a longer file reads its start.
    const uint32_t frames = fileFrames > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(fileFrames);
    // Read into a buffer of its own: a file that fails to read leaves the
    // sound as it was.
    VObjectRef<VAudioBuffer> loaded(VAudioBuffer::New(), true);
    VAudioBuffer* buffer = loaded.Get();
    // Stays 0 when the buffer cannot be set up or no branch below fits, so asking for 24-bit
    // integers, for example, fails the load.
    uint64_t read = 0;
    if (buffer->Init(format, m_pSoundIO->GetChannelCount(), frames, m_pSoundIO->GetSampleRate(), bitDepth, true,
                     margin)) {
        // The pointer for channel 0 already lies past the leading margin, so the margin frames
        // stay silent.
        if (format == eAudioFormatInteger && bitDepth == 16)
            read = m_pSoundIO->ReadInt16s(0, frames, buffer->MutableChanDataAsInt16s(0), nullptr);
        else if (format == eAudioFormatInteger && bitDepth == 32)
            read = m_pSoundIO->ReadInt32s(0, frames, buffer->MutableChanDataAsInt32s(0), nullptr);
        else if (format == eAudioFormatFloat && bitDepth == 32)
            read = m_pSoundIO->ReadFloat32s(0, frames, buffer->MutableChanDataAsFloat32s(0), nullptr);
    }
    // Closed on success and failure alike: VSoundIODefault keeps an already open file on the next
    // Open, which would make a later load read this one again.
    m_pSoundIO->Close();
    // An empty file counts as a failure. After a short read the remaining frames are silent,
    // because Init zeroed them.
    if (read == 0)
        return false;
    SetAudioBuffer(buffer);
    return true;
}

bool VSound::SaveToFile(const VString& path, int32_t format, uint32_t bitDepth)
{
    if (m_pSoundIO == nullptr || !m_pSoundIO->SupportsFilesWithExtension(path.Buffer()))
        return false;
    return m_pSoundIO->SaveToFile(path.Buffer(), *this, format, bitDepth);
}

bool VSound::SaveToFile(const char* path, int32_t format, uint32_t bitDepth)
{
    // Both overloads meet in the VString one, so the extension check covers either way in.
    if (path == nullptr)
        return false;
    return SaveToFile(VString(path), format, bitDepth);
}

uint32_t VSound::GetBitDepth()
{
    // The reader is asked only while there is no buffer, and VSoundIODefault answers 0 unless its
    // file is open. The getters below follow the same order.
    if (m_buffer.Get() != nullptr)
        return m_buffer->GetBitDepth();
    return m_pSoundIO != nullptr ? m_pSoundIO->GetBitDepth() : 0;
}

int32_t VSound::GetFormat()
{
    if (m_buffer.Get() != nullptr)
        return m_buffer->GetFormat();
    return m_pSoundIO != nullptr ? m_pSoundIO->GetFormat() : 0;
}

uint32_t VSound::GetChannelCount()
{
    if (m_buffer.Get() != nullptr)
        return m_buffer->GetChannels();
    return m_pSoundIO != nullptr ? m_pSoundIO->GetChannelCount() : 0;
}

float VSound::GetSampleRate()
{
    if (m_buffer.Get() != nullptr)
        return m_buffer->GetSampleRate();
    return m_pSoundIO != nullptr ? m_pSoundIO->GetSampleRate() : 0.0f;
}

uint64_t VSound::GetLengthInSampleFrames()
{
    if (m_buffer.Get() != nullptr)
        return m_buffer->GetFrames();
    return m_pSoundIO != nullptr ? m_pSoundIO->GetLengthInSampleFrames() : 0;
}

uint32_t VSound::GetFrameSizeInBytes()
{
    if (m_buffer.Get() != nullptr)
        return BytesPerSample(m_buffer->GetFormat(), m_buffer->GetBitDepth()) * m_buffer->GetChannels();
    // Multiplied before dividing: 2 channels of 16 bits give 32 / 8 = 4 bytes.
    return m_pSoundIO != nullptr ? m_pSoundIO->GetChannelCount() * m_pSoundIO->GetBitDepth() / 8 : 0;
}

uint64_t VSound::GetLengthInBytes()
{
    // This is the size of the buffer's block, margins included, so it can exceed frames times
    // frame size. The reader is not asked.
    return m_buffer.Get() != nullptr ? m_buffer->GetDataLength() : 0;
}

double VSound::GetDuration()
{
    // A sound without a rate has no duration (not a NaN or an infinity).
    const float rate = GetSampleRate();
    // 66150 frames at 44100 give 1.5 seconds.
    return rate > 0.0f ? static_cast<float>(GetLengthInSampleFrames()) / rate : 0.0;
}

// Changes nothing; the format is the one the buffer was set up with.
void VSound::SetFormat(eAudioFormat) {}

void VSound::SetSampleRate(float rate)
{
    // Without a buffer the rate is dropped, not kept for a later one.
    if (m_buffer.Get() != nullptr)
        m_buffer->SetSampleRate(rate);
}

void VSound::SetAudioBuffer(VAudioBuffer* buffer)
{
    m_buffer.Exchange(buffer);
}

bool VSound::FillBufferWithDataInRange(VAudioBuffer*, double, double)
{
    return false;
}

} // namespace VAudio
