/*
 * Drives a Voice as its manager would and checks the sound, the parameters and the bookkeeping
 * that come out. A test writes base values and modulation depths into an engine of FakeInstrument,
 * starts a hit, and lets Process run span by span; the audio arrives in the instrument's engine
 * sum buffers, which Render clears and collects. While it runs, the voice records its modulation
 * sources slice by slice, and UpdateEffectChainParameters then steps through that record to set
 * the effect mixes. Random units have fixed seeds, so many tests compare two renders sample for
 * sample.
 */
#include "model/Engine.h"
#include "NeutralVoiceDelegate.h"
#include "model/IModulationSequencerDelegate.h"
#include "model/IVoiceDelegate.h"
#include "model/ModulationSequencer.h"
#include "model/IVoiceHandlerDelegate.h"
#include "model/Step.h"
#include "model/TimeInfo.h"
#include "model/Voice.h"
#include "model/voice/DrumOscillator.h"

#include "core/HandOverMessages.h"
#include "core/MessagePort.h"

#include "effects/Convertor.h"
#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "SignalMeasure.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace DrumVoiceTests_ {

namespace {

namespace measure = brontel::test::measure;
namespace spectrum = brontel::test::spectrum;
using Src = ModulationSources::EModulationSources;

constexpr float kRate = 44100.0f;
// This is both the block size told to the voices and the exact length of each work buffer, so a
// span rendered by the helpers must not be longer.
constexpr int kBufferLength = 1024;
constexpr int kNumberOfBuffers = 27;

// The instrument and the voice manager as a voice sees them: numbered work
// buffers, two engines, tempo, time information and a record of the calls.
class FakeInstrument : public NeutralVoiceDelegate, public IVoiceHandlerDelegate
{
public:
    FakeInstrument()
    {
        for (auto& buffer : m_buffers)
            buffer.assign(kBufferLength, 0.0f);
        // Recording is off unless a test asks for it; otherwise a live hit would try to post a
        // step to the message port.
        m_timeInfo.m_bRecord = false;
    }

    // Returns null for an index without an engine; the choke test relies on this with engine 6.
    Engine* GetEngine(int engine) override { return engine >= 0 && engine < 2 ? &m_engines[engine] : nullptr; }
    float* GetTemporaryAudioBuffer(unsigned index) override
    {
        return index < static_cast<unsigned>(kNumberOfBuffers) ? m_buffers[index].data() : nullptr;
    }
    TimeInfo* GetTimeInfo() override { return &m_timeInfo; }
    ModulationSequencer* GetModulationSequencer() override { return m_pModulationSequencer; }
    bool IsPatternTheCurrentPattern(unsigned, unsigned) override { return m_bCurrentPattern; }
    void SuppressStep(unsigned, unsigned) override { ++m_suppressed; }
    // A fixed step other than 0, so the recording test can tell that the step index came from
    // here.
    unsigned GetCurrentStep(unsigned) override { return 5; }
    // Null until a test installs a port, since only the recording test needs one.
    MessagePort* GetMessagePort() override { return m_port.get(); }
    void VoiceDidStart(Voice*) override { ++m_started; }

    // As the manager: the sound is over, the voice goes to its tail.
    void KillVoice(Voice* voice) override
    {
        ++m_killed;
        voice->SetState(Voice::e_tail);
    }
    void RemoveVoiceFromPlayingList(Voice*) override {}
    // Ends the voice like KillVoice but leaves m_killed alone, so the tests that read the count
    // see ordinary kills only.
    void KillVoiceWithPrejudice(Voice* voice) override { voice->SetState(Voice::e_tail); }

    std::vector<float>& Buffer(unsigned index) { return m_buffers[index]; }

    Engine m_engines[2];
    TimeInfo m_timeInfo;
    std::unique_ptr<MessagePort> m_port;
    bool m_bCurrentPattern = true;
    // Not owned. A test that points it at a local sequencer must set it back to null before that
    // sequencer goes out of scope.
    ModulationSequencer* m_pModulationSequencer = nullptr;
    int m_started = 0;
    int m_killed = 0;
    int m_suppressed = 0;

private:
    std::vector<float> m_buffers[kNumberOfBuffers];
};

struct Rendered
{
    std::vector<float> left;
    std::vector<float> right;
};

class DrumVoiceTest : public brontel::test::AudioThreadTest
{
protected:
    void SetUp() override
    {
        // Both delegates are the same object. A voice needs the two of them: with either one
        // missing it stays waiting and renders nothing.
        m_voice.SetVoiceHandlerDelegate(&m_instrument);
        m_voice.SetVoiceDelegate(&m_instrument);
        m_voice.SetSampleRate(kRate);
        m_voice.SetBlockSize(kBufferLength);
        FixSeeds(m_voice);
        Engine& engine = m_instrument.m_engines[0];
        // A plain tone: no noise, no drive.
        Set(Engine::e_noiseLevel, 0.0f);
        Set(Engine::e_ampEnvDecay, 0.3f);
        // Control index 0 is the modulation source e_c1. At one half it adds half of its depth
        // when unipolar and nothing when bipolar, which the parameter test counts on.
        engine.SetControlValue(0, 0.5f);
    }

    // Gives each random unit of a voice a seed of its own. It is static and takes the voice, so
    // that voices made inside a test get the same seeds as the fixture's and can be compared with
    // each other.
    static void FixSeeds(Voice& voice)
    {
        voice.GetNoise().SetRandomSeed(11u);
        voice.GetOscillator().SetRandomSeed(12u);
        voice.GetSampleAndHold().SetRandomSeed(13u);
        voice.GetRandomiser().SetFixedSeed(14u);
    }

    Engine& TheEngine() { return m_instrument.m_engines[0]; }
    // One call serves two purposes: with e_actual it sets the parameter's base value, with any
    // other source it sets the depth by which that source modulates it. Setting a depth leaves the
    // base as it was.
    void Set(Engine::EEngineParameters parameter, float value, Src source = ModulationSources::e_actual)
    {
        TheEngine().SetEngineParameter(parameter, source, value);
    }

    // A live hit of engine 0 at velocity 127 (or a sequencer hit with a step).
    void StartLive(double offset = 0.0, unsigned velocity = 127)
    {
        // The call without arguments comes first and prepares a voice that may still be playing or
        // in its tail; the second call then describes the hit. Tests that reuse m_voice depend on
        // this pair.
        m_voice.Initialize();
        Step step;
        m_voice.Initialize(step, offset, 0.0, 0, Voice::kPadIsFromLiveMIDI, 0, true, velocity, -1.0, 0.0);
    }

    // Spans of `span` frames until `frames` frames are rendered; each span's
    // engine sum is collected and cleared, as the manager does.
    Rendered Render(int frames, int span = 128) { return Render(m_voice, frames, span); }
    // Renders in spans that each start at frame 0 of the work buffers. The last span takes what is
    // left: 300 frames in spans of 128 run as 128, 128 and 44.
    Rendered Render(Voice& voice, int frames, int span)
    {
        Rendered out;
        std::vector<float>& sumLeft = m_instrument.Buffer(Voice::e_bufferEngineSumLeft);
        std::vector<float>& sumRight = m_instrument.Buffer(Voice::e_bufferEngineSumRight);
        for (int done = 0; done < frames; done += span) {
            const int n = std::min(span, frames - done);
            // The sums must be zeroed for each span, because the buffers are used again and a
            // silent voice leaves whatever they held.
            std::fill(sumLeft.begin(), sumLeft.begin() + n, 0.0f);
            std::fill(sumRight.begin(), sumRight.begin() + n, 0.0f);
            voice.Process(0, n, nullptr);
            out.left.insert(out.left.end(), sumLeft.begin(), sumLeft.begin() + n);
            out.right.insert(out.right.end(), sumRight.begin(), sumRight.begin() + n);
        }
        return out;
    }

