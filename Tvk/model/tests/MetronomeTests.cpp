// The metronome's click scheduling and its voice: when clicks start, which
// sample they play, how the voice renders and mixes it, and where the two
// factory clicks come from.

#include "NeutralVoiceDelegate.h"
#include "EngineTestSupport.h"

#include "model/IVoiceDelegate.h"
#include "model/IVoiceStarter.h"
#include "model/Metronome.h"
#include "model/MetronomeVoice.h"

#include "VAudio/VSound.h"
#include "VAudio/VSoundIODefault.h"

#include "VFoundation/VLog.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace MetronomeTests_ {

namespace {

// Takes the place of the real voice starter: notes are dropped, while each metronome request is
// kept in call order with its sample choice and frame offset.
class ClickRecorder : public IVoiceStarter
{
public:
    void NoteOn(unsigned, unsigned, int, int, bool, int, unsigned, double, double, double, double) override {}
    void StartMetronomeVoice(bool hard, double offset) override { clicks.push_back({hard, offset}); }
    struct Click
    {
        bool hard;
        double offset;
    };
    std::vector<Click> clicks;
};

TEST(Metronome, StartsSwitchedOffOnTheMasterBus)
{
    Metronome metronome;
    EXPECT_TRUE(metronome.IsMuted());
    EXPECT_EQ(AudioOutputs::e_master, metronome.GetOutputLocation());
    EXPECT_EQ(-1, metronome.GetClickState());
    EXPECT_EQ(-1, metronome.GetClickCountdown());
    // 0.7937 is the cube root of one half, the stored gain that 2 x gain x gain x gain turns into
    // an amplitude of 1.
    EXPECT_NEAR(0.7937f, metronome.GetGain(), 1e-5f);
    EXPECT_STREQ("Metronome", Metronome::TheClass()->Name());
    // The static factory yields nothing, so these tests construct the metronome directly.
    EXPECT_EQ(nullptr, Metronome::New());
}

TEST(Metronome, BarStartsPlayTheBeatSampleOtherQuartersTheBarSample)
{
    Metronome metronome;
    ClickRecorder voices;
    metronome.SetVoiceManager(&voices);
    // Position 16 would click if the metronome were audible, so the empty list is due to the mute
    // alone.
    metronome.ProgressClick(16, 10, 1.0, 16);
    EXPECT_TRUE(voices.clicks.empty()) << "muted";

    metronome.SetMuteStatus(false);
    // With 16 sixteenths to the bar, multiples of 16 ask for the soft sample and enter state 2,
    // other multiples of 4 ask for the hard one and enter state 1, and the rest, such as 17 or 6,
    // start nothing.
    const struct
    {
        unsigned sixteenth;
        bool clicks;
        bool hard;
        int state;
    } cases[] = {{16, true, false, 2}, {17, false, false, -1}, {18, false, false, -1}, {20, true, true, 1},
                 {24, true, true, 1},  {28, true, true, 1},    {32, true, false, 2},   {6, false, false, -1}};
    for (const auto& c : cases) {
        voices.clicks.clear();
        metronome.ProgressClick(c.sixteenth, 37, 1.0, 16);
        ASSERT_EQ(c.clicks ? 1u : 0u, voices.clicks.size()) << c.sixteenth;
        EXPECT_EQ(c.state, metronome.GetClickState()) << c.sixteenth;
        if (c.clicks) {
            EXPECT_EQ(c.hard, voices.clicks[0].hard) << c.sixteenth;
            EXPECT_EQ(37.0, voices.clicks[0].offset);
            EXPECT_EQ(37, metronome.GetClickCountdown());
            // The running click has to expire before the next row, or it would hold that row's
            // click off. A block of 1000 frames takes the countdown from 37 far below both hold
            // limits.
            metronome.Process(1000);
        }
        EXPECT_EQ(-1, metronome.GetClickState());
    }
}

TEST(Metronome, ARunningClickHoldsOffNewOnesUntilItsTimeIsOut)
{
    // State 1 (bar sample) holds until the countdown reaches -100, state 2
    // until -50.
    const struct
    {
        unsigned sixteenth;
        int hold;
    } cases[] = {{4, 100}, {16, 50}};
    // Each row needs a fresh metronome and recorder, because the click counts below start from
    // zero.
    for (const auto& c : cases) {
        Metronome metronome;
        ClickRecorder voices;
        metronome.SetVoiceManager(&voices);
        metronome.SetMuteStatus(false);
        metronome.ProgressClick(c.sixteenth, 20, 1.0, 16);
        // Stops one frame short of the release. For position 4 this processes 20 + 100 - 1 = 119
        // frames and leaves the countdown at -99; for position 16 it is 69 frames and -49.
        metronome.Process(20 + c.hold - 1);
        EXPECT_EQ(20 - (20 + c.hold - 1), metronome.GetClickCountdown());
        // Four sixteenths later is again a quarter, so a click is due and only the hold can
        // suppress it. The suppressed request is not queued: the test has to ask again after the
        // release.
        metronome.ProgressClick(c.sixteenth + 4, 0, 1.0, 16);
        EXPECT_EQ(1u, voices.clicks.size()) << "still held";
        // This last frame reaches the limit, and both the state and the countdown go back to -1.
        metronome.Process(1);
        EXPECT_EQ(-1, metronome.GetClickState());
        EXPECT_EQ(-1, metronome.GetClickCountdown());
        metronome.ProgressClick(c.sixteenth + 4, 0, 1.0, 16);
        EXPECT_EQ(2u, voices.clicks.size());
    }

    // Without a voice manager the state still runs.
    Metronome alone;
    alone.SetMuteStatus(false);
    alone.ProgressClick(8, 0, 1.0, 16);
    EXPECT_EQ(1, alone.GetClickState());
    // From a countdown of 0, 256 frames pass the limit of -100, so the check covers the release of
    // the click as well as the counting.
    EXPECT_NO_ALLOCATION(alone.Process(256));
}

class MetronomeDocument : public modeltest::ModelDocumentTest
{
protected:
    void SetUp() override
    {
        ModelDocumentTest::SetUp();
        // The class object is requested before any test writes or reads a document.
        Metronome::TheClass();
    }
};

TEST_F(MetronomeDocument, SavesVersionMixAndOutputAndReadsThemBack)
{
    Metronome metronome;
    // The gain, mute and output values all differ from those of a new metronome, so a key that was
    // not read back would show up in the second object.
    metronome.SetGain(0.25f);
    metronome.SetPan(0.75f);
    metronome.SetMuteStatus(false);
    metronome.SetOutputLocation(AudioOutputs::e_subOutput3);
    const std::string saved = Save(metronome);
    EXPECT_NE(std::string::npos, saved.find("<Metronome")) << saved;
    EXPECT_NE(std::string::npos, saved.find("Ver=\"2\"")) << saved;
    EXPECT_NE(std::string::npos, saved.find("Gain=")) << saved;
    EXPECT_NE(std::string::npos, saved.find("OutputLocation=")) << saved;

    Metronome read;
    ASSERT_TRUE(Load(saved, read));
    EXPECT_FLOAT_EQ(0.25f, read.GetGain());
    EXPECT_FLOAT_EQ(0.75f, read.GetPan());
    EXPECT_FALSE(read.IsMuted());
    EXPECT_EQ(AudioOutputs::e_subOutput3, read.GetOutputLocation());
}

// ---------------------------------------------------------------------------
// The voice

class VoiceHost : public NeutralVoiceDelegate
{
public:
    // The buffers start silent, so any sound found in them was put there by the voice. Their 1024
    // frames leave ample room for the 256-frame blocks used below.
    VoiceHost()
    {
        for (auto& buffer : buffers)
            buffer.assign(1024, 0.0f);
    }
    // The host owns the metronome, which lets a test set the gain and output that the voice will
    // use.
    Metronome* GetMetronome() override { return &metronome; }
    // Indexes past the 27 buffers answer null instead of reading beyond the array.
    float* GetTemporaryAudioBuffer(unsigned index) override { return index < 27 ? buffers[index].data() : nullptr; }
    // With this value the resampling test gets an increment equal to the plain ratio of the two
    // rates, so 0.5 leaves the pitch unchanged.
    float GetMasterPitch() override { return 0.5f; }
    bool IsEngineTheCurrentEngine(unsigned) override { return false; }
    bool IsPatternTheCurrentPattern(unsigned, unsigned) override { return false; }
    bool IsEngineGateEnabled(int) override { return false; }

