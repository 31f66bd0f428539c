/*
 * Checks loading, saving and in-memory layout of sounds against libsndfile used directly. Input
 * files are written with libsndfile and loaded through VSound, and saved files are inspected with
 * libsndfile again, so a mistake made alike in the reader and the writer cannot cancel itself out.
 * The fixture sets the static reader class around its tests and gives each a folder of its own.
 * The two tests at the end need no fixture: one works on a bare buffer, the other clears the
 * reader class to see what a sound does without it. Objects from New() are released by hand.
 */
#include "LogTestSupport.h"

#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace VAudio;
using logtest::TempFolder;

namespace {

class SoundFiles : public ::testing::Test
{
protected:
    // Has to come before a test loads or saves, because VSound takes its reader from this static
    // setting.
    void SetUp() override { VSound::SetSoundIOClass(VSoundIODefault::TheClass()); }
    void TearDown() override { VSound::SetSoundIOClass(nullptr); }

    // A file of a sine per channel (channel c at 100·(c+1) Hz), written
    // directly through libsndfile.
    static void WriteTestFile(const std::string& path, int channels, int frames, int format, int rate = 44100)
    {
        // For writing, libsndfile takes channels, rate and format from this structure; zeroing it
        // first leaves no field undefined.
        SF_INFO info{};
        info.channels = channels;
        info.samplerate = rate;
        info.format = format;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        // There is no handle after a failed open, so the error is asked for with a null one. A
        // fatal check needs a function returning void, and it leaves this helper only, not the
        // test that called it.
        ASSERT_NE(nullptr, f) << sf_strerror(nullptr);
        std::vector<float> samples(static_cast<size_t>(channels * frames));
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                samples[static_cast<size_t>(i * channels + c)] =
                    0.5f * static_cast<float>(std::sin(2.0 * M_PI * 100.0 * (c + 1) * i / rate));
        // The writef form counts frames, not single samples. With 0 frames it writes nothing and
        // the file has an empty data chunk, which one test relies on.
        ASSERT_EQ(frames, sf_writef_float(f, samples.data(), frames));
        sf_close(f);
    }

    static SF_INFO InfoOf(const std::string& path)
    {
        // Zeroed because libsndfile wants format to be 0 when it opens a file for reading. If the
        // open fails, the caller sees 0 frames and so fails its comparison.
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        if (f != nullptr)
            sf_close(f);
        return info;
    }

    // Counts hidden entries too, so a temporary file left behind by a save is noticed. A folder
    // that cannot be opened counts as 0.
    static int EntriesIn(const std::string& folder)
    {
        int n = 0;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(dir))
                n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
            ::closedir(dir);
        }
        return n;
    }

    TempFolder folder;
};