    // A live hit on a voice that has never sounded, in spans of `span` frames,
    // starting `offset` frames into the first span.
    Rendered RenderFreshHit(int frames, int span, int offset = 0)
    {
        // A local voice carries nothing over from earlier hits, such as running phases, filter
        // states or advanced random generators. That makes renders under different settings
        // comparable bit for bit.
        Voice voice;
        voice.SetVoiceHandlerDelegate(&m_instrument);
        voice.SetVoiceDelegate(&m_instrument);
        voice.SetSampleRate(kRate);
        voice.SetBlockSize(kBufferLength);
        FixSeeds(voice);
        voice.Initialize();
        Step step;
        voice.Initialize(step, offset, 0.0, 0, Voice::kPadIsFromLiveMIDI, 0, true, 127, -1.0, 0.0);
        return Render(voice, frames, span);
    }

    // Declared before the voice, so it is destroyed after it and the voice's delegate pointers
    // stay valid for the whole life of the voice.
    FakeInstrument m_instrument;
    Voice m_voice;
};

// Shortens the window at the end of the signal. The start must not lie past the end, as the
// unsigned subtraction would wrap to a huge length.
double WindowRms(const std::vector<float>& x, size_t from, size_t length)
{
    return measure::Rms(x.data() + from, std::min(length, x.size() - from));
}

// ---------------------------------------------------------------------------
// Sound

TEST_F(DrumVoiceTest, HitSoundsThenDecaysAndEndsWithItsAmpEnvelope)
{
    StartLive();
    const Rendered hit = Render(44100);
    EXPECT_EQ(0u, measure::CountBadSamples(hit.left));
    EXPECT_EQ(0u, measure::CountBadSamples(hit.right));
    // The two windows are the first 46 ms and a stretch of the same length starting about 186 ms
    // in, by which time the level must have fallen to less than half.
    const double early = WindowRms(hit.left, 0, 2048);
    EXPECT_GT(early, 0.01);
    EXPECT_LT(WindowRms(hit.left, 8192, 2048), early * 0.5);
    EXPECT_EQ(1, m_instrument.m_started);
    // The envelope ran out: the manager was told once and the voice is in its tail.
    EXPECT_EQ(Voice::e_tail, m_voice.GetState());
    EXPECT_GE(m_instrument.m_killed, 1);
}

// A voice keeps the base values of unmodulated parameters from slice to
// slice; every way the engine's cells change reaches it at the next span.
TEST_F(DrumVoiceTest, ParameterValuesFollowEveryChangeOfTheEnginesCells)
{
    constexpr auto kCutoff = Engine::e_filterCutoff;
    // The cases all run during one hit, one span each, so the decay has to be long enough for the
    // voice to go on playing.
    Set(Engine::e_ampEnvDecay, 1.0f);
    Set(kCutoff, 0.3f);
    StartLive();
    Render(256);
    ASSERT_EQ(0.3f, m_voice.GetParameterValue(kCutoff));
    Engine other;
    other.SetEngineParameter(kCutoff, ModulationSources::e_actual, 0.6f);
    m_instrument.m_engines[1].SetEngineParameter(kCutoff, ModulationSources::e_actual, 0.9f);
    // The last case starts a hit on engine 1, which needs a long decay of its own to be playing
    // when it is checked.
    m_instrument.m_engines[1].SetEngineParameter(Engine::e_ampEnvDecay, ModulationSources::e_actual, 1.0f);
    struct Case
    {
        const char* name;
        std::function<void()> change;
        float expected;  // NaN: modulated, above the base
    };
    // NaN marks the rows that have no exact expected value. It has to be tested with isnan, since
    // NaN compares unequal even to itself.
    const float kModulated = std::nanf("");
    // The rows run in order and build on each other. After "modulation removed", for example, the
    // value is back at 0.25 only because the depth was written on top of a base that an earlier
    // row had set.
    const Case cases[] = {
        {"base", [&] { Set(kCutoff, 0.25f); }, 0.25f},
        {"base out of range", [&] { Set(kCutoff, 1.7f); }, 1.0f},
        {"back in range", [&] { Set(kCutoff, 0.25f); }, 0.25f},
        {"modulated", [&] { Set(kCutoff, 0.5f, ModulationSources::e_velocity); }, kModulated},
        {"modulation removed", [&] { TheEngine().RemoveModulationFromParameter(kCutoff, -1); }, 0.25f},
        {"modulated again", [&] { Set(kCutoff, 0.5f, ModulationSources::e_velocity); }, kModulated},
        {"its depths cleared", [&] { TheEngine().RemoveModulationDestinations(-1); }, 0.25f},
        // Control 1 stands at one half: 0.25 + 0.5 * 0.5, then 0.25 + 0.5 * (2 * 0.5 - 1).
        {"follows control 1", [&] { Set(kCutoff, 0.5f, ModulationSources::e_c1); }, 0.5f},
        {"control 1 made bipolar", [&] { TheEngine().SetModulationSourcePolarState(ModulationSources::e_c1, false); },
         0.25f},
        {"unipolar again", [&] { TheEngine().SetModulationSourcePolarState(ModulationSources::e_c1, true); }, 0.5f},
        {"defaults", [&] { TheEngine().DefaultAllParameters(); },
         Engine::GetParameterDefaultValue(kCutoff)},
        {"swapped", [&] { TheEngine().SwapWith(other, false); }, 0.6f},
        {"copied", [&] {
             // After the swap, other holds the cells that the playing engine had before, so its
             // cutoff is written again before it is copied back.
             other.SetEngineParameter(kCutoff, ModulationSources::e_actual, 0.1f);
             TheEngine().CopyAudioPartsFrom(other, false, false);
         }, 0.1f},
        {"another engine's hit", [&] {
             m_voice.Initialize();
             Step step;
             m_voice.Initialize(step, 0.0, 0.0, 1, Voice::kPadIsFromLiveMIDI, 0, true, 127, -1.0, 0.0);
         }, 0.9f},
    };
    for (const Case& c : cases) {
        c.change();
        Render(128);
        // A voice that had ended would tell nothing about how changes reach a sounding one, so the
        // state is checked before the value.
        ASSERT_EQ(Voice::e_playing, m_voice.GetState()) << c.name;
        if (std::isnan(c.expected))
            EXPECT_GT(m_voice.GetParameterValue(kCutoff), 0.3f) << c.name;
        else
            EXPECT_EQ(c.expected, m_voice.GetParameterValue(kCutoff)) << c.name;
    }
}

TEST_F(DrumVoiceTest, AVoiceRunAloneRunsItsDriveStages)
{
    // The same hit on a fresh voice with a drive switched on (or, first,
    // nothing).
    struct Case
    {
        const char* name;
        Engine::EEngineParameters on;
        float value;
    };
    // Value 1 on a bypass parameter makes the stage run and 0 takes it out. The first row changes
    // nothing and so proves that two renders are identical, without which the other differences
    // would mean little.
    const Case cases[] = {{"no drive", Engine::e_pfBypass, 0.0f},
                          {"pre drive", Engine::e_pfBypass, 1.0f},
                          {"post drive", Engine::e_outputBypass, 1.0f}};
    // Both drive amounts are at full from the start while the stages are off, so switching one on
    // is the only change between the clean and the driven render.
    Set(Engine::e_pfDrive, 1.0f);
    Set(Engine::e_outputDrive, 1.0f);
    Set(Engine::e_pfBypass, 0.0f);
    Set(Engine::e_outputBypass, 0.0f);
    const Rendered clean = RenderFreshHit(4096, 128);
    for (const Case& c : cases) {
        Set(c.on, c.value);
        const Rendered driven = RenderFreshHit(4096, 128);
        // Switches the stage off again, so that each row has at most one drive running.
        Set(c.on, 0.0f);
        EXPECT_EQ(0u, measure::CountBadSamples(driven.left)) << c.name;
        double difference = 0.0;
        // Takes the largest difference of any one sample. It must be exactly 0 without drive, and
        // with drive more than a twentieth of the clean hit's early RMS.
        for (size_t i = 0; i < clean.left.size(); ++i)
            difference = std::max(difference, std::fabs(static_cast<double>(driven.left[i] - clean.left[i])));
        if (c.value == 0.0f)
            EXPECT_EQ(0.0, difference) << c.name;
        else
            EXPECT_GT(difference, 0.05 * WindowRms(clean.left, 0, 2048)) << c.name;
    }
}

TEST_F(DrumVoiceTest, ShorterAmpDecayEndsTheHitSooner)
{
    const float decays[] = {0.2f, 0.3f, 0.4f};
    double previousEnd = 0.0;
    for (float decay : decays) {
        Set(Engine::e_ampEnvDecay, decay);
        StartLive();
        const Rendered hit = Render(88200);
        const double peak = measure::Peak(hit.left);
        ASSERT_GT(peak, 0.0);
        size_t last = 0;
        // The end of a hit is its last sample above one per cent of its own peak, so the measure
        // does not depend on loudness.
        for (size_t i = 0; i < hit.left.size(); ++i)
            if (std::fabs(hit.left[i]) > peak * 0.01)
                last = i;
        // Each longer decay has to end at least 20 per cent later than the one before. The first
        // is compared with 0 and only has to sound past its first sample.
        EXPECT_GT(static_cast<double>(last), previousEnd * 1.2) << "decay " << decay;
        previousEnd = static_cast<double>(last);
    }
}

TEST_F(DrumVoiceTest, PitchFollowsTheTuningParameter)
{
    Set(Engine::e_ampEnvDecay, 0.9f);
    // Keys 36, 57, 69 and 81, normalised by 127 as the pitch parameter is.
    const float pitches[] = {36.0f / 127.0f, 57.0f / 127.0f, 69.0f / 127.0f, 81.0f / 127.0f};
    for (float pitch : pitches) {
        Set(Engine::e_pitch, pitch);
        StartLive();
        const Rendered hit = Render(16384);
        // The expected pitch comes from the oscillator's own formula at neutral fine tune, so this
        // checks the way from the parameter to the sound and not the formula itself.
        const double expected = DrumOscillator::ComputeOscillatorFrequency(pitch, 0.5f);
        std::vector<float> window(hit.left.begin() + 1024, hit.left.begin() + 1024 + 8192);
        const double measured = spectrum::FindPeakFrequency(window, kRate, expected * 0.7, expected * 1.3);
        // The tolerance is much wider than in the oscillator tests because low keys are detuned at
        // random: key 36 is about 65 Hz, where the detune is at its strongest.
        EXPECT_NEAR(0.0, spectrum::Cents(measured, expected), 25.0) << "pitch " << pitch * 127.0f;
    }
}

TEST_F(DrumVoiceTest, FilterCutoffShapesTheSpectrum)
{
    // Noise only, low-pass.
    Set(Engine::e_oscLevel, 0.0f);
    // With the oscillator off and noise at full level, the filter has a broad spectrum to shape,
    // and the spectral centroid shows how far it is open.
    Set(Engine::e_noiseLevel, 1.0f);
    Set(Engine::e_noiseColour, 1.0f);
    Set(Engine::e_filterMode, 0.0f);
    const float cutoffs[] = {0.3f, 0.6f, 0.9f};
    double previous = 0.0;
    for (float cutoff : cutoffs) {
        Set(Engine::e_filterCutoff, cutoff);
        StartLive();
        const Rendered hit = Render(8192);
        const std::vector<double> power = spectrum::PowerSpectrum(hit.left, 8192);
        const double centroid = spectrum::SpectralCentroid(power, kRate, 20.0, 20000.0);
        // The centroid must rise by at least 20 per cent for each step of the cutoff, so a filter
        // that ignored the parameter would fail at the second value.
        EXPECT_GT(centroid, previous * 1.2) << "cutoff " << cutoff;
        previous = centroid;
    }
}

TEST_F(DrumVoiceTest, ModulationDepthMovesTheMeasuredPitch)
{
    // Velocity 127 is 1.0: the depth adds straight onto the base.
    Set(Engine::e_ampEnvDecay, 0.9f);
    const float base = 45.0f / 127.0f;
    // From key 45 the depths lead to keys 45, 57 and 69, that is to no change, one octave up and
    // two octaves up.
    const float depths[] = {0.0f, 12.0f / 127.0f, 24.0f / 127.0f};
    for (float depth : depths) {
        Set(Engine::e_pitch, base);
        Set(Engine::e_pitch, depth, ModulationSources::e_velocity);
        StartLive();
        const Rendered hit = Render(16384);
        const float modulated = base + depth * Convertor::ConvertVelocityToNormalisedValue(127);
        // The voice still reports the value of its last slice after rendering, so the parameter
        // can be checked apart from the pitch that is measured below.
        EXPECT_NEAR(modulated, m_voice.GetParameterValue(Engine::e_pitch), 1e-6f);
        const double expected = DrumOscillator::ComputeOscillatorFrequency(modulated, 0.5f);
        std::vector<float> window(hit.left.begin() + 1024, hit.left.begin() + 1024 + 8192);
        const double measured = spectrum::FindPeakFrequency(window, kRate, expected * 0.7, expected * 1.3);
        EXPECT_NEAR(0.0, spectrum::Cents(measured, expected), 25.0) << "depth " << depth;
    }
}

TEST_F(DrumVoiceTest, ParametersAfterTheSoundEndedFollowTheLastSliceOfTheSpan)
{
    // The hit ends early in one long span; its later slices are silent.
    // Peak (unread while silent) and cutoff (read) follow LFO 1 alike, so
    // both must hold the span's last slice's value.
    Set(Engine::e_ampEnvAttack, 0.0f);
    Set(Engine::e_ampEnvHold, 0.0f);
    Set(Engine::e_ampEnvDecay, 0.0f);
    // The LFO has to move within the span, or a value held from an earlier slice could not be told
    // from the last one.
    Set(Engine::e_lfo1Rate, 0.8f);
    for (auto parameter : {Engine::e_peak, Engine::e_filterCutoff}) {
        Set(parameter, 0.3f);
        Set(parameter, 0.4f, ModulationSources::e_vlfo1);
    }
    StartLive();
    // The whole hit runs in a single Process call of 1024 frames, which is 32 slices. Silence in
    // the last 256 frames shows that the sound really ended before the span did.
    const Rendered hit = Render(kBufferLength, kBufferLength);
    const std::vector<float> tail(hit.left.end() - 256, hit.left.end());
    ASSERT_EQ(0.0, measure::Peak(tail));
    // Base and depth are the same for both parameters, so the results must be equal to the last
    // bit. The next check rules out that both simply stayed at their base.
    EXPECT_EQ(m_voice.GetParameterValue(Engine::e_filterCutoff), m_voice.GetParameterValue(Engine::e_peak));
    EXPECT_NE(0.3f, m_voice.GetParameterValue(Engine::e_peak));
}

TEST_F(DrumVoiceTest, BipolarSourceAndClampingOfModulatedValues)
{
    // Velocity 1.0 as a bipolar source counts 2 * 1 - 1 = 1; a depth that
    // overshoots is held at 1; an unmodulated base outside 0..1 is clamped.
    TheEngine().SetModulationSourcePolarState(ModulationSources::e_velocity, false);
    // The cutoff comes to 0.25 + 0.5 * 1 = 0.75. The resonance would come to 0.5 + 4 * 1 = 4.5 and
    // is held at 1.
    Set(Engine::e_filterCutoff, 0.25f);
    Set(Engine::e_filterCutoff, 0.5f, ModulationSources::e_velocity);
    Set(Engine::e_filterRes, 0.5f);
    Set(Engine::e_filterRes, 4.0f, ModulationSources::e_velocity);
    StartLive(0.0, 127);
    Render(64);
    const float velocity = Convertor::ConvertVelocityToNormalisedValue(127);
    EXPECT_NEAR(0.25f + 0.5f * (2.0f * velocity - 1.0f), m_voice.GetParameterValue(Engine::e_filterCutoff), 1e-6f);
    EXPECT_EQ(1.0f, m_voice.GetParameterValue(Engine::e_filterRes));
}

TEST_F(DrumVoiceTest, SpansThatSliceAlikeRenderTheSameSamples)
{
    // Spans of whole 32-frame slices cut the hit into the same slices.
    Set(Engine::e_noiseLevel, 0.5f);
    Set(Engine::e_filterRes, 0.4f);
    Set(Engine::e_pfDrive, 0.3f);
    const Rendered reference = RenderFreshHit(8192, 32);
    ASSERT_GT(measure::Peak(reference.left), 0.01);
    // All of these are multiples of 32, as is the reference's span, so the slice borders fall on
    // the same frames and the samples must be equal rather than just close.
    const int spans[] = {64, 96, 128, 512};
    for (int span : spans) {
        const Rendered other = RenderFreshHit(8192, span);
        EXPECT_EQ(reference.left, other.left) << "span " << span;
        EXPECT_EQ(reference.right, other.right) << "span " << span;
    }
}

TEST_F(DrumVoiceTest, ShorterSlicesKeepTheLoudnessCourseOfTheHit)
{
    // Units glide to their targets over each slice, so shorter slices change
    // phases and noise, not the course of the hit's loudness.
    Set(Engine::e_noiseLevel, 0.5f);
    Set(Engine::e_filterRes, 0.4f);
    Set(Engine::e_pfDrive, 0.3f);
    const Rendered reference = RenderFreshHit(16384, 32);
    // Each of these is shorter than a full slice of 32 frames, so a span's end, not the slice
    // length, sets where a call stops.
    const int spans[] = {1, 3, 7, 16, 31};
    for (int span : spans) {
        const Rendered sliced = RenderFreshHit(16384, span);
        // Compares loudness in windows of 1024 frames. The first window is left out, and the
        // condition admits only windows that fit completely.
        for (size_t from = 1024; from + 1024 <= reference.left.size(); from += 1024) {
            const double expected = measure::AmplitudeToDb(WindowRms(reference.left, from, 1024));
            const double measured = measure::AmplitudeToDb(WindowRms(sliced.left, from, 1024));
            EXPECT_NEAR(expected, measured, 1.5) << "span " << span << " window at " << from;
        }
    }
}

TEST_F(DrumVoiceTest, ExtremeParametersNeverProduceNaNOrInfinity)
{
    struct Case
    {
        const char* name;
        float value;
        float depth;
    };
    const Case cases[] = {{"all 0", 0.0f, 0.0f},      {"all 1", 1.0f, 0.0f},       {"below", -10.0f, 0.0f},
                          {"above", 10.0f, 0.0f},     {"deep +", 0.5f, 1000.0f},   {"deep -", 0.5f, -1000.0f},
                          {"huge", 1e30f, 1e30f}};
    for (const Case& c : cases) {
        // Each parameter gets its base value first and then the same depth from every source index
        // from 1 up, so many large terms add up before the result is clamped.
        for (int p = 0; p < Engine::kNumberOfEngineParameters; ++p) {
            const auto parameter = static_cast<Engine::EEngineParameters>(p);
            Set(parameter, c.value);
            for (int s = 1; s < Defines::kNumberOfModulationSources; ++s)
                Set(parameter, c.depth, static_cast<Src>(s));
        }
        StartLive();
        // Spans of 100 frames are not whole numbers of slices, so the extreme values also meet
        // short slices.
        const Rendered hit = Render(8192, 100);
        EXPECT_EQ(0u, measure::CountBadSamples(hit.left)) << c.name;
        EXPECT_EQ(0u, measure::CountBadSamples(hit.right)) << c.name;
        EXPECT_LT(measure::Peak(hit.left), 100.0) << c.name;
        for (int p = 0; p < Engine::kNumberOfEngineParameters; ++p) {
            const float value = m_voice.GetParameterValue(p);
            // A NaN fails both comparisons, so this one check covers range and validity together.
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << c.name << " parameter " << p;
        }
    }
}

// ---------------------------------------------------------------------------
// Starting and ending

TEST_F(DrumVoiceTest, StartOffsetChoosesTheFirstSoundingFrame)
{
    struct Case
    {
        double offset;
        int firstFrame;
    };
    // Spans of 128 frames: an offset beyond the span waits for a later one.
    const Case cases[] = {{0.0, 0}, {0.4, 0}, {0.5, 1}, {37.0, 37}, {200.0, 200}, {300.6, 301}};
    for (const Case& c : cases) {
        StartLive(c.offset);
        const Rendered hit = Render(512);
        // Stays at -1 when no sample sounds, so a silent render fails the comparison instead of
        // passing for a start at frame 0.
        int first = -1;
        for (size_t i = 0; i < hit.left.size() && first < 0; ++i)
            if (hit.left[i] != 0.0f)
                first = static_cast<int>(i);
        EXPECT_EQ(c.firstFrame, first) << "offset " << c.offset;
    }
}

TEST_F(DrumVoiceTest, WaitingVoiceKeepsBookAndCountsItsOffsetDown)
{
    // The offset is counted down by the length of each span that ends before it: 300 - 128 = 172,
    // then 172 - 128 = 44. The third span therefore starts the sound at its frame 44.
    StartLive(300.0);
    EXPECT_EQ(Voice::e_waiting, m_voice.GetState());
    Render(128);
    EXPECT_EQ(Voice::e_waiting, m_voice.GetState());
    EXPECT_DOUBLE_EQ(172.0, m_voice.GetStartOffset());
    // The manager hears of a start only when the sound begins, not when the hit is accepted.
    EXPECT_EQ(0, m_instrument.m_started);
    // Four slices of pre-sound bookkeeping.
    EXPECT_EQ(4, m_voice.GetSourceHistory(ModulationSources::e_velocity).Count());
    Render(128);
    Render(128);
    EXPECT_EQ(Voice::e_playing, m_voice.GetState());
    EXPECT_EQ(1, m_instrument.m_started);
    EXPECT_DOUBLE_EQ(44.0, m_voice.GetStartedOffset());
}

TEST_F(DrumVoiceTest, SpanOutsideTheWorkBuffersIsCutToTheBlock)
{
    // The work buffers are exactly one block long: nothing is written past
    // them (the address sanitizer build checks) and the block still sounds.
    StartLive();
    std::vector<float>& sumLeft = m_instrument.Buffer(Voice::e_bufferEngineSumLeft);
    std::fill(sumLeft.begin(), sumLeft.end(), 0.0f);
    // The request begins 16 frames before the buffer and reaches far past its end. Sound in both
    // the first and the last frame shows that the range is cut to the block and not refused as a
    // whole.
    m_voice.Process(-16, kBufferLength + 500, nullptr);
    EXPECT_NE(0.0f, sumLeft[0]);
    EXPECT_NE(0.0f, sumLeft[kBufferLength - 1]);
    EXPECT_EQ(0u, measure::CountBadSamples(sumLeft));
}

TEST_F(DrumVoiceTest, MutedEngineKillsTheVoiceWithoutSound)
{
    StartLive();
    Render(128);
    ASSERT_EQ(Voice::e_playing, m_voice.GetState());
    // Muted in the middle of a hit: the next span has to stay silent from its first frame and
    // report exactly one kill.
    TheEngine().SetMuteStatus(true);
    const Rendered span = Render(128);
    EXPECT_EQ(Voice::e_tail, m_voice.GetState());
    EXPECT_EQ(1, m_instrument.m_killed);
    EXPECT_EQ(0.0, measure::Peak(span.left));
}

TEST_F(DrumVoiceTest, SequencerHitTakesVelocityFromItsStepAndLiveHitResetsItsStep)
{
    Step step;
    // A velocity other than the step's default, so a value taken from the step can be recognised.
    step.SetGraphStatus(Step::e_velocity, 0.25f);
    m_voice.Initialize();
    // The seventh argument says whether the hit is live. Here it is not, so the velocity of 100
    // that is passed along is ignored and the source reads the step's 0.25.
    m_voice.Initialize(step, 0.0, 0.0, 0, 3, 0, false, 100, -1.0, 7.5);
    EXPECT_EQ(0, m_voice.GetVelocity());
    EXPECT_EQ(7.5, m_voice.GetExtraTime());
    Render(64);
    EXPECT_EQ(0.25f, m_voice.GetSourceHistory(ModulationSources::e_velocity)[0]);

    m_voice.Initialize();
    // The same step as a live hit: now the 100 counts, and the voice's copy of the step goes back
    // to its default velocity instead of keeping 0.25.
    m_voice.Initialize(step, 0.0, 0.0, 0, 3, 0, true, 100, -1.0, 0.0);
    EXPECT_EQ(100, m_voice.GetVelocity());
    EXPECT_EQ(Step::GetDefaultGraphValue(Step::e_velocity), m_voice.GetStep().GetGraphStatus(Step::e_velocity));
    Render(64);
    EXPECT_FLOAT_EQ(Convertor::ConvertVelocityToNormalisedValue(100),
                    m_voice.GetSourceHistory(ModulationSources::e_velocity)[0]);
}

TEST_F(DrumVoiceTest, VoiceWithoutDelegateOrManagerStaysSilentAndIdle)
{
    Voice orphan;
    Step step;
    // Without any delegate the voice has no engine and no buffers to work with; Process must
    // return with the voice still waiting.
    orphan.Initialize(step, 0.0, 0.0, 0, -1, 0, true, 127, -1.0, 0.0);
    orphan.Process(0, 128, nullptr);
    EXPECT_EQ(Voice::e_waiting, orphan.GetState());

    Voice noManager;
    // Has engines and buffers but no manager to tell about its start, so it must not begin to
    // sound either.
    noManager.SetVoiceDelegate(&m_instrument);
    noManager.Initialize(step, 0.0, 0.0, 0, -1, 0, true, 127, -1.0, 0.0);
    noManager.Process(0, 128, nullptr);
    EXPECT_EQ(Voice::e_waiting, noManager.GetState());
    EXPECT_EQ(0, m_instrument.m_started);
}

TEST_F(DrumVoiceTest, TransformerRepeatRestartsTheSound)
{
    // One repeat 37.5 ms after the start, while the first hit has decayed
    // to a few per cent.
    Set(Engine::e_ampEnvDecay, 0.15f);
    StartLive();
    const Rendered single = Render(16384);
    // The count runs from 0 to 1 over twelve repeats, so 1 / 12 asks for a single one.
    TheEngine().SetTransformerCount(1.0f / 12.0f);
    TheEngine().SetTransformerRate(0.5f);
    StartLive();
    const Rendered repeated = Render(16384);
    // 0.0375 * 44100 = 1653.75, cut to frame 1653. The windows below begin 64 frames later, when
    // the repeated hit is already sounding.
    const size_t repeat = static_cast<size_t>(0.0375 * kRate);
    EXPECT_GT(WindowRms(repeated.left, repeat + 64, 512), 4.0 * WindowRms(single.left, repeat + 64, 512));
    // Before the repeat both hits are the same sound.
    EXPECT_NEAR(WindowRms(single.left, 0, 1024), WindowRms(repeated.left, 0, 1024), 0.05 * WindowRms(single.left, 0, 1024));
    EXPECT_EQ(Voice::e_tail, m_voice.GetState());
}

TEST_F(DrumVoiceTest, ChokeRuleFollowsCutsSelfAndChokeGroups)
{
    struct Case
    {
        unsigned otherEngine;
        bool cutsSelf;
        int group0;
        int group1;
        bool cut;
    };
    // Within one engine only the cuts-self setting decides. Between two engines it plays no part:
    // they cut each other when their choke groups are equal and not 0, so 0 means no group. The
    // last row shows a cut with cuts-self off.
    const Case cases[] = {{0, true, 0, 0, true},  {0, false, 0, 0, false}, {1, true, 2, 2, true},
                          {1, true, 0, 0, false}, {1, true, 1, 2, false},  {1, false, 3, 3, true}};
    for (const Case& c : cases) {
        m_instrument.m_engines[0].SetCutsSelf(c.cutsSelf);
        m_instrument.m_engines[0].SetChokeGroup(c.group0);
        m_instrument.m_engines[1].SetChokeGroup(c.group1);
        Voice other;
        other.SetVoiceDelegate(&m_instrument);
        Step step;
        other.Initialize(step, 0.0, 0.0, c.otherEngine, -1, 0, true, 127, -1.0, 0.0);
        StartLive();
        EXPECT_EQ(c.cut, m_voice.IsVoiceCutByOtherVoice(&other))
            << "engine " << c.otherEngine << " groups " << c.group0 << "/" << c.group1;
        EXPECT_EQ(c.otherEngine == 0, m_voice.IsSameEngine(other));
    }
    // An engine the instrument does not have never cuts.
    Voice stranger;
    stranger.SetVoiceDelegate(&m_instrument);
    Step step;
    // The instrument returns null for engine 6, and the rule has to answer no for that as well as
    // for a null voice.
    stranger.Initialize(step, 0.0, 0.0, 6, -1, 0, true, 127, -1.0, 0.0);
    EXPECT_FALSE(m_voice.IsVoiceCutByOtherVoice(&stranger));
    EXPECT_FALSE(m_voice.IsVoiceCutByOtherVoice(nullptr));
}

TEST_F(DrumVoiceTest, CutPhaseFadesTheVoiceOutAndEndsIt)
{
    StartLive();
    Render(256);
    // Asks for a fade of 32 frames. The voice must be completely silent from frame 32 on, which
    // leaves 96 frames of the span to check, and must then go to its tail.
    m_voice.DoStartCutPhase(32);
    const Rendered after = Render(128);
    EXPECT_EQ(0.0, measure::Peak(after.left.data() + 32, 96));
    EXPECT_EQ(Voice::e_tail, m_voice.GetState());
}

TEST_F(DrumVoiceTest, LiveHitWhileRecordingPostsAStepAndSuppressesIt)
{
    StepRecordMessage::TheClass();
    // The port has to exist and know the message type before the hit starts, since the voice takes
    // its message from there while it renders.
    m_instrument.m_port = std::make_unique<MessagePort>(16);
    m_instrument.m_port->RegisterMessageOfType(StepRecordMessage::TheClass(), 4);
    m_instrument.m_timeInfo.m_bRecord = true;
    // Velocity 64 is neither the full value nor a common default, so finding it in the message
    // shows that the step carries this hit's velocity.
    StartLive(0.0, 64);
    Render(32);
    // The recorded step is suppressed once, so that the pattern does not play the same hit again
    // on top of the live one.
    EXPECT_EQ(1, m_instrument.m_suppressed);
    EXPECT_EQ(5, m_voice.GetStepIndex());
    Message* message = nullptr;
    ASSERT_TRUE(m_instrument.m_port->GetSynthQueue()->Pop(&message));
    ASSERT_NE(nullptr, message);
    // StepRecordMessage is the only type registered with this port, which is what makes the cast
    // valid.
    auto* record = static_cast<StepRecordMessage*>(message);
    EXPECT_TRUE(record->GetStep().IsStepOn());
    EXPECT_FLOAT_EQ(Convertor::ConvertVelocityToNormalisedValue(64),
                    record->GetStep().GetGraphStatus(Step::e_velocity));
    EXPECT_EQ(0, record->GetEngineIndex());
    EXPECT_EQ(-1, record->GetLayerIndex());
    EXPECT_EQ(5, record->GetStepIndex());
    // Gives the message back once its last field has been read; it must not be used after this.
    message->Release();

    // Not the current pattern: nothing is recorded.
    m_instrument.m_bCurrentPattern = false;
    StartLive();
    Render(32);
    EXPECT_EQ(1, m_instrument.m_suppressed);
}

// ---------------------------------------------------------------------------
// Modulation history and the effect chain

TEST_F(DrumVoiceTest, HistoryHoldsOneSnapshotPerSlicePlusOne)
{
    StartLive();
    Render(128);
    // 128 frames are four slices of 32, and one closing entry makes five. The closing entry
    // repeats the last slice's value, as the comparison of entries 3 and 4 shows.
    EXPECT_EQ(5, m_voice.GetHistoryLength());
    const VArray1<float>& fast = m_voice.GetSourceHistory(ModulationSources::e_fastEnv);
    ASSERT_EQ(5, fast.Count());
    // The fast envelope decays slice by slice.
    EXPECT_GT(fast[1], fast[3]);
    EXPECT_EQ(fast[3], fast[4]);
    // A continuing voice starts each span's record afresh.
    Render(64);
    // 64 / 32 + 1 = 3. If the record went on from the span before, it would hold more.
    EXPECT_EQ(3, m_voice.GetSourceHistory(ModulationSources::e_fastEnv).Count());
}

TEST_F(DrumVoiceTest, TheFullestSpanFitsTheHistoryReservedForItsBlock)
{
    // Twelve repeats at the shortest interval, which at 1 kHz is ten frames,
    // so that the whole burst falls in one span; a start offset that splits
    // a slice; spans of the whole block and of odd lengths.
    struct Case
    {
        float rate;
        double offset;
        int span;
    };
    const Case cases[] = {{1000.0f, 17.0, kBufferLength}, {1000.0f, 0.0, kBufferLength},
                          {1000.0f, 5.0, 100},            {kRate, 31.0, kBufferLength},
                          {kRate, 0.0, 1}};
    // Count 1 and rate 0 ask for the most repeats at the shortest interval. Each restart can end a
    // slice early, so this makes more slices per span than frames / 32.
    TheEngine().SetTransformerCount(1.0f);
    TheEngine().SetTransformerRate(0.0f);
    const int capacity = Voice::GetHistoryCapacityForBlock(kBufferLength);
    // 1024 / 8 = 128, so the reservation has to stay well below one entry per frame.
    EXPECT_LT(capacity, kBufferLength / 8) << "sized by slices, not by frames";
    int fullest = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // The rate is changed before the hit starts because the repeat interval in frames follows
        // from it.
        m_voice.SetSampleRate(c.rate);
        StartLive(c.offset);
        for (int span = 0; span < 3; ++span) {
            Render(c.span, c.span);
            const VArray1<float>& history = m_voice.GetSourceHistory(ModulationSources::e_fastEnv);
            // An unchanged capacity after each span shows that the record never had to grow while
            // rendering.
            EXPECT_EQ(capacity, history.Capacity()) << "never grown on the audio thread";
            fullest = std::max(fullest, history.Count());
        }
    }
    EXPECT_LE(fullest, capacity);
    // A span without repeats makes 1024 / 32 + 1 = 33 entries. Passing that number proves that the
    // cases really reach the crowded situation the test is about.
    EXPECT_GT(fullest, kBufferLength / Voice::kSubProcessBlockSize + 1) << "the repeats lengthen the record";
    m_voice.SetSampleRate(kRate);
}