    Metronome metronome;
    std::vector<float> buffers[27];
};

// A planar float click: channel c frame i holds (c + 1) x (i + 1) / 1000.
VObjectRef<VAudio::VAudioBuffer> MakeClick(unsigned channels, unsigned frames, float rate)
{
    VObjectRef<VAudio::VAudioBuffer> buffer(new VAudio::VAudioBuffer(0, 0), true);
    EXPECT_TRUE(buffer->Init(VAudio::eAudioFormatFloat, channels, frames, rate, 32, false, 0));
    // The ramp makes every rendered sample traceable: before gain, 0.045 on channel 0 can only be
    // frame 44, and channel 1 carries twice that, so swapped or doubled channels are noticed.
    for (unsigned c = 0; c < channels; ++c) {
        float* data = buffer->MutableChanDataAsFloat32s(c);
        for (unsigned i = 0; i < frames; ++i)
            data[i] = (c + 1) * (i + 1) / 1000.0f;
    }
    return buffer;
}

class MetronomeVoiceTest : public enginetest::EngineDocumentTest
{
protected:
    void SetUp() override
    {
        EngineDocumentTest::SetUp();
        // A voice has its factory clicks as soon as it is constructed, so the sound reader and the
        // support folder must both be set before a test creates one.
        VAudio::VSound::SetSoundIOClass(VAudio::VSoundIODefault::TheClass());
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    }
    void TearDown() override
    {
        // The reader class is static state shared by the whole process, so it is cleared before
        // the next test.
        VAudio::VSound::SetSoundIOClass(nullptr);
        EngineDocumentTest::TearDown();
    }

