// Sound files on every platform, natively (libsndfile) and under Wine (the
// system's multimedia file I/O) alike: written files read back with their
// samples, the factory metronome sounds give the same samples, damaged and
// hostile WAV files are refused or read as listed, and the fuzz target's
// seed and regression inputs end as listed.

#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"

#include "VFoundation/VObjectRef.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace SoundFileTableTests_ {

namespace {

namespace fs = std::filesystem;
using namespace VAudio;

// Owns one freshly made temporary directory and deletes it, with whatever the test wrote there,
// when it goes out of scope.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        // Shared by the instances in a process, so two folders made within one clock tick still
        // get different names.
        static unsigned s_serial = 0;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        std::error_code error;
        // create_directory returns false without an error when the name is taken, so the loop goes
        // on to the next serial. m_path is set only after this call made the directory itself,
        // which keeps the destructor from removing a folder that was there before.
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const fs::path path = fs::temp_directory_path(error) /
                                  ("brontel-sounds-" + std::to_string(stamp) + "-" + std::to_string(++s_serial));
            if (!error && fs::create_directory(path, error))
                m_path = path;
        }
    }
    ~ScratchFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code error;
        if (!m_path.empty())
            fs::remove_all(m_path, error);
    }
    // A copy would be a second owner: whichever died first would delete the folder under the
    // other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Gives the path as UTF-8, the encoding WriteBytes expects when it turns the string back with
    // u8path.
    std::string File(const std::string& name) const { return (m_path / name).u8string(); }

private:
    fs::path m_path;
};

// Replaces whatever the file held. Truncating matters because the damaged-file test reuses one
// name, and a shorter case must not keep the tail of a longer one. Binary mode stops Windows from
// expanding 0x0A bytes, and the stream closes on return, so the bytes are written out before the
// file is loaded.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The folder is fixed at compile time by a macro. On Windows an absolute Unix path such as
// "/src/fuzz" becomes "Z:/src/fuzz"; a path that starts with a drive letter passes unchanged.
fs::path FuzzFolder()
{
    std::string folder = BRONTEL_FUZZ_FOLDER;
#ifdef _WIN32
    // The cross build's source tree, as Wine shows it on drive Z:.
    if (!folder.empty() && folder[0] == '/')
        folder = "Z:" + folder;
#endif
    return fs::u8path(folder);
}

// What a float load gave.
struct Loaded
{
    // The return value of the load. The other fields are filled whenever the sound has a buffer,
    // so check this one before relying on them.
    bool ok = false;
    uint32_t channels = 0;
    uint32_t frames = 0;
    float rate = 0.0f;
    // Interleaved: frame f of channel ch is at f * channels + ch.
    std::vector<float> samples;
};

// Loads the file into a new sound as 32-bit float, whatever sample type the file has, and copies
// the samples out so that the result does not depend on the sound's lifetime.
Loaded LoadFloat(const std::string& path)
{
    Loaded result;
    VObjectRef<VSound> sound(VSound::New(), true);
    result.ok = sound->LoadFromFile(path.c_str(), eAudioFormatFloat, 32, 0);
    if (VAudioBuffer* buffer = sound->GetAudioBuffer()) {
        result.channels = buffer->GetChannels();
        result.frames = buffer->GetFrames();
        result.rate = buffer->GetSampleRate();
        const float* data = buffer->MutableChanDataAsFloat32s(0);
        // The product is taken in size_t, so large frame and channel counts do not wrap at 32
        // bits.
        if (data != nullptr)
            result.samples.assign(data, data + static_cast<size_t>(result.frames) * result.channels);
    }
    return result;
}