TEST_F(DrumVoiceTest, OneFrameSlicesLeaveBufferDrivenSourcesUnchanged)
{
    StartLive();
    Render(64);
    float before[Voice::kNumberOfSources];
    m_voice.StoreModulationValues(before);
    // Calls the slice routine directly with one frame, between two snapshots of the source values,
    // so nothing but that slice can have changed them.
    m_voice.ProcessBlock(0, 1);
    float after[Voice::kNumberOfSources];
    m_voice.StoreModulationValues(after);
    for (int source : {ModulationSources::e_fastEnv, ModulationSources::e_slowEnv, ModulationSources::e_ramp})
        EXPECT_EQ(before[source], after[source]) << source;
}

// The slices of a hit count from its first frame: spans of any length, a
// one-frame span among them, and a hit starting anywhere in its first span
// give the same samples. Noise, both drives, the filter and a burst of
// repeats all run.
TEST_F(DrumVoiceTest, AHitSoundsTheSameInSpansOfAnyLength)
{
    Set(Engine::e_noiseLevel, 0.6f);
    TheEngine().SetTransformerCount(0.4f);
    TheEngine().SetTransformerRate(0.05f);
    constexpr int kFrames = 3000;
    // Renders offset frames more and then cuts the same number off the front. Sample 0 of the
    // result is thus the hit's first frame, and renders with different offsets have equal length
    // and line up.
    const auto render = [this](int span, int offset) {
        Rendered out = RenderFreshHit(kFrames + offset, span, offset);
        out.left.erase(out.left.begin(), out.left.begin() + offset);
        out.right.erase(out.right.begin(), out.right.begin() + offset);
        return out;
    };
    const Rendered reference = render(128, 0);
    ASSERT_GT(measure::Rms(reference.left.data(), kFrames), 0.001);
    struct Case
    {
        int span;
        int offset;
    };
    // The offsets 127, 99 and 31 put the hit on the last frame of its first span, which leaves a
    // single frame of sound before the next call. Spans of 33 and 7 do not divide evenly into
    // slices.
    const Case cases[] = {{128, 100}, {128, 127}, {100, 0}, {100, 99}, {33, 1}, {7, 3}, {1, 0}, {32, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "spans of " << c.span << ", hit at " << c.offset);
        const Rendered out = render(c.span, c.offset);
        EXPECT_EQ(reference.left, out.left);
        EXPECT_EQ(reference.right, out.right);
    }
}