// Follows one sample, frame 10 of channel 1, from interleaved to planar layout and back.
TEST_F(SoundFiles, StereoFloatLoadAndPlanarLayout)
{
    const std::string path = folder.File("Click.wav");
    WriteTestFile(path, 2, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    VSound* sound = VSound::New();
    ASSERT_TRUE(sound->LoadFromFile(path.c_str(), eAudioFormatFloat, 32, 0));
    VAudioBuffer* buffer = sound->GetAudioBuffer();
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(buffer->IsInterleaved());
    EXPECT_EQ(2u, buffer->GetChannels());
    EXPECT_EQ(1000u, buffer->GetFrames());
    // 1000 frames * 2 channels * 4 bytes.
    EXPECT_EQ(8000u, buffer->GetDataLength());
    EXPECT_EQ(44100.0f, sound->GetSampleRate());
    EXPECT_EQ(8u, sound->GetFrameSizeInBytes());
    // Interleaved: frame 10 of channel 1 sits at element 21.
    const float f10c1 = buffer->MutableChanDataAsFloat32s(0)[21];
    EXPECT_NEAR(0.5 * std::sin(2.0 * M_PI * 200.0 * 10 / 44100.0), f10c1, 1e-4);

    buffer->SetInterleaved(false);
    // The channel pointers are fetched again after the layout change; the earlier address of the
    // sample no longer applies.
    float* c0 = buffer->MutableChanDataAsFloat32s(0);
    float* c1 = buffer->MutableChanDataAsFloat32s(1);
    // Without a margin, channel 1 starts right after the 1000 samples of channel 0.
    EXPECT_EQ(1000, c1 - c0);
    EXPECT_EQ(f10c1, c1[10]);
    EXPECT_NEAR(0.5 * std::sin(2.0 * M_PI * 100.0 * 10 / 44100.0), c0[10], 1e-4);
    // Round trip back to interleaved.
    buffer->SetInterleaved(true);
    EXPECT_EQ(f10c1, buffer->MutableChanDataAsFloat32s(0)[21]);

    // The accessors differ for a channel index past the last one: the float accessor gives null,
    // the 16-bit one the address of channel 0.
    EXPECT_EQ(nullptr, buffer->MutableChanDataAsFloat32s(2));
    EXPECT_EQ(reinterpret_cast<int16_t*>(buffer->MutableChanDataAsFloat32s(0)), buffer->MutableChanDataAsInt16s(2));
    sound->Release();
}

TEST_F(SoundFiles, IntegerLoadsAndUnreadableCombinations)
{
    const std::string path = folder.File("x.aiff");
    WriteTestFile(path, 1, 500, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    VSound* sound = VSound::New();
    ASSERT_TRUE(sound->LoadFromFile(path.c_str(), eAudioFormatInteger, 16, 0));
    const int16_t* samples = sound->GetAudioBuffer()->MutableChanDataAsInt16s(0);
    int peak = 0;
    for (int i = 0; i < 500; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    // Half scale in 16 bits is 0.5 * 32768 = 16384. One period of 100 Hz is 441 frames, so the 500
    // frames are sure to include a peak.
    EXPECT_NEAR(16384, peak, 200);
    ASSERT_TRUE(sound->LoadFromFile(path.c_str(), eAudioFormatInteger, 32, 0));

    // 24-bit integers: the file opens but nothing is read.
    EXPECT_FALSE(sound->LoadFromFile(path.c_str(), eAudioFormatInteger, 24, 0));
    // The 500 frames are those of the 32-bit load before it, which the refused load left in place.
    EXPECT_EQ(500u, sound->GetAudioBuffer()->GetFrames());
    EXPECT_FALSE(sound->LoadFromFile(folder.File("missing.wav").c_str(), eAudioFormatFloat, 32, 0));
    EXPECT_FALSE(sound->LoadFromFile(nullptr, eAudioFormatFloat, 32, 0));
    const std::string junk = folder.File("junk.wav");
    // Starts with the right four letters, so the refusal must come from the content after them.
    logtest::WriteWholeFile(junk, "RIFF not really a wave file");
    EXPECT_FALSE(sound->LoadFromFile(junk.c_str(), eAudioFormatFloat, 32, 0));
    sound->Release();
}

// A file that opens but yields no samples (an empty data chunk, or a format
// the load cannot give) leaves the sound's buffer, samples and description
// as they were.
TEST_F(SoundFiles, RefusedFileKeepsTheSound)
{
    const std::string path = folder.File("kept.wav");
    WriteTestFile(path, 2, 300, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::string empty = folder.File("empty.wav");
    // Zero frames: a valid header with no samples after it.
    WriteTestFile(empty, 1, 0, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    VSound* sound = VSound::New();
    ASSERT_TRUE(sound->LoadFromFile(path.c_str(), eAudioFormatFloat, 32, 0));
    VAudioBuffer* buffer = sound->GetAudioBuffer();
    // A copy of the bytes is needed, because the later check looks at this same buffer and would
    // otherwise compare it with itself.
    const std::vector<uint8_t> before(buffer->GetBytes(), buffer->GetBytes() + buffer->GetDataLength());

    EXPECT_FALSE(sound->LoadFromFile(path.c_str(), eAudioFormatInteger, 24, 0));
    EXPECT_FALSE(sound->LoadFromFile(empty.c_str(), eAudioFormatFloat, 32, 0));
    // Fatal because the checks below go through the old pointer, which is only known to be valid
    // while the sound still holds that buffer.
    ASSERT_EQ(buffer, sound->GetAudioBuffer());
    EXPECT_EQ(eAudioFormatFloat, buffer->GetFormat());
    EXPECT_EQ(2u, buffer->GetChannels());
    EXPECT_EQ(300u, buffer->GetFrames());
    EXPECT_EQ(before, std::vector<uint8_t>(buffer->GetBytes(), buffer->GetBytes() + buffer->GetDataLength()));
    sound->Release();
}

TEST_F(SoundFiles, SubtypeMapsToBitDepthAndFormat)
{
    // Format 1 stands for integer samples and 2 for float. A µ-law file opens and has its length,
    // but reports 0 for both depth and format.
    const struct {
        int subtype;
        uint32_t depth;
        int32_t format;
    } cases[] = {
        {SF_FORMAT_PCM_U8, 8, 1},  {SF_FORMAT_PCM_16, 16, 1}, {SF_FORMAT_PCM_24, 24, 1},
        {SF_FORMAT_PCM_32, 32, 1}, {SF_FORMAT_FLOAT, 32, 2},  {SF_FORMAT_DOUBLE, 64, 2},
        {SF_FORMAT_ULAW, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File("t.wav");
        WriteTestFile(path, 1, 10, SF_FORMAT_WAV | c.subtype);
        VSoundIODefault* io = VSoundIODefault::New();
        ASSERT_TRUE(io->Open(path.c_str()));
        EXPECT_TRUE(io->Open(path.c_str())); // already open
        EXPECT_EQ(c.depth, io->GetBitDepth()) << c.subtype;
        EXPECT_EQ(c.format, io->GetFormat()) << c.subtype;
        EXPECT_EQ(10u, io->GetLengthInSampleFrames());
        EXPECT_TRUE(io->Close());
        // A second Close reports false, and the first has already reset the channel count to 0.
        EXPECT_FALSE(io->Close());
        EXPECT_EQ(0u, io->GetChannelCount());
        io->Release();
    }
}

TEST_F(SoundFiles, SaveChoosesContainerAndSampleType)
{
    VSound* sound = VSound::New();
    // 4410 frames at 44100 Hz last 0.1 s, the duration checked on each file read back.
    sound->Init(eAudioFormatFloat, 32, 4410, 2, 44100.0f);
    float* samples = sound->GetAudioBuffer()->MutableChanDataAsFloat32s(0);
    for (int i = 0; i < 4410 * 2; ++i)
        samples[i] = 0.25f;
    // The container follows the extension, whose case does not matter, and the sample type follows
    // format and depth. Format -1 with 32 bits gives integer samples.
    const struct {
        const char* name;
        int32_t format;
        uint32_t depth;
        int expected;
    } cases[] = {
        {"a.wav", 1, 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"b.aif", 1, 24, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"c.AIFF", 2, 32, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},  {"d.wav", 2, 64, SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        {"e.wav", -1, 32, SF_FORMAT_WAV | SF_FORMAT_PCM_32},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File(c.name);
        ASSERT_TRUE(sound->SaveToFile(path.c_str(), c.format, c.depth)) << c.name;
        // Read by libsndfile directly, so the container and sample type are checked without going
        // through the code that chose them.
        const SF_INFO info = InfoOf(path);
        EXPECT_EQ(c.expected, info.format) << c.name;
        EXPECT_EQ(4410, info.frames) << c.name;
        EXPECT_EQ(2, info.channels);
        // Converted by the library: the level survives.
        VSound* back = VSound::New();
        ASSERT_TRUE(back->LoadFromFile(path.c_str(), eAudioFormatFloat, 32, 0));
        // Element 100 is frame 50 of channel 0. The tolerance leaves room for 16-bit rounding,
        // whose step is about 0.00003.
        EXPECT_NEAR(0.25f, back->GetAudioBuffer()->MutableChanDataAsFloat32s(0)[100], 1e-3) << c.name;
        EXPECT_NEAR(0.1, back->GetDuration(), 1e-7); // single precision
        back->Release();
    }
    // Other extensions and formats: false without touching the disk.
    const int before = EntriesIn(folder.Path());
    EXPECT_FALSE(sound->SaveToFile(folder.File("x.flac").c_str(), 1, 16));
    EXPECT_FALSE(sound->SaveToFile(folder.File("x.wav").c_str(), 3, 16));
    EXPECT_FALSE(sound->SaveToFile(static_cast<const char*>(nullptr), 1, 16));
    EXPECT_EQ(before, EntriesIn(folder.Path()));
    VSoundIODefault* io = VSoundIODefault::New();
    EXPECT_TRUE(io->SupportsFilesWithExtension("Click.WAV"));
    EXPECT_TRUE(io->SupportsFilesWithExtension("x.Aiff"));
    EXPECT_FALSE(io->SupportsFilesWithExtension("x.mp3"));
    // The dot belongs to the folder's name; the last path component has no extension.
    EXPECT_FALSE(io->SupportsFilesWithExtension("folder.wav/file"));
    io->Release();
    sound->Release();
}

TEST_F(SoundFiles, IncompleteSaveReportsFailureAndKeepsTheOldFile)
{
    const std::string path = folder.File("keep.wav");
    WriteTestFile(path, 1, 100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // A 24-bit integer buffer has no writer: no frame can be written.
    VSound* sound = VSound::New();
    // The buffer is valid but cannot be written, so the save fails for its content and not for its
    // path or requested format.
    sound->Init(eAudioFormatInteger, 24, 50, 1, 44100.0f);
    EXPECT_FALSE(sound->SaveToFile(path.c_str(), 1, 16));
    // Still the 100 frames written at the start, not the 50 of the failed save.
    EXPECT_EQ(100, InfoOf(path).frames);
    EXPECT_EQ(1, EntriesIn(folder.Path()));
    // Nor is a file left where there was none.
    EXPECT_FALSE(sound->SaveToFile(folder.File("new.wav").c_str(), 1, 16));
    EXPECT_EQ(1, EntriesIn(folder.Path()));
    // A folder that does not exist.
    sound->Init(eAudioFormatFloat, 32, 50, 1, 44100.0f);
    EXPECT_FALSE(sound->SaveToFile(folder.File("no/such.wav").c_str(), 2, 32));
    sound->Release();
}

TEST(AudioBuffer, LayoutMarginsAndSizes)
{
    VAudioBuffer* buffer = VAudioBuffer::New();
    // The order here is format, channels, frames, rate, depth, interleaved, margin, unlike
    // VSound::Init, which takes the depth second. The margin of 4 frames lies on both sides of
    // each channel, giving 4 + 100 + 4 = 108 floats per channel.
    ASSERT_TRUE(buffer->Init(eAudioFormatFloat, 2, 100, 48000.0f, 32, false, 4));
    const float* start = reinterpret_cast<const float*>(buffer->GetBytes());
    EXPECT_EQ(4, buffer->MutableChanDataAsFloat32s(0) - start);
    // Channel 1 begins after the 108 floats of channel 0 and its own leading margin: 108 + 4 =
    // 112.
    EXPECT_EQ(100 + 12, buffer->MutableChanDataAsFloat32s(1) - start);
    EXPECT_EQ(2u * 108u * 4u, buffer->GetDataLength());

    // A smaller Init keeps the larger block and zeroes all of it.
    buffer->MutableChanDataAsFloat32s(1)[99] = 1.0f;
    ASSERT_TRUE(buffer->Init(eAudioFormatFloat, 1, 10, 48000.0f, 32, true, 0));
    EXPECT_EQ(2u * 108u * 4u, buffer->GetDataLength());
    for (uint64_t i = 0; i < buffer->GetDataLength(); ++i)
        ASSERT_EQ(0, buffer->GetBytes()[i]);

    // Other formats hold no samples.
    ASSERT_TRUE(buffer->AllocMemory(3, 7));
    // Three channels of 7 frames at 4 bytes make 84. Unlike the smaller Init above, this call does
    // not keep the 864-byte length.
    EXPECT_EQ(3u * 7u * 4u, buffer->GetDataLength());
    VAudioBuffer* copy = static_cast<VAudioBuffer*>(buffer->Copy());
    EXPECT_EQ(7u, copy->GetFrames());
    EXPECT_EQ(0u, copy->GetMargin());
    copy->Release();
    buffer->Release();

    VAudioBuffer* empty = VAudioBuffer::New();
    // A buffer that was never initialised has no memory, and the accessor answers with null.
    EXPECT_EQ(nullptr, empty->MutableChanDataAsInt8s(0));
    empty->Release();
}

TEST(Sound, WithoutReaderOrBuffer)
{
    // Cleared here explicitly, so the test does not depend on which tests ran before it.
    VSound::SetSoundIOClass(nullptr);
    VSound* sound = VSound::New();
    EXPECT_EQ(nullptr, sound->GetSoundIO());
    EXPECT_FALSE(sound->LoadFromFile("/tmp/whatever.wav", eAudioFormatFloat, 32, 0));
    // Without a buffer the getters answer with zero instead of failing.
    EXPECT_EQ(0.0f, sound->GetSampleRate());
    EXPECT_EQ(0.0, sound->GetDuration());
    EXPECT_EQ(0u, sound->GetLengthInBytes());
    sound->SetSampleRate(22050.0f); // nothing to set
    // One channel of 22050 frames, which lasts 0.5 s at the 44100 Hz set below.
    VAudioBuffer* buffer = new VAudioBuffer(1, 22050);
    sound->SetAudioBuffer(buffer);
    // Gives up the test's own reference; the sound holds one of its own and goes on using the
    // buffer.
    buffer->Release();
    sound->SetSampleRate(44100.0f);
    EXPECT_DOUBLE_EQ(0.5, sound->GetDuration());
    sound->Release();
}

} // namespace
