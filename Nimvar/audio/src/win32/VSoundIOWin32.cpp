// The Windows form of VSoundIODefault: WAV files read through the system's
// multimedia file I/O (winmm's mmio calls) and written through a replacing
// file. The samples convert and scale as libsndfile's do on Linux, so a file
// reads the same on both platforms. AIFF has no reader here.

#include "VAudio/VSoundIODefault.h"

#include "VAudio/VSound.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VReplacingFile.h"

#include <windows.h>

#include <mmsystem.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace VAudio {

// The file's samples; a name of its own, as the file record below holds one.
enum class WaveSampleType { None, U8, S16, S24, S32, F32, F64 };

namespace {

using SampleType = WaveSampleType;

uint32_t BytesOf(SampleType type)
{
    switch (type) {
    case SampleType::U8: return 1;
    case SampleType::S16: return 2;
    case SampleType::S24: return 3;
    case SampleType::S32:
    case SampleType::F32: return 4;
    case SampleType::F64: return 8;
    default: return 0;
    }
}

bool IsFloat(SampleType type)
{
    return type == SampleType::F32 || type == SampleType::F64;
}

// libsndfile's limit: more channels than this is a damaged header.
constexpr uint32_t kMaxChannels = 1024;

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

std::string LowerExtension(const char* path)
{
    if (path == nullptr)
        return std::string();
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (dot == nullptr || (slash != nullptr && dot < slash))
        return std::string();
    std::string ext(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool WidePath(const char* path, std::wstring& wide)
{
    wide.clear();
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (units <= 1)
        return false;
    wide.resize(static_cast<size_t>(units));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], units) != units)
        return false;
    wide.resize(static_cast<size_t>(units) - 1);
    return true;
}

HMMIO Handle(void* file)
{
    return static_cast<HMMIO>(file);
}

// Reads exactly length bytes at offset; false for anything less.
bool ReadAt(HMMIO file, LONG offset, void* destination, LONG length)
{
    return ::mmioSeek(file, offset, SEEK_SET) == offset &&
           ::mmioRead(file, static_cast<HPSTR>(destination), length) == length;
}

// One sample of the file as libsndfile converts it: integers are scaled by
// the power of two of their width (8-bit files are offset by 128), floats
// pass as they are.
float ToFloat(SampleType type, const uint8_t* p)
{
    switch (type) {
    case SampleType::U8: return static_cast<float>(static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
    case SampleType::S16: return static_cast<float>(static_cast<int16_t>(U16(p))) * (1.0f / 32768.0f);
    case SampleType::S24:
        return static_cast<float>(static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                                                       (static_cast<uint32_t>(p[1]) << 16) |
                                                       (static_cast<uint32_t>(p[2]) << 24))) *
               (1.0f / 2147483648.0f);
    case SampleType::S32: return static_cast<float>(static_cast<int32_t>(U32(p))) * (1.0f / 2147483648.0f);
    case SampleType::F32: {
        float value;
        std::memcpy(&value, p, 4);
        return value;
    }
    case SampleType::F64: {
        double value;
        std::memcpy(&value, p, 8);
        return static_cast<float>(value);
    }
    default: return 0.0f;
    }
}

// Full scale of 32-bit integers; floats beyond it clip rather than wrap.
int32_t FloatToInt32(double value)
{
    const double scaled = std::nearbyint(value * 2147483648.0);
    if (!(scaled > -2147483648.0))
        return INT32_MIN;
    if (scaled > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

// A sample as a left-aligned 32-bit integer: the integer reads take its top
// bits as libsndfile does (truncating); floats are scaled to full scale.
int32_t ToInt32(SampleType type, const uint8_t* p)
{
    switch (type) {
    case SampleType::U8: return static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80) << 24);
    case SampleType::S16: return static_cast<int32_t>(static_cast<uint32_t>(U16(p)) << 16);
    case SampleType::S24:
        return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                    (static_cast<uint32_t>(p[2]) << 24));
    case SampleType::S32: return static_cast<int32_t>(U32(p));
    default: return FloatToInt32(static_cast<double>(ToFloat(type, p)));
    }
}