class DrumVoiceEffectTest : public DrumVoiceTest
{
protected:
    // Reaches the effect slots of engine 0. The index must name an existing slot, because the
    // pointer is dereferenced at once.
    Effect& Slot(unsigned index) { return *TheEngine().GetEffectChain().GetEffect(index); }
};

// A voice LFO that no destination reads only advances its phase, the sample
// and hold only its steps (its slice value made when read), and an
// unread global source takes only the values of a span's last slice. Once one
// reads it, between two spans of a sounding hit, the voice must sound and
// record as if the source had run all along: compared bit for bit with a voice
// whose sources an effect slot's mix keeps read from the start.
struct LateReader
{
    const char* name;
    int parameter;  // -1: the mix of effect slot 1
    Src source;
    float depth;
    Src lfo;  // the source whose slice values it reads (e_actual: none)
};

TEST_F(DrumVoiceEffectTest, ASourceFirstReadMidNoteComesBackInPhase)
{
    // The rows differ in how a source is read: for the current slice, from the slice before, by
    // its samples only, or by an effect's mix. Each way has to work when the source has run unread
    // until then.
    const LateReader cases[] = {
        {"pitch follows LFO 1", Engine::e_pitch, ModulationSources::e_vlfo1, 0.1f, ModulationSources::e_vlfo1},
        {"cutoff follows LFO 2", Engine::e_filterCutoff, ModulationSources::e_vlfo2, -0.4f, ModulationSources::e_vlfo2},
        // Read from the slice before: the slice value of an LFO slice that ran unread.
        {"amp decay follows LFO 1", Engine::e_ampEnvDecay, ModulationSources::e_vlfo1, -0.3f,
         ModulationSources::e_vlfo1},
        {"LFO 1's rate follows LFO 2", Engine::e_lfo1Rate, ModulationSources::e_vlfo2, 0.3f, ModulationSources::e_vlfo2},
        // Reads the samples only: the slice values stay unread.
        {"frequency modulation by LFO 1", Engine::e_lfoFM, ModulationSources::e_actual, 0.5f,
         ModulationSources::e_actual},
        {"an effect's mix follows LFO 2", -1, ModulationSources::e_vlfo2, 0.8f, ModulationSources::e_vlfo2},
        // A global source: its slice values come from the shared buffers.
        {"amp decay follows graph 1", Engine::e_ampEnvDecay, static_cast<Src>(ModulationSources::e_graph1), 0.3f,
         static_cast<Src>(ModulationSources::e_graph1)},
        // The sample and hold's slice value, likewise made only when read.
        {"pitch follows the sample and hold", Engine::e_pitch, ModulationSources::e_sandH, 0.2f,
         ModulationSources::e_sandH},
        {"amp decay follows the sample and hold", Engine::e_ampEnvDecay, ModulationSources::e_sandH, -0.3f,
         ModulationSources::e_sandH},
        {"an effect's mix follows the sample and hold", -1, ModulationSources::e_sandH, 0.6f,
         ModulationSources::e_sandH},
    };
    Set(Engine::e_ampEnvDecay, 0.5f);
    // Steps inside the render, along a curve.
    Set(Engine::e_sandHSync, 0.0f);
    Set(Engine::e_sandHRate, 1.0f);
    Set(Engine::e_sandHSlew, 0.5f);
    Set(Engine::e_lfo1Sync, 0.0f);
    Set(Engine::e_lfo2Sync, 0.0f);
    Set(Engine::e_lfo1Rate, 0.45f);
    Set(Engine::e_lfo2Rate, 0.55f);
    Set(Engine::e_lfo2Shape, 0.6f);
    constexpr int kFrames = 6000;
    // The reader is added at the first span that begins at or after this frame; with spans of 128
    // that is frame 1024.
    constexpr int kReadFrom = 1000;
    // The graph's buffer moves on with every span, as the sequencer writes it.
    std::vector<float>& graph = m_instrument.Buffer(Voice::e_bufferGraph1);
    // Writes a ramp that repeats every 300 frames. It counts from the start of the render and not
    // of the span, so the same frame holds the same value however the render is cut.
    const auto writeGraph = [&graph](int done) {
        for (size_t i = 0; i < graph.size(); ++i)
            graph[i] = static_cast<float>((static_cast<size_t>(done) + i) % 300) / 300.0f;
    };

    struct Run
    {
        std::vector<float> out;
        std::vector<float> history;  // the read LFO's record of every span once read
    };
    const auto render = [&](const LateReader& c, int span, int firstSpan, bool witness) {
        // In the witness run the mix of slot 2 reads both voice LFOs from the first span on. It
        // changes no audio that is compared here, because only the voice's own sum is collected.
        if (witness) {
            Slot(2).SetMix(0.5f, ModulationSources::e_vlfo1);
            Slot(2).SetMix(0.5f, ModulationSources::e_vlfo2);
        }
        Voice voice;
        voice.SetVoiceHandlerDelegate(&m_instrument);
        voice.SetVoiceDelegate(&m_instrument);
        voice.SetSampleRate(kRate);
        voice.SetBlockSize(kBufferLength);
        FixSeeds(voice);
        voice.Initialize();
        Step step;
        voice.Initialize(step, 0.0, 0.0, 0, Voice::kPadIsFromLiveMIDI, 0, true, 127, -1.0, 0.0);
        Run run;
        std::vector<float>& sumLeft = m_instrument.Buffer(Voice::e_bufferEngineSumLeft);
        bool reading = false;
        for (int done = 0, n = 0; done < kFrames; done += n) {
            n = std::min(span, kFrames - done);
            if (!reading && done >= kReadFrom) {
                // From a one-frame span too, which reads the slice values before it.
                n = firstSpan;
                reading = true;
                if (c.parameter < 0)
                    Slot(1).SetMix(c.depth, c.source);
                else
                    Set(static_cast<Engine::EEngineParameters>(c.parameter), c.depth, c.source);
            }
            std::fill(sumLeft.begin(), sumLeft.begin() + n, 0.0f);
            writeGraph(done);
            voice.Process(0, n, nullptr);
            run.out.insert(run.out.end(), sumLeft.begin(), sumLeft.begin() + n);
            // The record is collected only from the reading point on, as before it the late run
            // need not have kept values for each slice. Rows whose lfo is e_actual have no record
            // to compare.
            if (done >= kReadFrom && c.lfo != ModulationSources::e_actual)
                for (int i = 0; i < voice.GetSourceHistory(c.lfo).Count(); ++i)
                    run.history.push_back(voice.GetSourceHistory(c.lfo)[i]);
        }
        // Engine and slots are shared by all renders, so the depths go back to 0. If one stayed,
        // the next late run would have its source read from the start and prove nothing.
        if (c.parameter < 0)
            Slot(1).SetMix(0.0f, c.source);
        else
            Set(static_cast<Engine::EEngineParameters>(c.parameter), 0.0f, c.source);
        Slot(2).SetMix(0.0f, ModulationSources::e_vlfo1);
        Slot(2).SetMix(0.0f, ModulationSources::e_vlfo2);
        return run;
    };
    for (int span : {128, 100, 37, 33}) {
        for (const LateReader& c : cases) {
          for (int firstSpan : {span, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << ", spans of " << span << ", read from a span of " << firstSpan);
            // Both runs use the same cuts and the same seeds and differ only in the witness, so
            // any difference in sound or record comes from the time the source ran unread.
            const Run always = render(c, span, firstSpan, true);
            const Run late = render(c, span, firstSpan, false);
            ASSERT_EQ(always.out.size(), late.out.size());
            // Guards against an empty success: two silent renders would also be equal bit for bit.
            EXPECT_GT(measure::Rms(always.out.data() + kReadFrom, 2000), 0.001);
            EXPECT_EQ(0, std::memcmp(always.out.data(), late.out.data(), always.out.size() * sizeof(float)));
            EXPECT_EQ(always.history, late.history);
          }
        }
    }
}