    // A voice with our own clicks, owned by a stand-in manager.
    void Prepare(MetronomeVoice& voice, VAudio::VAudioBuffer* hard, VAudio::VAudioBuffer* soft)
    {
        // Replaces the factory clicks with the test's own, whose sample values are known exactly.
        voice.SetSamples(hard, soft);
        // A voice renders only once it has an owner and a delegate; the last test of this fixture
        // sets neither and the voice stays scheduled.
        voice.SetVoiceManager(reinterpret_cast<VoiceManager*>(&m_host));
        voice.SetVoiceDelegate(&m_host);
        // This equals the rate given to MakeClick, so one output frame consumes one click frame
        // unless a test sets another rate.
        voice.SetSampleRate(48000.0f);
    }

    VoiceHost m_host;
};

TEST_F(MetronomeVoiceTest, LoadsTheFactoryClicksAsPlanarFloat)
{
    MetronomeVoice voice;
    for (VAudio::VAudioBuffer* sample : {voice.GetHardSample(), voice.GetSoftSample()}) {
        ASSERT_NE(nullptr, sample);
        EXPECT_EQ(VAudio::eAudioFormatFloat, sample->GetFormat());
        EXPECT_EQ(32u, sample->GetBitDepth());
        EXPECT_FALSE(sample->IsInterleaved());
        EXPECT_GT(sample->GetFrames(), 16u);
    }
    EXPECT_NE(voice.GetHardSample(), voice.GetSoftSample());
    // The hard click is the current one even before Initialize has chosen between the two.
    EXPECT_EQ(voice.GetHardSample(), voice.GetCurrentSample());
}

TEST_F(MetronomeVoiceTest, AMissingFolderFallsBackToDefaultAndLogs)
{
    // The default log is global, so it is torn down here and again at the end to keep this test's
    // logging apart from the others.
    VLog::SetSafeStartup();
    VLog::DestroyDefaultLog();
    VFoundation::ms_bVerbose = true;
    MetronomeVoice voice;
    // Flushing before the capture keeps earlier output out of it; flushing again before it is read
    // makes sure the message is complete.
    std::fflush(stderr);
    ::testing::internal::CaptureStderr();
    voice.LoadSamples(VString("No Such Click"));
    std::fflush(stderr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("MetronomeVoice, Error, no metronome available on user path ")) << log;
    EXPECT_NE(std::string::npos, log.find("No Such Click")) << log;
    // The log line alone is not enough: both clicks must still be there, taken from the default
    // folder.
    EXPECT_NE(nullptr, voice.GetHardSample());
    EXPECT_NE(nullptr, voice.GetSoftSample());

    // No metronome folder at all: logged, and the voice never sounds.
    m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, m_sandbox.Root());
    std::fflush(stderr);
    ::testing::internal::CaptureStderr();
    // The sandbox root holds no metronome folder, so even the default name fails, and the message
    // speaks of "path" instead of "user path".
    voice.LoadSamples(VString("Default"));
    std::fflush(stderr);
    const std::string none = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, none.find("MetronomeVoice, Error, no metronome available on path ")) << none;
    // Constructed after the folder was moved away, so this voice starts without samples.
    MetronomeVoice silent;
    EXPECT_EQ(nullptr, silent.GetHardSample());
    silent.SetVoiceManager(reinterpret_cast<VoiceManager*>(&m_host));
    silent.SetVoiceDelegate(&m_host);
    // An offset of 0 would start the click in this very block, so a silent buffer shows that the
    // missing sample stops the voice.
    silent.Initialize(0.0, true);
    silent.Process(0, 256, nullptr);
    for (float v : m_host.buffers[21])
        EXPECT_EQ(0.0f, v);
    VLog::SetSafeStartup();
    VLog::DestroyDefaultLog();
}