// FNV-1a over the samples' bits: the same samples on both platforms.
uint64_t Digest(const std::vector<float>& samples)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (float sample : samples) {
        uint32_t bits;
        // Hashes the exact bit pattern, so even 0.0f and -0.0f give different digests.
        std::memcpy(&bits, &sample, 4);
        // Shifting takes the low byte first whatever the machine's byte order: 1.0f, which is
        // 0x3F800000, feeds in 00, 00, 80, 3F.
        for (int i = 0; i < 4; ++i) {
            hash ^= (bits >> (8 * i)) & 0xFF;
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

// Runs each test with VSoundIODefault as the reader and a scratch folder of its own, since
// googletest builds a new fixture object per test.
class SoundFileTable : public ::testing::Test
{
protected:
    // The reader class is a static setting of VSound, not one of a single sound. It has to be in
    // place before a load or save, and TearDown clears it so that later tests do not inherit it.
    void SetUp() override { VSound::SetSoundIOClass(VSoundIODefault::TheClass()); }
    void TearDown() override { VSound::SetSoundIOClass(nullptr); }

    ScratchFolder m_folder;
};

// Per channel: silence, a sine at half scale (440 Hz times the channel's
// number, a whole number of cycles) and full-scale steps of both signs.
constexpr int kSilent = 1000, kSine = 2205, kSteps = 800, kFrames = kSilent + kSine + kSteps;

// Computes the expected value again from frame and channel, so writer and checker share one
// definition and no reference array is needed.
float TestSignal(int frame, int channel)
{
    if (frame < kSilent)
        return 0.0f;
    // The phase counts from the end of the silence, so the sine starts at zero. The segment lasts
    // 2205 / 44100 s = 50 ms, which holds 22 cycles at 440 Hz and 44 at 880 Hz.
    if (frame < kSilent + kSine)
        return static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * (channel + 1) * (frame - kSilent) / 44100.0));
    // The sign flips at multiples of 50 frames. The segment starts at frame 3205, where 3205 / 50
    // = 64 is even and gives -1; frame 3250 gives 65 and +1.
    return ((frame / 50) % 2) ? 1.0f : -1.0f;
}

// Sends the test signal through SaveToFile, checks what the reader reports about the file, then
// loads it back and measures each channel separately, so that swapped or mixed channels show up
// too.
TEST_F(SoundFileTable, WrittenFilesReadBackTheirSamples)
{
    struct Case
    {
        int32_t format;
        uint32_t depth;
        uint32_t channels;
        // The largest error a sample may come back with.
        float step;
    };
    // The step is the value of one integer unit at that depth, as in 1 / 32768 for 16 bits. Float
    // has a step of 0, which demands exact equality.
    const Case cases[] = {
        {eAudioFormatInteger, 16, 1, 1.0f / 32768.0f}, {eAudioFormatInteger, 16, 2, 1.0f / 32768.0f},
        {eAudioFormatInteger, 24, 1, 1.0f / 8388608.0f}, {eAudioFormatInteger, 24, 2, 1.0f / 8388608.0f},
        {eAudioFormatFloat, 32, 1, 0.0f},                {eAudioFormatFloat, 32, 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.depth) + " bits, " +
                     std::to_string(c.channels) + " channels");
        VObjectRef<VSound> sound(VSound::New(), true);
        sound->Init(eAudioFormatFloat, 32, kFrames, c.channels, 44100.0f);
        // A single pointer reaches the channels because the buffer is interleaved: in stereo,
        // frame 10 of channel 1 is element 21.
        float* samples = sound->GetAudioBuffer()->MutableChanDataAsFloat32s(0);
        for (int f = 0; f < kFrames; ++f)
            for (uint32_t ch = 0; ch < c.channels; ++ch)
                samples[f * c.channels + ch] = TestSignal(f, static_cast<int>(ch));
        const std::string path = m_folder.File("written.wav");
        ASSERT_TRUE(sound->SaveToFile(path.c_str(), c.format, c.depth));

        // Looks at the file through the reader itself, because LoadFloat converts to float and
        // would hide the stored depth and format.
        VObjectRef<VSoundIODefault> io(VSoundIODefault::New(), true);
        ASSERT_TRUE(io->Open(path.c_str()));
        EXPECT_EQ(c.depth, io->GetBitDepth());
        EXPECT_EQ(c.format, io->GetFormat());
        EXPECT_EQ(c.channels, io->GetChannelCount());
        EXPECT_EQ(44100.0f, io->GetSampleRate());
        EXPECT_EQ(static_cast<uint64_t>(kFrames), io->GetLengthInSampleFrames());
        io->Close();

        const Loaded back = LoadFloat(path);
        // These checks are fatal because the loop below indexes kFrames * channels samples; a
        // shorter result would be read past its end.
        ASSERT_TRUE(back.ok);
        ASSERT_EQ(c.channels, back.channels);
        ASSERT_EQ(static_cast<uint32_t>(kFrames), back.frames);
        for (uint32_t ch = 0; ch < c.channels; ++ch) {
            SCOPED_TRACE("channel " + std::to_string(ch));
            // Picks frame f of the channel under test out of the interleaved samples.
            auto at = [&](int f) { return back.samples[static_cast<size_t>(f) * c.channels + ch]; };
            float worst = 0.0f, peak = 0.0f;
            double energy = 0.0;
            int rising = 0;
            for (int f = 0; f < kFrames; ++f) {
                const float expected = TestSignal(f, static_cast<int>(ch));
                worst = std::max(worst, std::fabs(at(f) - expected));
                peak = std::max(peak, std::fabs(at(f)));
                if (f < kSilent) {
                    EXPECT_EQ(0.0f, at(f)) << "silence stays silent at " << f;
                }
                if (f >= kSilent && f < kSilent + kSine) {
                    energy += static_cast<double>(at(f)) * at(f);
                    // Counts steps from negative to non-negative. Requiring f > kSilent keeps f -
                    // 1 inside the sine. The start at zero has no negative sample before it and
                    // the last cycle ends just outside the segment, so 22 cycles can give 21
                    // crossings.
                    rising += f > kSilent && at(f - 1) < 0.0f && at(f) >= 0.0f;
                }
            }
            // 16-bit samples reach at most 32767 / 32768, so a written +1.0 can come back a whole
            // step low. One and a half steps allow for that, while for float the limit stays 0.
            EXPECT_LE(worst, c.step * 1.5f) << "samples within one step of what was written";
            EXPECT_LE(peak, 1.0f) << "full scale stays in range";
            // Together with the upper bound this shows that the full-scale steps kept their level.
            EXPECT_GE(peak, 0.999f);
            // A sine's RMS is its amplitude over the square root of two, here about 0.3536. That
            // holds for this segment because it spans whole cycles.
            EXPECT_NEAR(0.5 / std::sqrt(2.0), std::sqrt(energy / kSine), 1e-3) << "the sine's level";
            // 22 cycles of 440 Hz in 50 ms (44 of 880 Hz): one crossing may
            // fall on the segment's edge.
            EXPECT_NEAR(22 * (ch + 1), rising, 1) << "the sine's frequency";
        }
    }
}