TEST_F(DrumVoiceEffectTest, EffectMixFollowsTheHistoryOnePerSliceAndHoldsTheLast)
{
    Slot(1).SetMix(0.1f, ModulationSources::e_actual);
    Slot(1).SetMix(0.8f, ModulationSources::e_fastEnv);
    StartLive();
    Render(128);
    const VArray1<float>& fast = m_voice.GetSourceHistory(ModulationSources::e_fastEnv);
    ASSERT_EQ(5, fast.Count());
    // Seven calls on five entries: calls 0 to 4 take one entry each, and calls 5 and 6 use entry 4
    // again. The read position still goes on counting to 7.
    for (int call = 0; call < 7; ++call) {
        m_voice.UpdateEffectChainParameters();
        const float entry = fast[std::min(call, 4)];
        EXPECT_FLOAT_EQ(std::min(1.0f, 0.1f + 0.8f * entry), Slot(1).GetTargetMix()) << "call " << call;
    }
    EXPECT_EQ(7, m_voice.GetHistoryReadPosition());
}

TEST_F(DrumVoiceEffectTest, EmptyHistoryUsesTheCurrentSourceValues)
{
    Slot(0).SetMix(0.2f, ModulationSources::e_actual);
    Slot(0).SetMix(0.5f, ModulationSources::e_velocity);
    StartLive(0.0, 64);
    // This hit leaves a velocity of 64 in the sources. The next one waits for frame 500 and has
    // rendered nothing, so its 127 has not reached them.
    Render(32);
    // A new hit empties the record; its sources still hold the last hit's values.
    StartLive(500.0, 127);
    ASSERT_EQ(0, m_voice.GetSourceHistory(ModulationSources::e_velocity).Count());
    m_voice.UpdateEffectChainParameters();
    // With no record to read, the mix falls back on the values the sources hold now, which are
    // still those of velocity 64.
    EXPECT_FLOAT_EQ(0.2f + 0.5f * Convertor::ConvertVelocityToNormalisedValue(64), Slot(0).GetTargetMix());
}

