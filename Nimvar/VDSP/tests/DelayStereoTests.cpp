#include "ModuleTestSupport.h"

#include "AudioThreadFloatingPoint.h"
#include "VDSP/Delay/VDelayStereo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace DelayStereoTests_ {

using namespace VDSP;
using moduletest::NodeRig;

namespace {

class DelayStereo : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

VDSPNode* MakeDelay()
{
    return VDelayStereo::New();
}

enum Port { kTime, kSync, kFeedback, kSwing, kSumInput, kLowCut, kHighCut, kWetMix };

// Wet only, no feedback, no swing, the loop filters wide open.
void Plain(NodeRig& rig)
{
    rig.Set(kFeedback, 0.0f);
    rig.Set(kSwing, 0.0f);
    rig.Set(kWetMix, 1.0f);
    rig.Type(kLowCut, "20Hz");
    rig.Type(kHighCut, "18KHz");
}

// Lets the delay glide from its reset value to the set time on silence.
void Settle(NodeRig& rig, int frames)
{
    rig.Process(std::vector<float>(static_cast<size_t>(frames - frames % rig.Block()), 0.0f));
}

int PeakIndex(const std::vector<float>& s, size_t from = 0)
{
    size_t best = from;
    for (size_t i = from; i < s.size(); ++i)
        if (std::fabs(s[i]) > std::fabs(s[best]))
            best = i;
    return static_cast<int>(best);
}

TEST_F(DelayStereo, PortsAndIdentity)
{
    VDelayStereo* node = VDelayStereo::New();
    ASSERT_EQ(8, node->GetControlInCount());
    const char* names[] = {"Time", "Sync", "Feedback", "Swing", "SumInput", "LowCut", "HighCut", "WetMix"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(names[i], node->GetControlIn(i)->Name());
    EXPECT_STREQ("Orvandel/Delay/A-DelayStereo", node->GetDescriptorString());
    // Note texts read in BPM mode: 1/64 note is 2^-4 beats, 2 note 2^3.
    EXPECT_FLOAT_EQ(-4.0f, node->GetControlIn(kTime)->GetValue());
    EXPECT_FLOAT_EQ(-4.0f, node->GetControlIn(kTime)->GetMin());
    EXPECT_FLOAT_EQ(3.0f, node->GetControlIn(kTime)->GetMax());
    EXPECT_FLOAT_EQ(1.0f, node->GetControlIn(kSync)->GetValue());
    VDelayStereo* copy = node->Copy();
    EXPECT_FLOAT_EQ(-4.0f, copy->GetControlIn(kTime)->GetValue());
    copy->Release();
    node->Release();
}

TEST_F(DelayStereo, NoteValuesAtTheTempo)
{
    struct Case
    {
        float time;
        double beats;
    };
    const Case cases[] = {{3.0f, 8.0}, {0.0f, 1.0}, {-1.0f / 3.0f, 0.75}, {1.0f / 3.0f, 4.0 / 3.0}, {-2.0f, 0.25}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.beats * 0.5, VDelayStereo::DelaySeconds(c.time, 1.0f, 0.5f), c.beats * 0.5 * 1e-4) << c.time;
    EXPECT_NEAR(0.1, VDelayStereo::DelaySeconds(std::log2(0.1f) + 1.0f, 0.0f, 0.5f), 0.1 * 0.005);
}

TEST_F(DelayStereo, EchoArrivesAtTheSetTime)
{
    struct Case
    {
        float sync;
        float time;
        int samples;  // at 44.1 kHz and 120 BPM
        int tolerance;
    };
    const Case cases[] = {
        {0.0f, std::log2(0.1f) + 1.0f, 4410, 20},   // 100 ms (fast power of two: 0.4 %)
        {0.0f, std::log2(0.25f) + 1.0f, 11025, 50}, // 250 ms
        {1.0f, -2.0f, 5513, 1},                     // 1/16 note: a quarter beat
        {1.0f, -1.0f - 1.0f / 3.0f, 8269, 1},       // dotted 1/8: 0.375 beat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        NodeRig rig(MakeDelay(), 44100.0f, 64);
        Plain(rig);
        rig.Set(kSync, c.sync);
        rig.Set(kTime, c.time);
        Settle(rig, c.samples + 256);
        const int n = 16384;
        const auto out = rig.Process(moduletest::Impulse(n, 100, 0.5f));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(100 + c.samples, PeakIndex(out[static_cast<size_t>(ch)]), c.tolerance);
    }
}

TEST_F(DelayStereo, TimesAreHeldBetweenTwoSamplesAndEightSeconds)
{
    struct Case
    {
        float time;  // seconds mode, beyond the port's range
        float target;
    };
    const Case cases[] = {{7.9f, 352800.0f}, {9.0f, 352800.0f}, {-8.5f, 2.0f}, {-20.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        NodeRig rig(MakeDelay(), 44100.0f, 64);
        rig.Set(kSync, 0.0f);
        rig.Node()->GetControlIn(kTime)->SetValueExtendMinMax(c.time);
        rig.Process(std::vector<float>(64, 0.0f));
        const VDelayStereo::Voice* v = static_cast<VDelayStereo::Voice*>(rig.Voice());
        EXPECT_FLOAT_EQ(c.target, v->m_target);
        EXPECT_EQ(524288, v->m_line1.m_size);
    }
    // Two samples is where the echo lands.
    NodeRig rig(MakeDelay(), 44100.0f, 64);
    Plain(rig);
    rig.Set(kSync, 0.0f);
    rig.Node()->GetControlIn(kTime)->SetValueExtendMinMax(-9.0f);
    Settle(rig, 256);
    const auto out = rig.Process(moduletest::Impulse(256, 100, 0.5f));
    EXPECT_EQ(102, PeakIndex(out[0]));
}

TEST_F(DelayStereo, FeedbackSetsTheEchoDecay)
{
    for (float fb : {0.25f, 0.5f, 0.9f}) {
        SCOPED_TRACE(fb);
        NodeRig rig(MakeDelay(), 44100.0f, 64);
        Plain(rig);
        rig.Set(kFeedback, fb);
        rig.Set(kSync, 0.0f);
        rig.Set(kTime, std::log2(0.05f) + 1.0f);  // about 2205 samples
        Settle(rig, 4096);
        const auto out = rig.Process(moduletest::Impulse(12800, 0, 0.05f));
        // Area of each echo: the loop low-pass smears it over a few samples,
        // and the 20 Hz high-pass's slow negative tail stays mostly outside.
        const int first = PeakIndex(out[0]);
        const int second = PeakIndex(out[0], static_cast<size_t>(first + 100));
        auto area = [&](int at) {
            double a = 0.0;
            for (int i = at - 2; i <= at + 6; ++i)
                a += out[0][static_cast<size_t>(i)];
            return a;
        };
        EXPECT_NEAR(fb, area(second) / area(first), fb * 0.05);
    }
}

TEST_F(DelayStereo, SwingShortensOneTap)
{
    NodeRig rig(MakeDelay(), 44100.0f, 64);
    Plain(rig);
    rig.Set(kSwing, 1.0f);
    rig.Set(kSync, 1.0f);
    rig.Set(kTime, -2.0f);  // 5512.5 samples
    Settle(rig, 16384);
    const auto out = rig.Process(moduletest::Impulse(8192, 0, 0.5f));
    EXPECT_NEAR(5513, PeakIndex(out[0]), 1);
    EXPECT_NEAR(2756, PeakIndex(out[1]), 1);
}

TEST_F(DelayStereo, TimeChangeGlidesThePitch)
{
    // From 100 ms to 200 ms: the line is read at half speed for 8820 samples.
    NodeRig rig(MakeDelay(), 44100.0f, 64);
    Plain(rig);
    rig.Set(kSync, 0.0f);
    rig.Set(kTime, std::log2(0.1f) + 1.0f);
    const std::vector<float> sine = moduletest::Sine(44100, 2000.0f, 44100.0f, 0.1f);
    std::vector<float> before(sine.begin(), sine.begin() + 12800);
    rig.Process(before);
    rig.Set(kTime, std::log2(0.2f) + 1.0f);
    std::vector<float> during(sine.begin() + 12800, sine.begin() + 12800 + 6400);
    const auto out = rig.Process(during);
    EXPECT_NEAR(1000.0, moduletest::PeakFrequency(out[0].data() + 1024, 4096, 44100.0, 500.0, 2500.0, 10.0), 30.0);
}

// The Time value of a delay in seconds.
float Seconds(float seconds)
{
    return std::log2(seconds) + 1.0f;
}

// Where the fixed taps put the echo once the delay has arrived at a time.
int EchoSamples(const NodeRig& rig, float time, float sync)
{
    const SongInfo* info = rig.song.Info();
    const float d = VDelayStereo::DelaySeconds(time, sync, info->m_secondsPerBeat) * info->m_sampleRate;
    return static_cast<int>(std::fmin(std::fmax(d, 2.0f), 8.0f * info->m_sampleRate) + 0.5f);
}

// Runs silence for one glide of the given length (and the block that picks
// the new time up), then an impulse: where its echo lands.
int EchoAfterOneGlide(NodeRig& rig, int glide)
{
    Settle(rig, glide + 2 * rig.Block());
    const auto out = rig.Process(moduletest::Impulse(glide + 4096, 0, 0.5f));
    return PeakIndex(out[0]);
}

TEST_F(DelayStereo, EveryNewTimeArrivesWithinOneGlide)
{
    // Each change asks for a step per sample below the resolution of a float
    // delay of that length, which the audio thread's rounding would drop.
    struct Case
    {
        const char* what;
        float sync;
        float fromTime, toTime;
        float fromBpm, toBpm;
    };
    const Case cases[] = {
        {"3.95 s to 4 s", 0.0f, Seconds(3.95f), Seconds(4.0f), 120.0f, 120.0f},
        {"1 s to 1.003 s", 0.0f, Seconds(1.0f), Seconds(1.003f), 120.0f, 120.0f},
        {"2 note, 120.5 to 120 BPM", 1.0f, 3.0f, 3.0f, 120.5f, 120.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeRig rig(MakeDelay(), 44100.0f, 64);
        Plain(rig);
        rig.Set(kSync, c.sync);
        rig.Set(kTime, c.fromTime);
        rig.song.SetBpm(c.fromBpm);
        const int from = EchoSamples(rig, c.fromTime, c.sync);
        EXPECT_NEAR(from, EchoAfterOneGlide(rig, from), 1);
        rig.Set(kTime, c.toTime);
        rig.song.SetBpm(c.toBpm);
        const int to = EchoSamples(rig, c.toTime, c.sync);
        ASSERT_GT(std::abs(to - from), 100);
        EXPECT_NEAR(to, EchoAfterOneGlide(rig, to), 1);
    }
}

TEST_F(DelayStereo, FollowsASlowTempoRamp)
{
    // One beat while the tempo falls from 120 to 118 BPM over ten seconds, a
    // little every block: each block's change is a small fraction of a sample.
    NodeRig rig(MakeDelay(), 44100.0f, 64);
    Plain(rig);
    rig.Set(kSync, 1.0f);
    rig.Set(kTime, 0.0f);
    const int start = EchoSamples(rig, 0.0f, 1.0f);
    EXPECT_NEAR(start, EchoAfterOneGlide(rig, start), 1);
    const int blocks = 10 * 44100 / rig.Block();
    const std::vector<float> silence(static_cast<size_t>(rig.Block()), 0.0f);
    for (int b = 1; b <= blocks; ++b) {
        rig.song.SetBpm(120.0f - 2.0f * static_cast<float>(b) / static_cast<float>(blocks));
        rig.Process(silence);
    }
    const int end = EchoSamples(rig, 0.0f, 1.0f);
    ASSERT_GT(end - start, 300);
    EXPECT_NEAR(end, EchoAfterOneGlide(rig, end), 1);
}

TEST_F(DelayStereo, ResetGlidesFromFiveSamplesOverOneDelay)
{
    NodeRig rig(MakeDelay(), 44100.0f, 64);
    Plain(rig);
    rig.Set(kSync, 0.0f);
    rig.Set(kTime, std::log2(0.1f) + 1.0f);
    const VDelayStereo::Voice* v = static_cast<VDelayStereo::Voice*>(rig.Voice());
    rig.Process(std::vector<float>(64, 0.0f));
    const float target = v->m_target;
    EXPECT_NEAR(5.0f + 64.0f * (1.0f - 5.0f / target), v->m_delay, 0.01f);
    Settle(rig, static_cast<int>(target) + 64);
    EXPECT_EQ(target, v->m_delay);
    EXPECT_EQ(0.0f, v->m_delayStep);
}

// Long echoes with strong feedback, so that old sound fills the lines.
void Echoing(NodeRig& rig, int phase)
{
    if (phase != -1)
        return;
    rig.Set(kFeedback, 0.9f);
    rig.Set(kSwing, 0.3f);
    rig.Set(kWetMix, 0.7f);
    rig.Set(kSync, 0.0f);
    rig.Set(kTime, Seconds(4.0f));
}

TEST_F(DelayStereo, ResetSilencesTheLinesWithoutZeroingThem)
{
    // A reset on the audio thread must fit a block: it may not zero 8
    // seconds of two lines (16 MB at 192 kHz), only what the next block reads.
    for (float sum : {0.0f, 1.0f}) {
        SCOPED_TRACE(sum);
        NodeRig rig(MakeDelay(), 44100.0f, 64);
        Echoing(rig, -1);
        rig.Set(kSumInput, sum);
        rig.Process(moduletest::Noise(12 * 44100 - 12 * 44100 % 128, 7u, 0.5f));
        VDelayStereo::Voice* v = static_cast<VDelayStereo::Voice*>(rig.Voice());
        const std::vector<float> before1 = moduletest::Samples(v->m_line1);
        const std::vector<float> before2 = moduletest::Samples(v->m_line2);
        rig.Node()->Reset();
        const auto out = rig.Process(std::vector<float>(64, 0.0f));
        for (const std::vector<float>& o : out)
            for (float x : o)
                ASSERT_EQ(0.0f, x);
        // The block's own writes, and no more than about a block of old
        // samples that its reads could reach: nothing near the 2^19 of a line.
        EXPECT_LE(moduletest::ChangedSamples(v->m_line1, before1), 3u * 64u);
        EXPECT_LE(moduletest::ChangedSamples(v->m_line2, before2), 3u * 64u);
    }
}

TEST_F(DelayStereo, AfterAResetOnlyNewInputIsHeard)
{
    // Old echoes in the lines, then a reset: silence stays exactly silent and
    // new input echoes exactly as through a new delay, while the time glides
    // from 5 samples to 4 s, after a change to a shorter time, summed or not.
    const std::vector<float> fill = moduletest::Noise(12 * 44100 - 12 * 44100 % 128, 11u, 0.5f);
    const std::vector<float> silence(44100 - 44100 % 64, 0.0f);
    const std::vector<float> burst = moduletest::Noise(6 * 44100 - 6 * 44100 % 64, 3u, 0.3f);
    moduletest::ExpectResetSoundsLikeNew(&MakeDelay, 44100.0f, 64, &Echoing, fill, {silence, burst, silence});
    moduletest::ExpectResetSoundsLikeNew(
        &MakeDelay, 44100.0f, 64,
        [](NodeRig& rig, int phase) {
            Echoing(rig, phase);
            if (phase == 1)
                rig.Set(kTime, Seconds(0.3f));
        },
        fill, {burst, burst, silence});
    moduletest::ExpectResetSoundsLikeNew(
        &MakeDelay, 44100.0f, 64,
        [](NodeRig& rig, int phase) {
            Echoing(rig, phase);
            rig.Set(kSumInput, phase == 1 ? 0.0f : 1.0f);
        },
        fill, {burst, burst, silence});
}

TEST_F(DelayStereo, WetMixShares)
{
    NodeRig rig(MakeDelay(), 44100.0f, 64);
    rig.Set(kWetMix, 0.0f);
    rig.Set(kFeedback, 0.9f);
    const std::vector<float> in = moduletest::Noise(1280, 2u);
    const auto out = rig.Process(in);
    for (size_t i = 64; i < in.size(); ++i)
        ASSERT_EQ(in[i], out[0][i]);
    // 0.5: wet and dry both at full gain.
    NodeRig half(MakeDelay(), 44100.0f, 64);
    Plain(half);
    half.Set(kWetMix, 0.5f);
    half.Set(kSync, 0.0f);
    half.Set(kTime, std::log2(0.01f) + 1.0f);
    Settle(half, 2048);
    const auto both = half.Process(moduletest::Impulse(2048, 0, 0.5f));
    EXPECT_FLOAT_EQ(0.5f, both[0][0]);
    EXPECT_NEAR(0.5, *std::max_element(both[0].begin() + 100, both[0].end()), 0.05);
}

TEST_F(DelayStereo, LeavingSummedInputKeepsEchoesOnBothSides)
{
    NodeRig rig(MakeDelay(), 44100.0f, 64);
    Plain(rig);
    rig.Set(kFeedback, 0.8f);
    rig.Set(kSumInput, 1.0f);
    rig.Set(kSync, 0.0f);
    rig.Set(kTime, std::log2(0.02f) + 1.0f);  // about 882 samples
    Settle(rig, 2048);
    std::vector<float> left = moduletest::Impulse(2048, 0, 0.5f);
    std::vector<float> right(2048, 0.0f);
    const auto summed = rig.Process({left, right});
    EXPECT_GT(moduletest::Rms(summed[1]), 0.005);
    rig.Set(kSumInput, 0.0f);
    const auto stereo = rig.Process(std::vector<float>(4096, 0.0f));
    EXPECT_GT(moduletest::Rms(stereo[1]), 0.3 * moduletest::Rms(stereo[0]));
    EXPECT_GT(moduletest::Rms(stereo[0]), 1e-3);
}

TEST_F(DelayStereo, RobustAtEverySetting)
{
    moduletest::SweepRobustness(&MakeDelay, 10.0f);
}

} // namespace

} // namespace DelayStereoTests_