// The six factory metronome sounds (the fuzz seeds are copies of what the
// build writes): what each platform's reader gives, pinned.
TEST_F(SoundFileTable, MetronomeSoundsGiveTheSameSamplesOnEveryPlatform)
{
    struct Pinned
    {
        const char* name;
        uint32_t frames;
        // Digest() of the float samples as loaded, not of the file's bytes.
        uint64_t digest;
    };
    const Pinned sounds[] = {
        {"factory-default-bar.wav", 2205, 0x2e7fdc32f1570ca0ULL},
        {"factory-default-beat.wav", 2646, 0xfc03441c367cd980ULL},
        {"factory-soft-bar.wav", 3087, 0xc13390398772b386ULL},
        {"factory-soft-beat.wav", 3528, 0x1450eb6f68d824a2ULL},
        {"factory-woodblock-bar.wav", 1764, 0x7e95473a2f20e828ULL},
        {"factory-woodblock-beat.wav", 1984, 0xa9b0bcdfa587ad86ULL},
    };
    for (const Pinned& p : sounds) {
        SCOPED_TRACE(p.name);
        const Loaded sound = LoadFloat((FuzzFolder() / "corpus" / "fuzz_sound_file" / p.name).u8string());
        ASSERT_TRUE(sound.ok);
        EXPECT_EQ(1u, sound.channels);
        EXPECT_EQ(44100.0f, sound.rate);
        EXPECT_EQ(p.frames, sound.frames);
        // The comparison is exact, with no tolerance for rounding. On a mismatch the digest found
        // is printed in hex, the notation of the table.
        EXPECT_EQ(p.digest, Digest(sound.samples)) << std::hex << Digest(sound.samples);
    }
}