// Whether a slot follows the sources is taken once per span: a slot that
// comes to follow them, or stops, does so from the next span on.
TEST_F(DrumVoiceEffectTest, SlotsFollowTheSourcesFromTheSpanAfterTheirModulationChanges)
{
    Slot(1).SetMix(0.1f, ModulationSources::e_actual);
    StartLive();
    const struct
    {
        float depth;
        bool follows;
    } spans[] = {{0.0f, false}, {0.8f, true}, {0.8f, true}, {0.0f, false}, {0.5f, true}};
    for (const auto& span : spans) {
        // The depth changes before the span is rendered, and the target is read after it; the
        // render between the two is what lets the new choice take effect.
        Slot(1).SetMix(span.depth, ModulationSources::e_fastEnv);
        Render(128);
        m_voice.UpdateEffectChainParameters();
        if (span.follows)
            EXPECT_GT(Slot(1).GetTargetMix(), 0.11f) << span.depth;
        else
            EXPECT_EQ(0.1f, Slot(1).GetTargetMix()) << span.depth;
    }
}

TEST_F(DrumVoiceEffectTest, UnmodulatedSlotsReceiveTheirBaseValuesEverySlice)
{
    // A base value above 1 is held at 1 on its way to the slot, as the check in the loop shows.
    Slot(2).SetMix(1.5f, ModulationSources::e_actual);
    Slot(0).SetMix(0.3f, ModulationSources::e_actual);
    StartLive();
    Render(128);
    for (int call = 0; call < 3; ++call) {
        // Puts a wrong target in the slot before each call. Without it, a call that skipped
        // unmodulated slots would go unnoticed.
        Slot(0).SetTargetMix(0.9f);
        m_voice.UpdateEffectChainParameters();
        EXPECT_EQ(0.3f, Slot(0).GetTargetMix());
        EXPECT_EQ(1.0f, Slot(2).GetTargetMix());
    }
    // No slot follows a source here, so the read position does not move.
    EXPECT_EQ(0, m_voice.GetHistoryReadPosition());
}