int16_t ToInt16(SampleType type, const uint8_t* p)
{
    if (IsFloat(type)) {
        const float value = std::nearbyint(ToFloat(type, p) * 32767.0f);
        return static_cast<int16_t>(value >= 32767.0f ? 32767 : value <= -32768.0f ? -32768 : value);
    }
    return static_cast<int16_t>(ToInt32(type, p) >> 16);
}

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutId(std::vector<uint8_t>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}

// A float written as libsndfile writes it into an integer file: scaled by
// the largest value of the width and rounded to nearest; beyond full scale
// it clips (libsndfile wraps).
int32_t ScaleFloat(float value, float scale, int32_t low, int32_t high)
{
    const float scaled = std::nearbyint(value * scale);
    if (!(scaled > static_cast<float>(low)))
        return std::isnan(value) ? 0 : low;
    if (scaled >= static_cast<float>(high))
        return high;
    return static_cast<int32_t>(scaled);
}

void PutDouble(std::vector<uint8_t>& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Put32(out, static_cast<uint32_t>(bits));
    Put32(out, static_cast<uint32_t>(bits >> 32));
}

// Appends one sample of the buffer, given as a float or as a left-aligned
// 32-bit integer, in the file's type.
void PutFloat(std::vector<uint8_t>& out, SampleType type, float value)
{
    switch (type) {
    case SampleType::U8: out.push_back(static_cast<uint8_t>(ScaleFloat(value, 127.0f, -128, 127) + 128)); break;
    case SampleType::S16: Put16(out, static_cast<uint32_t>(ScaleFloat(value, 32767.0f, -32768, 32767))); break;
    case SampleType::S24: {
        const uint32_t v = static_cast<uint32_t>(ScaleFloat(value, 8388607.0f, -8388608, 8388607));
        out.push_back(static_cast<uint8_t>(v));
        Put16(out, (v >> 8) & 0xFFFF);
        break;
    }
    case SampleType::S32: Put32(out, static_cast<uint32_t>(FloatToInt32(value))); break;
    case SampleType::F32: {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Put32(out, bits);
        break;
    }
    case SampleType::F64: PutDouble(out, value); break;
    default: break;
    }
}

void PutInt(std::vector<uint8_t>& out, SampleType type, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    switch (type) {
    case SampleType::U8: out.push_back(static_cast<uint8_t>((bits >> 24) ^ 0x80)); break;
    case SampleType::S16: Put16(out, bits >> 16); break;
    case SampleType::S24:
        out.push_back(static_cast<uint8_t>(bits >> 8));
        Put16(out, bits >> 16);
        break;
    case SampleType::S32: Put32(out, bits); break;
    // Integers into a float file are scaled to +-1 (libsndfile stores them
    // unscaled, which no reader takes for sound).
    default: PutFloat(out, type, static_cast<float>(value) * (1.0f / 2147483648.0f)); break;
    }
}

} // namespace

struct VSoundIODefault::FileInfo
{
    uint64_t frames = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    WaveSampleType type = WaveSampleType::None;
    // Where the samples start in the file.
    LONG dataOffset = 0;
    // The system file under the mmio handle, closed with it.
    HANDLE system = INVALID_HANDLE_VALUE;
};

V_DEFINE_CLASS(VSoundIODefault, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VSoundIODefault)

VSoundIODefault::VSoundIODefault() : ISoundIO(TheClass()), m_pInfo(new FileInfo())
{
}

VSoundIODefault::~VSoundIODefault()
{
    Close();
    delete m_pInfo;
}