// A WAV file built from its parts, to damage one at a time.
struct WaveParts
{
    // Format tag of the fmt chunk: 1 is integer PCM, 3 is float and 0xFFFE is extensible, where
    // the real tag sits in the extension.
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    // Written as it stands and not derived from channels and bits, so a case that changes those
    // must set this too if it wants a consistent file. The default is 2 channels * 2 bytes.
    uint16_t blockAlign = 4;
    uint16_t bits = 16;
    // Serves both as the size the chunk declares and as an upper limit on the bytes written for
    // it.
    uint32_t fmtSize = 16;
    // Goes after the 16 fixed bytes of the fmt chunk; needs a larger fmtSize to be written.
    std::vector<uint8_t> fmtExtra;
    uint32_t dataBytes = 16; // 4 stereo frames of 16 bits
    // Chunk size fields that lie: used instead of the true ones when set.
    int64_t riffSize = -1;
    // Signed 64-bit, so that -1 can mean unset while the 32-bit values up to 0xFFFFFFFF stay
    // usable.
    int64_t dataSize = -1;
    // Raw chunks before the fmt chunk and between it and the data chunk.
    std::vector<uint8_t> beforeFmt, beforeData;
    bool dataBeforeFmt = false;
    bool withFmt = true, withData = true;
    // Length to which the finished file is cut, counted from its first byte. The size fields keep
    // their values from before the cut.
    size_t cutTo = SIZE_MAX;
};

// Appends the low bytes of value in little-endian order, as WAV stores numbers: Put(out, 0x1234,
// 2) adds 34 12. At most 4 bytes, since a shift of 32 or more is undefined for a 32-bit value.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies exactly four characters without the terminator, which is why "fmt " needs its trailing
// space.
void PutId(std::vector<uint8_t>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}