// ---------------------------------------------------------------------------
// Real-time behaviour

TEST_F(DrumVoiceEffectTest, RenderingAndEffectModulationAllocateNothing)
{
    Set(Engine::e_noiseLevel, 0.5f);
    // Between them these settings touch filter, pitch, pan, effect mix and a dense burst of
    // repeats, so that the main ways of reading a source run while allocations are counted.
    Set(Engine::e_filterCutoff, 0.3f, ModulationSources::e_fastEnv);
    Set(Engine::e_pitch, 0.1f, ModulationSources::e_vlfo1);
    Set(Engine::e_outputPan, 0.2f, ModulationSources::e_graph1);
    Slot(0).SetMix(0.5f, ModulationSources::e_slowEnv);
    TheEngine().SetTransformerCount(0.5f);
    TheEngine().SetTransformerRate(0.0f);
    // An offset of 40 frames is not a multiple of 32, so the start falls inside a slice of the
    // grid.
    StartLive(40.0);
    std::vector<float>& sumLeft = m_instrument.Buffer(Voice::e_bufferEngineSumLeft);
    EXPECT_NO_ALLOCATION({
        for (int block = 0; block < 40; ++block) {
            std::fill(sumLeft.begin(), sumLeft.begin() + 512, 0.0f);
            m_voice.Process(0, 512, nullptr);
            // One call for each slice of the block: 512 / 32 = 16.
            for (int slice = 0; slice < 16; ++slice)
                m_voice.UpdateEffectChainParameters();
        }
    });
    // The hit is still sounding after 40 * 512 = 20480 frames, so the allocation check covered
    // real rendering and not a voice that had ended.
    EXPECT_EQ(Voice::e_playing, m_voice.GetState());
}

