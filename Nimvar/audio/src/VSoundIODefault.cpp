/*
 * Reads and writes WAV and AIFF files through libsndfile. For reading, Open fills the file
 * description, the typed reads share one template, and Close clears the description again, so the
 * getters answer 0 while no file is open. Saving uses a handle of its own and leaves the reading
 * one alone. It takes the container from the extension and the stored sample type from the
 * arguments, while the buffer's own form decides which write call is used.
 */
#include "VAudio/VSoundIODefault.h"

#include "VAudio/VSound.h"

#include "VFoundation/VLog.h"
#include "VFoundation/VReplacingFile.h"

#include <sndfile.h>

#include <cctype>
#include <cstring>
#include <string>

namespace VAudio {

// Wrapped in a struct so that the header can name it without including sndfile.h.
struct VSoundIODefault::FileInfo
{
    SF_INFO info;
};

namespace {

// The path's extension in lower case ("" without one).
std::string LowerExtension(const char* path)
{
    if (path == nullptr)
        return std::string();
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot before the last slash belongs to a directory: "takes.wav/one" has no extension, while
    // "takes/One.WAV" gives "wav".
    if (dot == nullptr || (slash != nullptr && dot < slash))
        return std::string();
    std::string ext(dot + 1);
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool IsSupportedExtension(const std::string& ext)
{
    return ext == "aif" || ext == "aiff" || ext == "wav";
}

SNDFILE* File(void* handle)
{
    return static_cast<SNDFILE*>(handle);
}

} // namespace

V_DEFINE_CLASS(VSoundIODefault, VObject)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VSoundIODefault)

VSoundIODefault::VSoundIODefault() : ISoundIO(TheClass()), m_pInfo(new FileInfo())
{
    // Zeroed so that the getters have defined answers before the first Open.
    std::memset(&m_pInfo->info, 0, sizeof m_pInfo->info);
}

VSoundIODefault::~VSoundIODefault()
{
    // Must come before the delete, because Close clears the description that m_pInfo points to.
    Close();
    delete m_pInfo;
}

bool VSoundIODefault::Open(const char* path)
{
    if (path == nullptr)
        return false;
    // An open file stays the current one whatever path is given; call Close before moving on to
    // another.
    if (m_pFile != nullptr)
        return true;
    // libsndfile expects the format field to be zero when it opens a file for reading.
    std::memset(&m_pInfo->info, 0, sizeof m_pInfo->info);
    m_pFile = sf_open(path, SFM_READ, &m_pInfo->info);
    if (m_pFile == nullptr) {
        char text[1025];
        // There is no handle after a failed open, so null asks for the library's last open error.
        sf_error_str(nullptr, text, 1024);
        text[1024] = '\0';
        VLog::Trace("open failed: %s\n", text);
        VLog::TraceDebug("VSoundIODefault::Open ERR: sf_open failed\n");
        // Whatever the failed open filled in is wiped, so the getters do not describe a file that
        // is not open.
        std::memset(&m_pInfo->info, 0, sizeof m_pInfo->info);
        return false;
    }
    return true;
}

bool VSoundIODefault::Close()
{
    // Closing twice does no harm; the second call just answers false.
    if (m_pFile == nullptr)
        return false;
    sf_close(File(m_pFile));
    m_pFile = nullptr;
    std::memset(&m_pInfo->info, 0, sizeof m_pInfo->info);
    return true;
}

bool VSoundIODefault::Seek(uint64_t firstFrame)
{
    if (firstFrame == 0)
        return true;
    return sf_seek(File(m_pFile), static_cast<sf_count_t>(firstFrame), SEEK_SET) >= 0;
}

// Counts are in frames, not samples: 100 stereo frames fill 200 interleaved elements, and the
// destination must have room for them. The function passed in sets the sample type, and libsndfile
// converts from the stored one. The result may be smaller than asked near the end of the file, and
// is 0 without an open file or a destination.
template <class Sample>
uint64_t VSoundIODefault::ReadFrames(uint64_t firstFrame, uint64_t frames, Sample* destination,
                                     sf_count_t (*read)(SNDFILE*, Sample*, sf_count_t))
{
    if (m_pFile == nullptr || destination == nullptr || !Seek(firstFrame))
        return 0;
    const sf_count_t done = read(File(m_pFile), destination, static_cast<sf_count_t>(frames));
    return done > 0 ? static_cast<uint64_t>(done) : 0;
}

uint64_t VSoundIODefault::ReadFloat32s(uint64_t firstFrame, uint64_t frames, float* destination,
                                       SSoundReadStatistics*)
{
    // By libsndfile's default, integer files are scaled into -1.0 to 1.0 here.
    return ReadFrames(firstFrame, frames, destination, &sf_readf_float);
}

uint64_t VSoundIODefault::ReadInt16s(uint64_t firstFrame, uint64_t frames, int16_t* destination,
                                     SSoundReadStatistics*)
{
    return ReadFrames(firstFrame, frames, destination, &sf_readf_short);
}

uint64_t VSoundIODefault::ReadInt32s(uint64_t firstFrame, uint64_t frames, int32_t* destination,
                                     SSoundReadStatistics*)
{
    return ReadFrames(firstFrame, frames, destination, &sf_readf_int);
}

uint64_t VSoundIODefault::GetLengthInSampleFrames()
{
    return m_pInfo->info.frames > 0 ? static_cast<uint64_t>(m_pInfo->info.frames) : 0;
}

uint16_t VSoundIODefault::GetChannelCount()
{
    return static_cast<uint16_t>(m_pInfo->info.channels);
}

float VSoundIODefault::GetSampleRate()
{
    return static_cast<float>(m_pInfo->info.samplerate);
}

uint32_t VSoundIODefault::GetBitDepth()
{
    // The low 16 bits hold the sample type and the container lies above them: a 16-bit WAV is
    // 0x010002, which leaves 0x0002, SF_FORMAT_PCM_16. Types not listed, such as compressed ones,
    // give 0.
    switch (m_pInfo->info.format & 0xFFFF) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    default: return 0;
    }
}