TEST_F(MetronomeVoiceTest, AClickBeyondTheBlockStartsInALaterOne)
{
    auto hard = MakeClick(2, 600, 48000.0f);
    auto soft = MakeClick(1, 600, 48000.0f);
    MetronomeVoice voice;
    Prepare(voice, hard.Get(), soft.Get());
    m_host.metronome.SetGain(0.5f);
    // The click is due 300 frames from now. The first block of 256 only uses up the wait and
    // leaves 300 - 256 = 44; the second starts the click at its frame 44.
    voice.Initialize(300.0, true);
    EXPECT_EQ(MetronomeVoice::e_scheduled, voice.GetState());
    voice.Process(0, 256, nullptr);
    EXPECT_EQ(MetronomeVoice::e_scheduled, voice.GetState());
    EXPECT_DOUBLE_EQ(44.0, voice.GetStartOffset());
    for (float v : m_host.buffers[21])
        EXPECT_EQ(0.0f, v);

    EXPECT_NO_ALLOCATION(voice.Process(0, 256, nullptr));
    EXPECT_EQ(MetronomeVoice::e_playing, voice.GetState());
    // The hard click carries an extra factor of 1.2 and the metronome gain is applied linearly,
    // not through the cubic law: 0.5 x 1.2 = 0.6, so frame 44 holds 0.6 x 1 / 1000 = 0.0006.
    const float gain = 0.5f * 1.2f;
    for (int f = 0; f < 256; ++f) {
        const float left = f < 44 ? 0.0f : gain * (f - 44 + 1) / 1000.0f;
        EXPECT_NEAR(left, m_host.buffers[21][f], 1e-6f) << f;
        // The metronome is on the master bus here, which the voice feeds through work buffers 21
        // and 22 for left and right; no output array is needed. The right side is double because
        // MakeClick scales its second channel by 2.
        EXPECT_NEAR(2.0f * left, m_host.buffers[22][f], 1e-6f) << f;
    }
}