// The global LFOs as the modulation sequencer runs them: free, a quarter
// phase, asking to be restarted by voices.
class GlobalLFOHost : public IModulationSequencerDelegate
{
public:
    GlobalLFOHost()
    {
        for (auto& buffer : m_buffers)
            buffer.assign(kBufferLength, 0.0f);
        m_time.m_fSampleRate = kRate;
    }
    MessagePort* GetMessagePort() override { return nullptr; }
    float* GetTemporaryAudioBuffer(unsigned index) override
    {
        return index < static_cast<unsigned>(kNumberOfBuffers) ? m_buffers[index].data() : nullptr;
    }
    // Gives the same settings for either LFO index. The retrigger flag is on, so whether an LFO
    // restarts depends on the engine of the voice that starts.
    void GetLFOInfo(unsigned, LFOSettings& settings) override
    {
        settings.m_fFrequency = 0.4f;
        settings.m_fShape = 0.5f;
        settings.m_fPhase = 0.25f;
        settings.m_bSync = false;
        settings.m_bRetrigger = true;
    }
    TimeInfo* GetTimeInfo() override { return &m_time; }
    // There is no graph engine here; the test looks at the LFO buffers alone.
    GraphEngine* GetGraphEngine(int) override { return nullptr; }

    std::vector<float> m_buffers[kNumberOfBuffers];
    TimeInfo m_time;
};

TEST_F(DrumVoiceTest, AStartRestartsTheGlobalLFOsItsEngineAsksFor)
{
    const struct {
        bool lfo1;
        bool lfo2;
    } cases[] = {{true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "LFO 1 " << c.lfo1 << ", LFO 2 " << c.lfo2);
        // Two sequencers run side by side; only one hears the voice start.
        GlobalLFOHost started, untouched;
        ModulationSequencer withVoice(&started), without(&untouched);
        for (ModulationSequencer* sequencer : {&withVoice, &without}) {
            sequencer->SetSampleRate(kRate);
            // Both sequencers run the same 300 frames first, which takes their LFOs away from the
            // starting phase. Otherwise a restart would change nothing that could be measured.
            sequencer->Process(0, 300, 0, 300);
        }
        TheEngine().SetRetriggersLFO(0, c.lfo1);
        TheEngine().SetRetriggersLFO(1, c.lfo2);
        m_instrument.m_pModulationSequencer = &withVoice;
        StartLive();
        // Rendering is what makes the voice start, so the restart reaches the sequencer here and
        // not in StartLive.
        Render(32);
        // withVoice is local to this pass of the loop, so the instrument must let go of it before
        // the pass ends.
        m_instrument.m_pModulationSequencer = nullptr;
        withVoice.Process(0, 100, 0, 100);
        without.Process(0, 100, 0, 100);
        // Global LFO 1 and 2 are work buffers 6 and 7.
        EXPECT_EQ(c.lfo1, started.m_buffers[6] != untouched.m_buffers[6]);
        EXPECT_EQ(c.lfo2, started.m_buffers[7] != untouched.m_buffers[7]);
    }
}

} // namespace

} // namespace DrumVoiceTests_