int32_t VSoundIODefault::GetFormat()
{
    switch (m_pInfo->info.format & 0xFFFF) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_PCM_U8: return eAudioFormatInteger;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return eAudioFormatFloat;
    default: return 0;
    }
}

bool VSoundIODefault::SupportsFilesWithExtension(const char* path)
{
    return IsSupportedExtension(LowerExtension(path));
}

bool VSoundIODefault::SaveToFile(const char* path, ISound& sound, int32_t format, uint32_t bitDepth)
{
    // A null path has an empty extension and is turned down here as well.
    if (!IsSupportedExtension(LowerExtension(path)))
        return false;
    return SaveToFile_WAVAIFF(path, sound, format, bitDepth);
}

bool VSoundIODefault::SaveToFile_WAVAIFF(const char* path, ISound& sound, int32_t format, uint32_t bitDepth)
{
    const std::string ext = LowerExtension(path);
    int container = 0;
    if (ext == "aif" || ext == "aiff")
        container = SF_FORMAT_AIFF;
    else if (ext == "wav")
        container = SF_FORMAT_WAV;
    else
        return false;
    // Only samples in memory can be saved; a sound without a buffer is refused before any file is
    // touched.
    VAudioBuffer* buffer = sound.GetAudioBuffer();
    if (buffer == nullptr)
        return false;

    // The type stored in the file. A format of -1 counts as integer, and depths not listed fall
    // back to 16-bit integer or 32-bit float, so integer with 12 bits is stored as 16.
    int subtype = 0;
    if (format == eAudioFormatInteger || format == -1)
        subtype = bitDepth == 24 ? SF_FORMAT_PCM_24 : bitDepth == 32 ? SF_FORMAT_PCM_32
                                                   : bitDepth == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16;
    else if (format == eAudioFormatFloat)
        subtype = bitDepth == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
    else
        return false;

    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.frames = buffer->GetFrames();
    info.channels = static_cast<int>(buffer->GetChannels());
    info.samplerate = static_cast<int>(buffer->GetSampleRate());
    info.format = container | subtype;

    // Into a temporary file beside the target, renamed over it only once
    // every frame is written.
    VReplacingFile target(path);
    // SF_FALSE keeps sf_close from closing the descriptor, which still belongs to the target for
    // its Commit or Abandon.
    SNDFILE* file = target.IsOpen() ? sf_open_fd(target.Descriptor(), SFM_WRITE, &info, SF_FALSE) : nullptr;
    if (file == nullptr) {
        VLog::Trace("libsndfile returned an error:\n");
        VLog::Trace("%s\n", sf_strerror(nullptr));
        return false;
    }
    // No PEAK chunk: its time stamp would make the same samples a different file.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t frames = buffer->GetFrames();
    sf_count_t written = 0;
    const uint32_t depth = buffer->GetBitDepth();
    // Chosen by what the buffer holds, not by what was asked for: a 32-bit float buffer saved as
    // 16-bit goes through sf_writef_float, and libsndfile converts. The calls take consecutive
    // frames from channel 0's start, so the buffer must be interleaved. A form without a branch
    // leaves written at 0.
    if (buffer->GetFormat() == eAudioFormatInteger) {
        // The 8-bit branch counts in bytes, so its result is divided by the channels: 200 bytes of
        // stereo are 100 frames.
        if (depth == 16)
            written = sf_writef_short(file, buffer->MutableChanDataAsInt16s(0), frames);
        else if (depth == 32)
            written = sf_writef_int(file, buffer->MutableChanDataAsInt32s(0), frames);
        else if (depth == 8)
            written = sf_write_raw(file, buffer->MutableChanDataAsInt8s(0), frames * info.channels) /
                      (info.channels > 0 ? info.channels : 1);
    } else if (buffer->GetFormat() == eAudioFormatFloat) {
        if (depth == 32)
            written = sf_writef_float(file, buffer->MutableChanDataAsFloat32s(0), frames);
        else if (depth == 64)
            written = sf_writef_double(file, buffer->MutableChanDataAsFloat64s(0), frames);
    }
    sf_write_sync(file);
    // Closed before the commit because closing completes the file's header. The result is kept so
    // that the frame count can be checked first.
    const bool closed = sf_close(file) == 0;
    if (written != frames) {
        VLog::TraceDebug("VSound::Save - frames written != frames\n");
        target.Abandon();
        return false;
    }
    // A failed close skips Commit, so the temporary file does not replace the target.
    return closed && target.Commit();
}

} // namespace VAudio