// Writes the size as given, without comparing it with the body, and adds no pad byte. A caller can
// therefore declare a false size, and must put the padding of an odd chunk into the body itself.
std::vector<uint8_t> Chunk(const char* id, uint32_t size, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    PutId(out, id);
    Put(out, size, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Assembles the parts in file order, applying the overrides on the way. With the defaults the fmt
// chunk starts at byte 12, the data chunk at 36 and the samples at 44, and the file is 60 bytes
// long.
std::vector<uint8_t> MakeWave(const WaveParts& w)
{
    std::vector<uint8_t> fmt;
    Put(fmt, w.tag, 2);
    Put(fmt, w.channels, 2);
    Put(fmt, w.rate, 4);
    // Bytes per second, 44100 * 4 = 176400 by default. The product is unsigned, so the extreme
    // rate in the table wraps without undefined behaviour.
    Put(fmt, w.rate * w.blockAlign, 4);
    Put(fmt, w.blockAlign, 2);
    Put(fmt, w.bits, 2);
    fmt.insert(fmt.end(), w.fmtExtra.begin(), w.fmtExtra.end());
    // Only ever shortens the body. A size of 14 drops the bits field, while a huge declared size
    // does not make the test allocate or write that much.
    fmt.resize(std::min<size_t>(fmt.size(), w.fmtSize), 0);
    std::vector<uint8_t> samples;
    // A fixed pattern of differing bytes, 11, 48, 85, 122 and so on, wrapping at 256.
    for (uint32_t i = 0; i < w.dataBytes; ++i)
        samples.push_back(static_cast<uint8_t>(i * 37 + 11));
    const std::vector<uint8_t> fmtChunk = Chunk("fmt ", w.fmtSize, fmt);
    const std::vector<uint8_t> dataChunk =
        Chunk("data", w.dataSize >= 0 ? static_cast<uint32_t>(w.dataSize) : w.dataBytes, samples);
    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    auto add = [&](const std::vector<uint8_t>& part) { body.insert(body.end(), part.begin(), part.end()); };
    add(w.beforeFmt);
    if (w.dataBeforeFmt && w.withData)
        add(dataChunk);
    if (w.withFmt)
        add(fmtChunk);
    add(w.beforeData);
    if (!w.dataBeforeFmt && w.withData)
        add(dataChunk);
    // The true RIFF size counts what follows the 8-byte header, including the "WAVE" id: 4 + 24 +
    // 24 = 52 for the default file.
    std::vector<uint8_t> file = Chunk("RIFF", w.riffSize >= 0 ? static_cast<uint32_t>(w.riffSize)
                                                              : static_cast<uint32_t>(body.size()), body);
    if (file.size() > w.cutTo)
        file.resize(w.cutTo);
    return file;
}

// Starts from a well-formed file and lets the callback change single parts, so a case states just
// its own damage.
template <class Change>
std::vector<uint8_t> Wave(Change change)
{
    WaveParts parts;
    change(parts);
    return MakeWave(parts);
}

// Builds the 24 bytes that follow the fixed fields in an extensible fmt chunk: 2 + 2 + 4 + 2 + 14.
// With the 16 fixed bytes this makes a chunk of 40.
std::vector<uint8_t> Extensible(uint16_t subTag, uint16_t bits)
{
    std::vector<uint8_t> extra;
    // Counts the bytes after this field, so 22 and not 24.
    Put(extra, 22, 2);          // extension size
    Put(extra, bits, 2);        // valid bits
    Put(extra, 3, 4);           // speaker positions
    Put(extra, subTag, 2);      // the sub-format's tag...
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    extra.insert(extra.end(), tail, tail + 14); // ...and the tail all audio sub-formats share
    return extra;
}

TEST_F(SoundFileTable, DamagedAndHostileFilesAreRefusedOrReadAsListed)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // 0: refused; else the frames read.
        uint32_t frames;
    };
    // Declares 3 bytes and carries 4. Chunks start at even offsets, so a reader has to skip the
    // pad byte as well to find the data chunk.
    const std::vector<uint8_t> junk = Chunk("junk", 3, {1, 2, 3, 0});
    // Most sizes follow from the 44-byte header and 4-byte frames. Cutting at 44 + 14 leaves 14
    // bytes of samples, three whole frames and half of a fourth, hence 3. In the wrapping cases
    // the size is 0xFFFFFFF8; adding the 8-byte chunk header gives 0 in 32-bit arithmetic, so a
    // search using it would not advance.
    const Case cases[] = {
        {"a well-formed file", Wave([](WaveParts&) {}), 4},
        {"an empty file", {}, 0},
        {"the RIFF header cut short", Wave([](WaveParts& w) { w.cutTo = 10; }), 0},
        {"nothing after the RIFF header", Wave([](WaveParts& w) { w.cutTo = 12; }), 0},
        {"not a WAVE form", [] { auto b = MakeWave(WaveParts()); std::memcpy(&b[8], "AVI ", 4); return b; }(), 0},
        // Wine's chunk search for the RIFF chunk loops on this for ever.
        {"a first chunk that is not RIFF, with a size that wraps",
         [] { auto b = MakeWave(WaveParts()); std::memcpy(&b[0], "JUNK\xF8\xFF\xFF\xFF", 8); return b; }(), 0},
        {"no fmt chunk", Wave([](WaveParts& w) { w.withFmt = false; }), 0},
        {"no data chunk", Wave([](WaveParts& w) { w.withData = false; }), 0},
        {"the data chunk before the fmt chunk", Wave([](WaveParts& w) { w.dataBeforeFmt = true; }), 0},
        {"a fmt chunk of 14 bytes", Wave([](WaveParts& w) { w.fmtSize = 14; }), 0},
        {"a fmt chunk larger than the file", Wave([](WaveParts& w) { w.fmtSize = 0x7FFFFFF0; w.withData = false; }), 0},
        {"zero channels", Wave([](WaveParts& w) { w.channels = 0; }), 0},
        {"65535 channels", Wave([](WaveParts& w) { w.channels = 65535; }), 0},
        {"a rate of 0", Wave([](WaveParts& w) { w.rate = 0; }), 0},
        {"a rate beyond 32-bit signed", Wave([](WaveParts& w) { w.rate = 0x80000000u; }), 0},
        {"0 bits per sample", Wave([](WaveParts& w) { w.bits = 0; }), 0},
        {"40 bits per sample", Wave([](WaveParts& w) { w.bits = 40; }), 0},
        {"float samples of 16 bits", Wave([](WaveParts& w) { w.tag = 3; }), 0},
        {"an odd block alignment", Wave([](WaveParts& w) { w.blockAlign = 3; }), 4},
        {"a RIFF size beyond the file", Wave([](WaveParts& w) { w.riffSize = 0x7FFFFFFF; }), 4},
        {"a RIFF size short of the data", Wave([](WaveParts& w) { w.riffSize = 4; }), 4},
        {"a data size beyond the file: the frames present", Wave([](WaveParts& w) { w.dataSize = 1000; }), 4},
        {"a data size of 4 GiB: the frames present", Wave([](WaveParts& w) { w.dataSize = 0xFFFFFFFF; }), 4},
        {"a file cut inside a frame", Wave([](WaveParts& w) { w.cutTo = 44 + 14; }), 3},
        {"an empty data chunk", Wave([](WaveParts& w) { w.dataBytes = 0; }), 0},
        {"an odd chunk with its pad byte before the data", Wave([&](WaveParts& w) { w.beforeData = junk; }), 4},
        {"a chunk whose size wraps the offset before the data",
         Wave([](WaveParts& w) { w.beforeData = Chunk("junk", 0xFFFFFFF8u, {}); }), 0},
        {"a chunk running past the end before the fmt chunk",
         Wave([](WaveParts& w) { w.beforeFmt = Chunk("LIST", 0x10000, {}); }), 0},
        {"extensible 24-bit PCM",
         Wave([](WaveParts& w) {
             w.tag = 0xFFFE;
             w.bits = 24;
             // Two channels of 3 bytes make 6 bytes per frame, so the 18 data bytes below hold 3
             // frames.
             w.blockAlign = 6;
             w.fmtSize = 40;
             w.fmtExtra = Extensible(1, 24);
             w.dataBytes = 18;
         }),
         3},
        {"extensible with a cut extension",
         Wave([](WaveParts& w) {
             w.tag = 0xFFFE;
             // Keeps just the first two bytes of the extension: its size field promises 22 more
             // bytes that the chunk does not hold.
             w.fmtSize = 18;
             w.fmtExtra = Extensible(1, 16);
         }),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = m_folder.File("hostile.wav");
        WriteBytes(path, c.bytes);
        const Loaded loaded = LoadFloat(path);
        // A file with a valid header but no frames counts as refused, so 0 frames and a failed
        // load are one and the same verdict.
        EXPECT_EQ(c.frames != 0, loaded.ok);
        if (c.frames != 0) {
            EXPECT_EQ(c.frames, loaded.frames);
        }
    }
}

struct Verdict
{
    // First part of the path; the file is at folder/fuzz_sound_file/name.
    const char* folder;
    const char* name;
    // 0: refused; else the frames and channels read, and the samples' digest.
    uint32_t frames;
    // Not used for refused files, where the test expects the single channel of the sound it set up
    // beforehand.
    uint32_t channels;
    uint64_t digest;
    // Linux's libsndfile reads AIFF too; the Windows reader only WAV.
    bool wavOnly = false;
};

// Must name the files in the two input folders exactly. The metronome rows repeat the digests
// pinned in the test above, so both tables change together. The mono16 pair shares one digest
// because both containers load to the same samples.
const Verdict kVerdicts[] = {
    {"corpus", "factory-default-bar.wav", 2205, 1, 0x2e7fdc32f1570ca0ULL},
    {"corpus", "factory-default-beat.wav", 2646, 1, 0xfc03441c367cd980ULL},
    {"corpus", "factory-soft-bar.wav", 3087, 1, 0xc13390398772b386ULL},
    {"corpus", "factory-soft-beat.wav", 3528, 1, 0x1450eb6f68d824a2ULL},
    {"corpus", "factory-woodblock-bar.wav", 1764, 1, 0x7e95473a2f20e828ULL},
    {"corpus", "factory-woodblock-beat.wav", 1984, 1, 0xa9b0bcdfa587ad86ULL},
    {"corpus", "float.wav", 16, 1, 0xefded75c004af085ULL},
    {"corpus", "mono16.aiff", 32, 1, 0x8d0b34e8a63fcbe5ULL, true},
    {"corpus", "mono16.wav", 32, 1, 0x8d0b34e8a63fcbe5ULL},
    {"corpus", "mono8.wav", 17, 1, 0x765a758c8b677787ULL},
    {"corpus", "stereo24.wav", 16, 2, 0x76f7299b7f6a3da5ULL},
    {"corpus", "stereo8.aiff", 16, 2, 0x9cd4284cc922c1e1ULL, true},
    {"regressions", "crash-da39a3ee5e6b4b0d3255bfef95601890afd80709", 0, 0, 0},
};

// As the fuzz target runs them: a refused file leaves the sound as it was,
// an accepted one saves as a float WAV file that reads back the same.
TEST_F(SoundFileTable, FuzzInputsEndAsListed)
{
    // Comparing whole sets catches both a file without a row and a row without a file.
    std::set<std::string> listed, present;
    for (const Verdict& v : kVerdicts)
        listed.insert(std::string(v.folder) + "/" + v.name);
    for (const char* folder : {"corpus", "regressions"}) {
        // With an error_code a missing folder gives an empty iteration instead of an exception,
        // and its rows then show up as absent in the comparison.
        std::error_code error;
        const fs::path inputs = FuzzFolder() / folder / "fuzz_sound_file";
        for (const fs::directory_entry& entry : fs::directory_iterator(inputs, error))
            present.insert(std::string(folder) + "/" + entry.path().filename().u8string());
    }
    EXPECT_EQ(listed, present) << "a new input needs its verdict here";

    for (const Verdict& v : kVerdicts) {
        SCOPED_TRACE(std::string(v.folder) + "/" + v.name);
        VObjectRef<VSound> sound(VSound::New(), true);
        // Gives the sound a state that is easy to recognise, 3 mono frames at 22050 Hz with one
        // nonzero sample, so that a refused load which cleared or replaced the buffer is noticed.
        sound->Init(eAudioFormatFloat, 32, 3, 1, 22050.0f);
        sound->GetAudioBuffer()->MutableChanDataAsFloat32s(0)[1] = 0.25f;
        const std::string path = (FuzzFolder() / v.folder / "fuzz_sound_file" / v.name).u8string();
        const bool ok = sound->LoadFromFile(path.c_str(), eAudioFormatFloat, 32, 0);
        VAudioBuffer* buffer = sound->GetAudioBuffer();
#ifdef _WIN32
        // The Windows reader must refuse the AIFF inputs, so the same row then follows the path
        // for refused files.
        const uint32_t frames = v.wavOnly ? 0 : v.frames;
#else
        const uint32_t frames = v.frames;
#endif
        const uint32_t channels = frames != 0 ? v.channels : 1;
        // Fatal, because the result decides how many samples are read from the buffer below.
        ASSERT_EQ(frames != 0, ok);
        ASSERT_EQ(channels, buffer->GetChannels());
        if (!ok) {
            EXPECT_EQ(3u, buffer->GetFrames());
            EXPECT_EQ(22050.0f, buffer->GetSampleRate());
            EXPECT_EQ(0.25f, buffer->MutableChanDataAsFloat32s(0)[1]);
            continue;
        }
        EXPECT_EQ(frames, buffer->GetFrames());
        const float* samples = buffer->MutableChanDataAsFloat32s(0);
        // A copy taken before the save, so the last comparison does not depend on what the buffer
        // holds afterwards.
        const std::vector<float> read(samples, samples + static_cast<size_t>(frames) * channels);
        EXPECT_EQ(v.digest, Digest(read)) << std::hex << Digest(read);
        const std::string copy = m_folder.File("copy.wav");
        // Saved in the same sample type as the buffer, so nothing is rounded and the samples can
        // be compared for equality.
        ASSERT_TRUE(sound->SaveToFile(copy.c_str(), eAudioFormatFloat, 32));
        const Loaded again = LoadFloat(copy);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(buffer->GetSampleRate(), again.rate);
        EXPECT_EQ(read, again.samples);
    }
}

} // namespace

} // namespace SoundFileTableTests_