namespace {

struct WaveLayout
{
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    SampleType type = SampleType::None;
    LONG dataOffset = 0;
    uint64_t dataBytes = 0;
};

// The sample type a format chunk describes, or the reason it is refused.
const char* ReadFormat(const uint8_t* fmt, uint32_t size, WaveLayout& layout)
{
    if (size < 16)
        return "fmt chunk too short";
    uint16_t tag = U16(fmt);
    layout.channels = U16(fmt + 2);
    layout.sampleRate = U32(fmt + 4);
    const uint16_t bits = U16(fmt + 14);
    if (tag == kFormatExtensible) {
        // The sub-format GUID: its first two bytes are the format tag, the
        // rest the fixed tail every audio sub-format shares.
        static const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (size < 40 || U16(fmt + 16) < 22)
            return "extensible fmt chunk too short";
        if (std::memcmp(fmt + 26, tail, sizeof tail) != 0)
            return "unknown extensible sub-format";
        tag = U16(fmt + 24);
    }
    if (layout.channels == 0)
        return "no channels";
    if (layout.channels > kMaxChannels)
        return "too many channels";
    if (layout.sampleRate == 0 || layout.sampleRate > INT32_MAX)
        return "bad sample rate";
    if (tag == kFormatPcm) {
        // The container of a sample narrower than its bytes is whole bytes.
        const uint32_t bytes = (bits + 7u) / 8u;
        layout.type = bytes == 1   ? SampleType::U8
                      : bytes == 2 ? SampleType::S16
                      : bytes == 3 ? SampleType::S24
                      : bytes == 4 ? SampleType::S32
                                   : SampleType::None;
    } else if (tag == kFormatFloat) {
        layout.type = bits == 32 ? SampleType::F32 : bits == 64 ? SampleType::F64 : SampleType::None;
    } else {
        return "unsupported sample encoding";
    }
    return layout.type == SampleType::None ? "unsupported sample width" : nullptr;
}

// Finds the format and data chunks of the WAV file. Every chunk size is
// checked against the file before the file's own chunk search follows it:
// mmioDescend trusts the sizes (a size that wraps can send its search round
// in a loop), so it is given only a chain of chunks already walked here.
const char* ReadLayout(HMMIO file, uint64_t fileSize, WaveLayout& layout)
{
    uint8_t head[12];
    if (fileSize < 12 || !ReadAt(file, 0, head, 12))
        return "file too short";
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return "not a WAV file";

    // The walk, to the end of the file whatever the RIFF size says (files cut
    // short or never finished carry sizes that lie), as libsndfile reads.
    uint64_t at = 12;
    uint64_t fmtAt = 0, dataAt = 0;
    uint32_t fmtSize = 0, dataSize = 0;
    while (at + 8 <= fileSize && dataAt == 0) {
        uint8_t header[8];
        if (!ReadAt(file, static_cast<LONG>(at), header, 8))
            return "read error";
        const uint32_t size = U32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0 && fmtAt == 0) {
            fmtAt = at;
            fmtSize = size;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (fmtAt == 0)
                return "data chunk before the fmt chunk";
            dataAt = at;
            dataSize = size;
            break;
        }
        const uint64_t next = at + 8 + size + (size & 1u);
        if (next > fileSize)
            break;
        at = next;
    }
    if (fmtAt == 0)
        return "no fmt chunk";
    if (fmtAt + 8 + fmtSize > fileSize)
        return "fmt chunk runs past the end of the file";
    if (dataAt == 0)
        return "no data chunk";

    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (::mmioSeek(file, 0, SEEK_SET) != 0 || ::mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return "no RIFF chunk";
    // Searched without the RIFF as parent: its size may be short of the
    // chunks (see the walk above).
    MMCKINFO fmt = {};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (::mmioDescend(file, &fmt, nullptr, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || fmt.dwDataOffset != fmtAt + 8)
        return "fmt chunk not found";
    uint8_t format[40] = {};
    const LONG formatBytes = static_cast<LONG>(fmtSize < sizeof format ? fmtSize : sizeof format);
    if (::mmioRead(file, reinterpret_cast<HPSTR>(format), formatBytes) != formatBytes)
        return "read error";
    if (const char* refused = ReadFormat(format, fmt.cksize, layout))
        return refused;

    MMCKINFO data = {};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    const LONG chunks = static_cast<LONG>(riff.dwDataOffset + 4);
    if (::mmioSeek(file, chunks, SEEK_SET) != chunks ||
        ::mmioDescend(file, &data, nullptr, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || data.dwDataOffset != dataAt + 8)
        return "data chunk not found";
    layout.dataOffset = static_cast<LONG>(data.dwDataOffset);
    // A data chunk that runs past the end holds what the file holds.
    const uint64_t present = fileSize - (dataAt + 8);
    layout.dataBytes = dataSize < present ? dataSize : present;
    return nullptr;
}

} // namespace

bool VSoundIODefault::Open(const char* path)
{
    if (path == nullptr)
        return false;
    if (m_pFile != nullptr)
        return true;
    *m_pInfo = FileInfo();
    const char* refused = nullptr;
    std::wstring wide;
    HANDLE system = INVALID_HANDLE_VALUE;
    LARGE_INTEGER size = {};
    HMMIO file = nullptr;
    if (!WidePath(path, wide)) {
        refused = "invalid path";
    } else {
        // Opened here and handed to mmio: the mmio open takes narrow names
        // of at most 128 characters.
        system = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (system == INVALID_HANDLE_VALUE)
            refused = "file not found or not readable";
        else if (!::GetFileSizeEx(system, &size) || size.QuadPart > INT32_MAX)
            refused = "file too large";
    }
    if (refused == nullptr) {
        MMIOINFO info = {};
        // Win32 handles keep their meaning in 32 bits.
        info.adwInfo[0] = static_cast<DWORD>(reinterpret_cast<uintptr_t>(system));
        file = ::mmioOpenW(nullptr, &info, MMIO_READ | MMIO_ALLOCBUF);
        if (file == nullptr)
            refused = "mmio open failed";
    }
    WaveLayout layout;
    if (refused == nullptr)
        refused = ReadLayout(file, static_cast<uint64_t>(size.QuadPart), layout);
    if (refused != nullptr) {
        if (file != nullptr)
            ::mmioClose(file, MMIO_FHOPEN);
        if (system != INVALID_HANDLE_VALUE)
            ::CloseHandle(system);
        VLog::Trace("open failed: %s\n", refused);
        VLog::TraceDebug("VSoundIODefault::Open ERR: sf_open failed\n");
        return false;
    }
    m_pFile = file;
    m_pInfo->system = system;
    m_pInfo->channels = layout.channels;
    m_pInfo->sampleRate = layout.sampleRate;
    m_pInfo->type = layout.type;
    m_pInfo->dataOffset = layout.dataOffset;
    m_pInfo->frames = layout.dataBytes / (BytesOf(layout.type) * layout.channels);
    return true;
}

bool VSoundIODefault::Close()
{
    if (m_pFile == nullptr)
        return false;
    // The handle is ours: mmio closes only its own state.
    ::mmioClose(Handle(m_pFile), MMIO_FHOPEN);
    ::CloseHandle(m_pInfo->system);
    m_pFile = nullptr;
    *m_pInfo = FileInfo();
    return true;
}

bool VSoundIODefault::Seek(uint64_t firstFrame)
{
    if (firstFrame > m_pInfo->frames)
        return false;
    const uint64_t offset =
        static_cast<uint64_t>(m_pInfo->dataOffset) + firstFrame * BytesOf(m_pInfo->type) * m_pInfo->channels;
    return ::mmioSeek(Handle(m_pFile), static_cast<LONG>(offset), SEEK_SET) == static_cast<LONG>(offset);
}

namespace {

// Reads whole frames in blocks and converts each sample.
template <class Sample, class Convert>
uint64_t ReadConverted(HMMIO file, SampleType type, uint32_t channels, uint64_t frames, Sample* destination,
                       Convert convert)
{
    const uint32_t frameBytes = BytesOf(type) * channels;
    // Holds two frames at least: channels are limited to 1024 of 8 bytes.
    uint8_t block[16384];
    const uint64_t step = sizeof block / frameBytes;
    uint64_t done = 0;
    while (done < frames) {
        const uint64_t want = frames - done < step ? frames - done : step;
        const LONG got = ::mmioRead(file, reinterpret_cast<HPSTR>(block), static_cast<LONG>(want * frameBytes));
        const uint64_t whole = got > 0 ? static_cast<uint64_t>(got) / frameBytes : 0;
        const uint32_t width = BytesOf(type);
        for (uint64_t i = 0; i < whole * channels; ++i)
            destination[done * channels + i] = convert(type, block + i * width);
        done += whole;
        if (whole < want)
            break;
    }
    return done;
}

} // namespace

uint64_t VSoundIODefault::ReadFloat32s(uint64_t firstFrame, uint64_t frames, float* destination,
                                       SSoundReadStatistics*)
{
    if (m_pFile == nullptr || destination == nullptr || !Seek(firstFrame))
        return 0;
    const uint64_t left = m_pInfo->frames - firstFrame;
    return ReadConverted(Handle(m_pFile), m_pInfo->type, m_pInfo->channels, frames < left ? frames : left,
                         destination, &ToFloat);
}

uint64_t VSoundIODefault::ReadInt16s(uint64_t firstFrame, uint64_t frames, int16_t* destination,
                                     SSoundReadStatistics*)
{
    if (m_pFile == nullptr || destination == nullptr || !Seek(firstFrame))
        return 0;
    const uint64_t left = m_pInfo->frames - firstFrame;
    return ReadConverted(Handle(m_pFile), m_pInfo->type, m_pInfo->channels, frames < left ? frames : left,
                         destination, &ToInt16);
}

uint64_t VSoundIODefault::ReadInt32s(uint64_t firstFrame, uint64_t frames, int32_t* destination,
                                     SSoundReadStatistics*)
{
    if (m_pFile == nullptr || destination == nullptr || !Seek(firstFrame))
        return 0;
    const uint64_t left = m_pInfo->frames - firstFrame;
    return ReadConverted(Handle(m_pFile), m_pInfo->type, m_pInfo->channels, frames < left ? frames : left,
                         destination, &ToInt32);
}

uint64_t VSoundIODefault::GetLengthInSampleFrames()
{
    return m_pInfo->frames;
}

uint16_t VSoundIODefault::GetChannelCount()
{
    return m_pInfo->channels;
}

float VSoundIODefault::GetSampleRate()
{
    return static_cast<float>(m_pInfo->sampleRate);
}

uint32_t VSoundIODefault::GetBitDepth()
{
    return BytesOf(m_pInfo->type) * 8;
}

int32_t VSoundIODefault::GetFormat()
{
    if (m_pInfo->type == SampleType::None)
        return 0;
    return IsFloat(m_pInfo->type) ? eAudioFormatFloat : eAudioFormatInteger;
}

bool VSoundIODefault::SupportsFilesWithExtension(const char* path)
{
    return LowerExtension(path) == "wav";
}

bool VSoundIODefault::SaveToFile(const char* path, ISound& sound, int32_t format, uint32_t bitDepth)
{
    if (LowerExtension(path) != "wav")
        return false;
    return SaveToFile_WAVAIFF(path, sound, format, bitDepth);
}

bool VSoundIODefault::SaveToFile_WAVAIFF(const char* path, ISound& sound, int32_t format, uint32_t bitDepth)
{
    if (LowerExtension(path) != "wav")
        return false;
    VAudioBuffer* buffer = sound.GetAudioBuffer();
    if (buffer == nullptr)
        return false;
    SampleType type = SampleType::None;
    if (format == eAudioFormatInteger || format == -1)
        type = bitDepth == 24 ? SampleType::S24 : bitDepth == 32 ? SampleType::S32
                                                 : bitDepth == 8 ? SampleType::U8 : SampleType::S16;
    else if (format == eAudioFormatFloat)
        type = bitDepth == 64 ? SampleType::F64 : SampleType::F32;
    else
        return false;

    const uint32_t channels = buffer->GetChannels();
    const uint32_t frames = buffer->GetFrames();
    const uint32_t width = BytesOf(type);
    const uint64_t samples = static_cast<uint64_t>(frames) * channels;
    const uint64_t dataBytes = samples * width;
    const bool isFloat = IsFloat(type);
    const uint32_t headerBytes = isFloat ? 58 : 44;
    const float bufferRate = buffer->GetSampleRate();
    const uint32_t rate = static_cast<uint32_t>(bufferRate >= 1.0f && bufferRate < 2147483648.0f ? bufferRate : 0.0f);
    if (channels == 0 || channels > kMaxChannels || rate == 0 || dataBytes + headerBytes + 1 > UINT32_MAX) {
        VLog::Trace("libsndfile returned an error:\n");
        VLog::Trace("%s\n", "the sound does not fit a WAV file");
        return false;
    }

    // The samples the buffer can give: float or integers of 8, 16 or 32
    // bits; any other buffer writes no frame and the save fails.
    const int32_t bufferFormat = buffer->GetFormat();
    const uint32_t bufferDepth = buffer->GetBitDepth();
    const bool readable = (bufferFormat == eAudioFormatFloat && (bufferDepth == 32 || bufferDepth == 64)) ||
                          (bufferFormat == eAudioFormatInteger &&
                           (bufferDepth == 8 || bufferDepth == 16 || bufferDepth == 32));

    std::vector<uint8_t> bytes;
    PutId(bytes, "RIFF");
    Put32(bytes, static_cast<uint32_t>(headerBytes - 8 + dataBytes + (dataBytes & 1)));
    PutId(bytes, "WAVE");
    PutId(bytes, "fmt ");
    Put32(bytes, isFloat ? 18 : 16);
    Put16(bytes, isFloat ? kFormatFloat : kFormatPcm);
    Put16(bytes, channels);
    Put32(bytes, rate);
    Put32(bytes, rate * channels * width);
    Put16(bytes, channels * width);
    Put16(bytes, width * 8);
    if (isFloat) {
        // Formats other than PCM carry their size and a frame count.
        Put16(bytes, 0);
        PutId(bytes, "fact");
        Put32(bytes, 4);
        Put32(bytes, frames);
    }
    PutId(bytes, "data");
    Put32(bytes, static_cast<uint32_t>(dataBytes));

    // Into a temporary file beside the target, renamed over it only once
    // every frame is written.
    VReplacingFile target(path);
    if (!target.IsOpen()) {
        VLog::Trace("libsndfile returned an error:\n");
        VLog::Trace("%s\n", "cannot create the file");
        return false;
    }
    bool written = (readable || samples == 0) &&
                   VFoundation::WriteAllToDescriptor(target.Descriptor(), bytes.data(), bytes.size());
    const uint64_t perBlock = 4096;
    for (uint64_t first = 0; written && first < samples; first += perBlock) {
        const uint64_t end = first + perBlock < samples ? first + perBlock : samples;
        bytes.clear();
        for (uint64_t i = first; i < end; ++i) {
            if (bufferFormat == eAudioFormatFloat && bufferDepth == 32)
                PutFloat(bytes, type, buffer->MutableChanDataAsFloat32s(0)[i]);
            else if (bufferFormat == eAudioFormatFloat && type == SampleType::F64)
                PutDouble(bytes, buffer->MutableChanDataAsFloat64s(0)[i]);
            else if (bufferFormat == eAudioFormatFloat)
                PutFloat(bytes, type, static_cast<float>(buffer->MutableChanDataAsFloat64s(0)[i]));
            else if (bufferDepth == 32)
                PutInt(bytes, type, buffer->MutableChanDataAsInt32s(0)[i]);
            else if (bufferDepth == 16)
                PutInt(bytes, type, static_cast<int32_t>(static_cast<uint32_t>(
                                        static_cast<uint16_t>(buffer->MutableChanDataAsInt16s(0)[i])) << 16));
            else
                PutInt(bytes, type, static_cast<int32_t>(static_cast<uint32_t>(
                                        static_cast<uint8_t>(buffer->MutableChanDataAsInt8s(0)[i])) << 24));
        }
        if (end == samples && (dataBytes & 1))
            bytes.push_back(0); // chunks end on even offsets
        written = VFoundation::WriteAllToDescriptor(target.Descriptor(), bytes.data(), bytes.size());
    }
    if (!written) {
        VLog::TraceDebug("VSound::Save - frames written != frames\n");
        target.Abandon();
        return false;
    }
    return target.Commit();
}

} // namespace VAudio