TEST_F(MetronomeVoiceTest, MixesIntoTheMasterOrTheSubOutputAndEnds)
{
    auto hard = MakeClick(2, 100, 48000.0f);
    auto soft = MakeClick(1, 100, 48000.0f);
    // Eighteen channels are the master pair plus eight stereo sub outputs.
    std::vector<float> channels[18];
    float* outputs[18];
    for (int c = 0; c < 18; ++c) {
        channels[c].assign(256, 0.0f);
        outputs[c] = channels[c].data();
    }
    MetronomeVoice voice;
    Prepare(voice, hard.Get(), soft.Get());
    m_host.metronome.SetGain(1.0f);
    m_host.metronome.SetOutputLocation(AudioOutputs::e_subOutput2); // channels 4 and 5
    // Whatever the work buffers held before must not leak out after the end.
    m_host.buffers[0].assign(1024, 9.0f);
    m_host.buffers[1].assign(1024, 9.0f);
    // The soft click is used this time, with a factor of 0.75 instead of 1.2, starting at frame
    // 10.
    voice.Initialize(10.0, false);
    voice.Process(0, 256, outputs);
    // A mono click feeds both channels; it ends when the read position
    // runs out of room for the interpolation (frames 0..95 here).
    for (int f = 0; f < 256; ++f) {
        // k is the frame within the click. Block frame 10 plays k = 0, and block frame 105 plays
        // the last one, k = 95, at 0.75 x 96 / 1000 = 0.072. After that the 9.0 values in the work
        // buffers would show if the tail were not cleared.
        const int k = f - 10;
        const float expected = (k >= 0 && k < 96) ? 0.75f * (k + 1) / 1000.0f : 0.0f;
        EXPECT_NEAR(expected, channels[4][f], 1e-6f) << f;
        EXPECT_NEAR(expected, channels[5][f], 1e-6f) << f;
        // A click sent to a sub output must not reach the master as well, neither the output
        // channel nor the work buffer.
        EXPECT_EQ(0.0f, channels[0][f]);
        EXPECT_EQ(0.0f, m_host.buffers[21][f]);
    }
    EXPECT_EQ(MetronomeVoice::e_idle, voice.GetState());
}

TEST_F(MetronomeVoiceTest, ASampleOfAnotherRateIsResampled)
{
    // The block reads about 256 x 1.088 = 279 click frames, so 2000 frames keep the end of the
    // click out of this test.
    auto hard = MakeClick(2, 2000, 48000.0f);
    MetronomeVoice voice;
    Prepare(voice, hard.Get(), hard.Get());
    // Overrides the 48000 set by Prepare, so the click is now faster than the output and each
    // output frame advances by more than one click frame.
    voice.SetSampleRate(44100.0f);
    voice.Initialize(0.0, true);
    voice.Process(0, 256, nullptr);
    EXPECT_DOUBLE_EQ(48000.0 / 44100.0, voice.GetIncrement());
    EXPECT_NEAR(256 * 48000.0 / 44100.0, voice.GetReadPosition(), 1e-9);
    // The click is a straight ramp, which the interpolation follows exactly
    // once the previous value is a real one.
    const float gain = m_host.metronome.GetGain() * 1.2f;
    // The first two frames are skipped because the interpolation also looks at the value before
    // the read position, and at the start of the click there is none.
    for (int f = 2; f < 256; ++f) {
        // Frame 2 reads position 2.177, where the ramp is worth 3.177 / 1000 before gain.
        const double p = f * 48000.0 / 44100.0;
        EXPECT_NEAR(gain * (p + 1.0) / 1000.0, m_host.buffers[21][f], 1e-4) << f;
    }
}

TEST_F(MetronomeVoiceTest, NothingHappensWithoutAnOwnerOrDelegate)
{
    auto hard = MakeClick(2, 600, 48000.0f);
    MetronomeVoice voice;
    voice.SetSamples(hard.Get(), hard.Get());
    // Offset 0 lies inside the block, so the voice would leave the scheduled state at once if it
    // had an owner and a delegate.
    voice.Initialize(0.0, true);
    voice.Process(0, 256, nullptr);
    EXPECT_EQ(MetronomeVoice::e_scheduled, voice.GetState());
}

} // namespace

} // namespace MetronomeTests_
