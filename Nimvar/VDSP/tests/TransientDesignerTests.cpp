/*
 * Tests the mono transient designer node and its engine with synthetic hits, sines, noise and
 * silence. TDRig runs the node block by block and measures its gain over a window of each hit.
 * Engine tests leave the node out and call Configure, then SetParameter, then Process. The
 * comparison tests give two engines the same settings and input, run one through its own Process
 * and pass the other's state to transient_before::Process, then compare meters and either output
 * or detector states. They rely on CreateNewTransientDesigner returning a TDImpl, whose fields
 * they read directly.
 */
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "DynamicsSweep.h"
#include "VDSP/FX/VDSPTransientDesigner.h"
#include "reference/TransientDesignerBefore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace TransientDesignerTests_ {

using namespace VDSP;
using moduletest::TestSong;

namespace {

class TransientDesignerModule : public brontel::test::AudioThreadTest
{
protected:
    // Called once for the suite, before the first test makes a node or an engine.
    static void SetUpTestSuite() { moduletest::StartLibrary(); }
};

constexpr float kRate = 48000.0f;
constexpr int kPeriod = 12000;  // a hit every 0.25 s

// Decaying 200 Hz hits.
std::vector<float> Hits(int count)
{
    std::vector<float> s(static_cast<size_t>(count * kPeriod));
    for (size_t i = 0; i < s.size(); ++i) {
        // Time restarts with each hit. A period holds exactly 50 cycles of 200 Hz and the level
        // falls to exp(-5), under 1 %, so the hits join without a click that the detector could
        // take for an onset.
        const double t = static_cast<double>(i % kPeriod) / kRate;
        s[i] = static_cast<float>(0.5 * std::exp(-t / 0.05) * std::sin(2.0 * M_PI * 200.0 * t));
    }
    return s;
}

// Sets up one mono node and holds the output and meters of the latest Run. The node keeps its
// states between calls, so a second Run continues where the first ended.
struct TDRig
{
    explicit TDRig(int block = 128) : song(kRate, block), block(block)
    {
        node = VDSPTransientDesigner::New();
        // The voice is fetched only after this set-up.
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = node->GetVoice(0);
    }
    ~TDRig() { node->Release(); }

    void Run(const std::vector<float>& in)
    {
        // Frames after the last whole block keep this zero; a length that is a multiple of the
        // block size avoids them.
        out.assign(in.size(), 0.0f);
        meters.clear();
        for (size_t at = 0; at + static_cast<size_t>(block) <= in.size(); at += static_cast<size_t>(block)) {
            voice->SetAudioIn(0, in.data() + at);
            voice->SetAudioOut(0, out.data() + at);
            // The check covers the node's processing alone; storing the meter afterwards may
            // allocate.
            EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
            meters.push_back(voice->m_controlOut[0]->load());
        }
    }

    // Gain in dB over a window of each hit from the fourth on.
    double WindowGainDb(const std::vector<float>& in, int from, int to) const
    {
        double num = 0.0, den = 0.0;
        // Only complete hits count. The input needs at least five: with fewer, both sums stay 0
        // and the result is not a number. Index 4 begins one second in, long after the glides have
        // ended.
        for (size_t hit = 4; (hit + 1) * kPeriod <= in.size(); ++hit)
            for (int i = from; i < to; ++i) {
                const size_t k = hit * kPeriod + static_cast<size_t>(i);
                num += static_cast<double>(out[k]) * out[k];
                den += static_cast<double>(in[k]) * in[k];
            }
        // A ratio of energies, hence 10 and not 20: doubling the amplitude gives 10 * log10(4),
        // about 6.02 dB.
        return 10.0 * std::log10(num / den);
    }

    TestSong song;
    int block;
    VDSPTransientDesigner* node;
    VDSPNode::VDSPVoice* voice;
    std::vector<float> out, meters;
};

TEST_F(TransientDesignerModule, PortsTextsAndIdentity)
{
    TDRig rig;
    VDSPTransientDesigner* td = rig.node;
    // Fatal, because the loop below reads six ports.
    ASSERT_EQ(6, td->GetControlInCount());
    const char* names[] = {"WetMix", "Attack", "Sustain", "Gain", "Sensitivity", "Linked"};
    const float defaults[] = {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(names[i], td->GetControlIn(i)->Name());
        EXPECT_FLOAT_EQ(defaults[i], td->GetControlIn(i)->GetValue());
    }
    EXPECT_STREQ("Meter", td->GetControlOut(0)->Name());
    EXPECT_STREQ("In1", td->GetAudioIn(0)->Name());
    EXPECT_STREQ("Out1", td->GetAudioOut(0)->Name());
    EXPECT_STREQ("Orvandel/FX/A-TransientDesigner", td->GetDescriptorString());
    EXPECT_EQ(nullptr, td->Copy());
    EXPECT_EQ(nullptr, VDSPTransientDesignerConvertParam::New());

    // The text is the engine's setting, whatever value is asked about.
    char text[64];
    // The engine stands at 0.5, so the answer is zero decibels and not the 12 dB that 0.9 would
    // give.
    td->GetControlIn(1)->ConvertToText(0.9f, text, sizeof text);
    // 0.5 - 0.5 is -0 under the audio thread's downward rounding.
    EXPECT_TRUE(std::string(text) == "0.00 dB" || std::string(text) == "-0.00 dB") << text;
    td->GetControlIn(0)->ConvertToText(0.0f, text, sizeof text);
    EXPECT_STREQ("100 %", text);
    // Typed text is in the parameter's unit.
    EXPECT_FLOAT_EQ(1.0f, td->GetControlIn(1)->ConvertFromText("15"));
    // Attack runs linearly from -15 to 15 dB, so 6 becomes (6 + 15) / 30 = 0.7.
    EXPECT_FLOAT_EQ(0.7f, td->GetControlIn(1)->ConvertFromText("6"));
    // Sustain has the wider range of -24 to 24 dB, and its lower end maps to 0.
    EXPECT_FLOAT_EQ(0.0f, td->GetControlIn(2)->ConvertFromText("-24"));

    td->GetControlIn(1)->SetValue(0.75f);
    std::vector<float> silence(128, 0.0f);
    // The text comes from the engine, which learns of the new port value only when a block runs.
    // The result is (0.75 - 0.5) * 30 = 7.50 dB.
    rig.Run(silence);
    td->GetControlIn(1)->ConvertToText(0.0f, text, sizeof text);
    EXPECT_STREQ("7.50 dB", text);
}

TEST_F(TransientDesignerModule, EngineParameters)
{
    std::unique_ptr<TransientDesigner> engine(CreateNewTransientDesigner());
    EXPECT_EQ(6, engine->GetParameterCount());
    EXPECT_EQ(1, engine->GetOutputParameterCount());
    // The engine's own starting sensitivity, which differs from the 0.5 that the node's port
    // starts with.
    EXPECT_FLOAT_EQ(0.725f, engine->GetParameterValue(4));
    EXPECT_FLOAT_EQ(0.5f, engine->GetParameter(1));
    // The buffer starts with other text, so a display call that wrote nothing would fail the
    // comparison.
    char text[64] = "x";
    // Takes the value in the parameter's unit, where SetParameter takes 0 to 1. The display turns
    // 0.72 into a whole percentage padded to three digits.
    engine->SetParameterValue(4, 0.72f);
    engine->GetParameterDisplay(4, text, sizeof text);
    EXPECT_STREQ("072 %", text);
    engine->GetParameterDisplay(5, text, sizeof text);
    EXPECT_STREQ("0.00 ", text);
    engine->SetParameter(2, 1.0f);
    EXPECT_FLOAT_EQ(24.0f, engine->GetParameterValue(2));
    engine->GetParameterName(2, text, sizeof text);
    // The engine calls this parameter Release while the node's port is named Sustain. Index 2 is
    // what ties them together, not the name.
    EXPECT_STREQ("Release", text);
    // Out of range: ignored, read as 0.
    engine->SetParameter(6, 0.3f);
    EXPECT_EQ(0.0f, engine->GetParameter(6));
    EXPECT_EQ(0.0f, engine->GetParameterValue(6));
    EXPECT_EQ(0.0f, engine->GetOutputParameter(1));
    // The two conversions treat a bad index differently: this one gives 0, the reverse one below
    // hands the value back unchanged.
    EXPECT_EQ(0.0f, engine->ConvertParameter01ToParameterValue(7, 0.4f));
    EXPECT_EQ(0.4f, engine->ConvertParameterValueToParameter01(7, 0.4f));
    // Unconfigured: processing does nothing.
    float in = 1.0f, out = -1.0f;
    float* outs[1] = {&out};
    const float* ins[1] = {&in};
    // Configure has not been called, so the -1 in the output must survive.
    engine->Process(outs, ins, 1, 1);
    EXPECT_EQ(-1.0f, out);
}

TEST_F(TransientDesignerModule, NeutralAndDrySettingsPassTheSignal)
{
    const std::vector<float> hits = Hits(4);
    {
        TDRig rig;
        rig.Run(hits);
        // Exact equality: at neutral settings the gain has to be exactly 1, not merely close to
        // it. The 48000 frames are 375 whole blocks, so none is left unprocessed.
        for (size_t i = 0; i < hits.size(); ++i)
            ASSERT_EQ(hits[i], rig.out[i]);
        EXPECT_FLOAT_EQ(0.0f, rig.meters.back());
    }
    {
        TDRig rig;
        rig.node->GetControlIn(0)->SetValue(0.0f);
        // The other controls go to their extremes, make-up gain included, to show that none of
        // them reaches the dry signal.
        rig.node->GetControlIn(1)->SetValue(1.0f);
        rig.node->GetControlIn(2)->SetValue(0.0f);
        rig.node->GetControlIn(3)->SetValue(1.0f);
        // The comparison starts at 4096, twice the glide length, because earlier frames may still
        // contain wet signal while WetMix moves to 0.
        rig.Run(hits);
        // After the 2048-sample glides.
        for (size_t i = 4096; i < hits.size(); ++i)
            ASSERT_EQ(hits[i], rig.out[i]);
    }
}

TEST_F(TransientDesignerModule, GainIsAMakeUpInDecibels)
{
    TDRig rig;
    rig.node->GetControlIn(3)->SetValue(1.0f);  // +12 dB
    const std::vector<float> hits = Hits(6);
    rig.Run(hits);
    // Attack and Sustain are neutral, so the gain is the same over a whole hit. The last 64 of the
    // 72000 frames fill no block and stay zero, but they hold so little of the decayed hit that
    // the result barely moves.
    EXPECT_NEAR(12.0, rig.WindowGainDb(hits, 0, kPeriod), 0.01);
}

// Attack above neutral lifts the onsets, below softens them; Sustain does
// the same for the tails.
TEST_F(TransientDesignerModule, AttackAndSustainShaping)
{
    const std::vector<float> hits = Hits(8);
    const int onsetEnd = 480;              // first 10 ms of a hit
    const int tailFrom = 4800, tailTo = 9600;  // 100 to 200 ms
    struct Case
    {
        float attack, sustain;
        // The expected direction of the gain in each window; 0 means that the window is not judged
        // by itself in that case.
        int onsetSign, tailSign;
    };
    const Case cases[] = {{1.0f, 0.5f, +1, 0}, {0.0f, 0.5f, -1, 0}, {0.5f, 1.0f, 0, +1}, {0.5f, 0.0f, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.attack) + " / " + std::to_string(c.sustain));
        TDRig rig;
        rig.node->GetControlIn(1)->SetValue(c.attack);
        rig.node->GetControlIn(2)->SetValue(c.sustain);
        rig.Run(hits);
        const double onset = rig.WindowGainDb(hits, 0, onsetEnd);
        const double tail = rig.WindowGainDb(hits, tailFrom, tailTo);
        if (c.onsetSign > 0) {
            EXPECT_GT(onset, 1.0);
            // The tail must stay behind the onset. A plain volume boost would pass the first check
            // but not this one.
            EXPECT_GT(onset, tail + 1.0);
            // The meter is read once per block and moves with the hits, so the highest reading is
            // taken rather than the last.
            float peak = 0.0f;
            for (float m : rig.meters)
                peak = std::fmax(peak, m);
            EXPECT_GT(peak, 0.05f);  // boosts show on the meter
        } else if (c.onsetSign < 0) {
            EXPECT_LT(onset, -1.0);
            // Compared with the tail for the same reason: the cut has to belong to the onset.
            EXPECT_LT(onset, tail - 1.0);
        }
        if (c.tailSign > 0) {
            EXPECT_GT(tail, 1.0);
        } else if (c.tailSign < 0) {
            EXPECT_LT(tail, -1.0);
        }
        EXPECT_TRUE(moduletest::AllFinite(rig.out));
    }
}

TEST_F(TransientDesignerModule, SilenceStaysSilent)
{
    TDRig rig;
    // All three boosts are at the top, so the smallest non-zero sample the engine might add would
    // be raised and seen.
    rig.node->GetControlIn(1)->SetValue(1.0f);
    rig.node->GetControlIn(2)->SetValue(1.0f);
    rig.node->GetControlIn(3)->SetValue(1.0f);
    const std::vector<float> silence(48000, 0.0f);
    rig.Run(silence);
    for (float s : rig.out)
        ASSERT_EQ(0.0f, s);
}

// The engine must not sound different with the block size (a glide may end
// inside a block), nor when a linked pair carries the same signal twice.
TEST_F(TransientDesignerModule, BlockSizeAndLinkedPairsKeepTheOutput)
{
    const std::vector<float> hits = Hits(3);
    // The first five parameters; Linked depends on the channel count and is set separately.
    const float settings[5] = {0.7f, 1.0f, 0.2f, 0.6f, 0.3f};
    auto run = [&](int channels, int block) {
        std::unique_ptr<TransientDesigner> engine(CreateNewTransientDesigner());
        engine->Configure(kRate, channels);
        // Set after Configure and before the first block, so the glides run during the opening
        // frames, where a dependence on block size would show.
        for (int i = 0; i < 5; ++i)
            engine->SetParameter(i, settings[i]);
        engine->SetParameter(5, channels > 1 ? 1.0f : 0.0f);
        std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(hits.size()));
        float peakMeter = 0.0f;
        for (size_t at = 0; at < hits.size(); at += static_cast<size_t>(block)) {
            // The last block may be shorter: 36000 frames in blocks of 4096 leave 3232. Unlike
            // TDRig::Run, this loop processes them too.
            const int frames = static_cast<int>(std::min(hits.size() - at, static_cast<size_t>(block)));
            const float* ins[2] = {hits.data() + at, hits.data() + at};
            // With one channel, channels - 1 is 0 and both pointers name the same buffer, so the
            // array holds two valid pointers in either layout.
            float* outs[2] = {out[0].data() + at, out[channels - 1].data() + at};
            EXPECT_NO_ALLOCATION(engine->Process(outs, ins, frames, channels));
            peakMeter = std::max(peakMeter, engine->GetOutputParameter(0));
        }
        // Shows that the engine did boost something; otherwise untouched outputs could match each
        // other.
        EXPECT_GT(peakMeter, 0.05f);
        return out;
    };
    // Blocks of 4096 are longer than a glide, so the reference has its glides end in mid-block.
    const std::vector<std::vector<float>> reference = run(1, 4096);
    struct Case
    {
        int channels, block;
    };
    // A block of 1 cuts a glide at each frame, and 2047 ends one frame short of the 2048-sample
    // glide. The pairs repeat the mono signal with Linked on.
    const Case cases[] = {{1, 1}, {1, 100}, {1, 2047}, {2, 128}, {2, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, block " + std::to_string(c.block));
        const std::vector<std::vector<float>> out = run(c.channels, c.block);
        for (const std::vector<float>& channel : out)
            for (size_t i = 0; i < hits.size(); ++i)
                ASSERT_EQ(reference[0][i], channel[i]) << "frame " << i;
    }
}

// The gain's power of ten inline against the library's: the detector keeps
// its bits (the meter is the same) and the output stays within -120 dB of the
// former kernel's, relative to its peak, sample by sample, over hits, sines
// across the band, noise, silence and the extreme settings, with glides
// running, at both rates and in every channel layout.
TEST_F(TransientDesignerModule, OutputStaysWithinTheBoundOfTheFormerKernel)
{
    enum Signal { kDrumHits, kSines, kNoise, kSilenceThenHits, kLoud, kQuiet };
    struct Case
    {
        const char* name;
        Signal signal;
        float rate;
        int channels;
        float linked;
        float settings[5];  // wet, attack, sustain, gain, sensitivity
    };
    const Case cases[] = {
        {"hits, neutral", kDrumHits, 44100.0f, 1, 0.0f, {1.0f, 0.5f, 0.5f, 0.5f, 0.725f}},
        {"hits, attack up, sustain down", kDrumHits, 44100.0f, 1, 0.0f, {1.0f, 1.0f, 0.0f, 0.5f, 0.725f}},
        {"hits, attack down, sustain up", kDrumHits, 96000.0f, 1, 0.0f, {1.0f, 0.0f, 1.0f, 0.7f, 0.2f}},
        {"hits, all at the top", kDrumHits, 96000.0f, 1, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"hits, all at the bottom", kDrumHits, 44100.0f, 1, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"sines, half wet", kSines, 44100.0f, 1, 0.0f, {0.5f, 0.9f, 0.2f, 0.4f, 0.5f}},
        {"sines", kSines, 96000.0f, 1, 0.0f, {1.0f, 0.1f, 0.9f, 0.5f, 1.0f}},
        {"noise", kNoise, 44100.0f, 1, 0.0f, {1.0f, 1.0f, 1.0f, 0.5f, 0.0f}},
        {"silence, then hits", kSilenceThenHits, 44100.0f, 1, 0.0f, {1.0f, 1.0f, 0.0f, 0.5f, 0.725f}},
        {"loud", kLoud, 44100.0f, 1, 0.0f, {1.0f, 1.0f, 0.0f, 0.5f, 0.725f}},
        {"quiet", kQuiet, 96000.0f, 1, 0.0f, {1.0f, 0.0f, 1.0f, 0.5f, 0.725f}},
        {"stereo linked", kDrumHits, 44100.0f, 2, 1.0f, {1.0f, 0.8f, 0.3f, 0.5f, 0.725f}},
        {"stereo apart", kSines, 96000.0f, 2, 0.0f, {1.0f, 0.8f, 0.3f, 0.5f, 0.725f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(c.rate)));
        // One second of signal, whatever the rate.
        const int frames = static_cast<int>(c.rate);
        std::vector<std::vector<float>> in(static_cast<size_t>(c.channels), std::vector<float>(frames));
        // A fixed start makes the noise the same on each run. It is not restarted for the second
        // channel, which would get different noise from the first.
        unsigned noise = 12345u;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i) {
                const double t = static_cast<double>(i) / c.rate;
                const double inHit = std::fmod(t, 0.25);
                // The first channel's hits are at 60 Hz and the second's at 100 Hz, so linking has
                // two different signals to combine.
                const double hit = 0.8 * std::exp(-inHit / 0.04) * std::sin(2.0 * M_PI * (60.0 + 40.0 * ch) * inHit);
                double v = 0.0;
                switch (c.signal) {
                case kDrumHits: v = hit; break;
                case kSines: {
                    // Bursts from 30 Hz to 18 kHz, a new pitch every 0.1 s.
                    const int step = static_cast<int>(t / 0.1);
                    const double f = 30.0 * std::pow(600.0, (step % 20) / 19.0);
                    // Bursts alternate between full level and a twentieth of it, 26 dB lower, so
                    // the detector has to rise and fall again and again.
                    v = 0.5 * std::sin(2.0 * M_PI * f * t) * (step % 2 == 0 ? 1.0 : 0.05);
                    break;
                }
                case kNoise:
                    // Unsigned arithmetic wraps by definition, so the sequence is well defined and
                    // does not depend on the platform's signed overflow.
                    noise = noise * 1664525u + 1013904223u;
                    // The upper 24 bits divided by 2^24 give a value from 0 to just under 1,
                    // centred by the 0.5. The factor grows from 0.1 to 0.6 over each half second.
                    v = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * (0.1 + std::fmod(t, 0.5));
                    break;
                case kSilenceThenHits: v = t < 0.3 ? 0.0 : hit; break;
                // Peaks can come near 32, far above full scale; the quiet case below stays under
                // 1e-4.
                case kLoud: v = 40.0 * hit; break;
                case kQuiet: v = 1e-4 * hit; break;
                }
                in[static_cast<size_t>(ch)][static_cast<size_t>(i)] = static_cast<float>(v);
            }

        std::unique_ptr<TransientDesigner> engines[2] = {std::unique_ptr<TransientDesigner>(CreateNewTransientDesigner()),
                                                         std::unique_ptr<TransientDesigner>(CreateNewTransientDesigner())};
        std::vector<std::vector<float>> out[2];
        // Both engines get the same calls in the same order, so differences later on come from the
        // processing alone.
        for (int e = 0; e < 2; ++e) {
            engines[e]->Configure(c.rate, c.channels);
            for (int i = 0; i < 5; ++i)
                engines[e]->SetParameter(i, c.settings[i]);
            engines[e]->SetParameter(5, c.linked);
            out[e].assign(static_cast<size_t>(c.channels), std::vector<float>(frames));
        }
        // The former kernel works on this engine's fields. That engine's own Process is never
        // called, so its states and meter are the former kernel's alone.
        TDImpl& before = static_cast<TDImpl&>(*engines[1]);
        for (int at = 0; at < frames; at += 128) {
            if (at == frames / 2) {
                // Halfway, the settings glide to their mirror images.
                for (int e = 0; e < 2; ++e)
                    for (int i = 1; i < 5; ++i)
                        engines[e]->SetParameter(i, 1.0f - c.settings[i]);
            }
            // At 44100 frames the last block has 68 frames; at 96000 all 750 blocks are full.
            const int n = std::min(128, frames - at);
            const float* ins[2] = {in[0].data() + at, in[static_cast<size_t>(c.channels - 1)].data() + at};
            float* now[2] = {out[0][0].data() + at, out[0][static_cast<size_t>(c.channels - 1)].data() + at};
            float* then[2] = {out[1][0].data() + at, out[1][static_cast<size_t>(c.channels - 1)].data() + at};
            engines[0]->Process(now, ins, n, c.channels);
            transient_before::Process(before, then, ins, n, c.channels);
            // Checked after each block, so a detector that drifts apart is caught near the frame
            // where it starts and not at the end.
            ASSERT_EQ(engines[1]->GetOutputParameter(0), engines[0]->GetOutputParameter(0)) << "frame " << at;
        }
        for (int ch = 0; ch < c.channels; ++ch) {
            const std::vector<float>& now = out[0][static_cast<size_t>(ch)];
            const std::vector<float>& then = out[1][static_cast<size_t>(ch)];
            float peak = 0.0f;
            // The bound scales with the former output's peak: at a peak of 0.5 a sample may differ
            // by 5e-7. An output that is all zero allows no difference.
            for (float s : then)
                peak = std::max(peak, std::fabs(s));
            double worst = 0.0;
            int worstAt = 0;
            for (int i = 0; i < frames; ++i) {
                // Subtracted in double, so the measurement does not round away the small
                // differences it looks for.
                const double difference = std::fabs(static_cast<double>(now[static_cast<size_t>(i)]) - then[static_cast<size_t>(i)]);
                if (difference > worst) {
                    worst = difference;
                    worstAt = i;
                }
            }
            EXPECT_LE(worst, 1e-6 * peak) << "channel " << ch << ", frame " << worstAt << ", peak " << peak;
        }
    }
}

// Runs the designer and the former kernel side by side over in, block by
// block: after each block the meters agree and every detector state is
// within 1e-12 of the former one. lastFast: the designer's first fast state
// at the end.
void RunBesideTheFormerKernel(const std::vector<std::vector<float>>& in, float rate, int channels, float linked,
                              int block, const float (&settings)[5], bool countAllocations, double& lastFast)
{
    // The fatal assertions below return from this function only, which also has to be void for
    // them. That is why the end state comes back through a reference and why callers ask
    // HasFatalFailure before going on. All channels must have as many frames as the first.
    const int frames = static_cast<int>(in[0].size());
    std::unique_ptr<TransientDesigner> now(CreateNewTransientDesigner());
    std::unique_ptr<TransientDesigner> then(CreateNewTransientDesigner());
    for (TransientDesigner* engine : {now.get(), then.get()}) {
        engine->Configure(rate, channels);
        for (int i = 0; i < 5; ++i)
            engine->SetParameter(i, settings[i]);
        engine->SetParameter(5, linked);
    }
    // The casts give access to the states and the meter, which the TransientDesigner interface
    // does not expose as fields.
    auto& current = static_cast<TDImpl&>(*now);
    auto& before = static_cast<TDImpl&>(*then);
    // One block long and reused, since the audio itself is not compared here. Both pairs are
    // allocated before the loop, outside any allocation check.
    std::vector<float> out[2] = {std::vector<float>(static_cast<size_t>(block)),
                                 std::vector<float>(static_cast<size_t>(block))};
    std::vector<float> reference[2] = {out[0], out[1]};
    // Frames beyond the last whole block are not run; with blocks of 37 a few may remain.
    for (int at = 0; at + block <= frames; at += block) {
        const float* ins[2] = {in[0].data() + at, in[static_cast<size_t>(channels - 1)].data() + at};
        float* outs[2] = {out[0].data(), out[1].data()};
        float* refs[2] = {reference[0].data(), reference[1].data()};
        // Only the current designer is held to allocating nothing; the former kernel runs outside
        // the check.
        if (countAllocations)
            EXPECT_NO_ALLOCATION(now->Process(outs, ins, block, channels));
        else
            now->Process(outs, ins, block, channels);
        transient_before::Process(before, refs, ins, block, channels);
        ASSERT_EQ(before.m_meter, current.m_meter) << "frame " << at;
        for (int ch = 0; ch < channels; ++ch) {
            const TDImpl::TDChannel& a = current.m_channels[ch];
            const TDImpl::TDChannel& b = before.m_channels[ch];
            // The column order gives the state number in a failure message: 0 is m_fast, 2 is
            // m_attackShaper, 6 is m_balance.
            const double states[2][7] = {
                {a.m_fast, a.m_peak, a.m_attackShaper, a.m_levelPeak, a.m_sustain, a.m_tracker, a.m_balance},
                {b.m_fast, b.m_peak, b.m_attackShaper, b.m_levelPeak, b.m_sustain, b.m_tracker, b.m_balance}};
            // The tolerance is relative to the former state, so it shrinks as the states fall:
            // 5e-13 at 0.5. A state of exactly 0 has to match exactly.
            for (int k = 0; k < 7; ++k)
                ASSERT_LE(std::fabs(states[0][k] - states[1][k]), 1e-12 * std::fabs(states[1][k]))
                    << "state " << k << ", channel " << ch << ", frame " << at;
        }
    }
    // Reached only when every block agreed; after a failure the caller's value is left as it was.
    lastFast = current.m_channels[0].m_fast;
}

// A quiet input after hits lets the detector's states fall for seconds, past
// the level where its soft maxima stop deciding anything and on to where they
// settle: every state follows the former kernel, block by block, at either
// rate, in every layout and with the settings at their extremes. (The former
// kernel, built here without optimisation, may round a product's sign apart
// from the library's build under the audio thread's rounding: a unit in the
// last place, far below what one lost comparison moves.)
TEST_F(TransientDesignerModule, FallingStatesFollowTheFormerKernel)
{
    // The three tails are exact zeros, noise of at most 1e-6 either way, and the same hits scaled
    // to 1e-5.
    enum Tail { kSilence, kNearSilence, kQuietHits };
    struct Case
    {
        const char* name;
        Tail tail;
        float rate;
        int channels;
        float linked;
        int block;
        float settings[5];  // wet, attack, sustain, gain, sensitivity
    };
    const Case cases[] = {
        {"silence, neutral", kSilence, 44100.0f, 1, 0.0f, 128, {1.0f, 0.5f, 0.5f, 0.5f, 0.725f}},
        {"silence, attack up, sustain down", kSilence, 96000.0f, 1, 0.0f, 37, {1.0f, 1.0f, 0.0f, 0.5f, 0.725f}},
        {"near silence, all at the top", kNearSilence, 44100.0f, 1, 0.0f, 128, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"hits below the floor, all at the bottom", kQuietHits, 44100.0f, 1, 0.0f, 500, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"stereo linked", kNearSilence, 44100.0f, 2, 1.0f, 128, {1.0f, 0.8f, 0.3f, 0.5f, 0.725f}},
        {"stereo apart", kSilence, 96000.0f, 2, 0.0f, 128, {0.5f, 0.2f, 0.9f, 0.5f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Half a second of hits, then five seconds of the tail.
        const int loud = static_cast<int>(c.rate / 2);
        const int frames = loud + static_cast<int>(5.0f * c.rate);
        std::vector<std::vector<float>> in(static_cast<size_t>(c.channels), std::vector<float>(frames));
        unsigned noise = 777u;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i) {
                const double t = static_cast<double>(i) / c.rate;
                const double inHit = std::fmod(t, 0.125);
                const double hit = std::exp(-inHit / 0.03) * std::sin(2.0 * M_PI * (90.0 + 30.0 * ch) * inHit);
                // Advanced on each frame, used or not, so the noise in the tail does not depend on
                // the kind of tail.
                noise = noise * 1664525u + 1013904223u;
                const double white = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
                double v = 0.7 * hit;
                if (i >= loud)
                    v = c.tail == kSilence ? 0.0 : c.tail == kNearSilence ? 2e-6 * white : 1e-5 * hit;
                in[static_cast<size_t>(ch)][static_cast<size_t>(i)] = static_cast<float>(v);
            }
        double lastFast = 0.0;
        // The allocation check is on here, so it also covers states that have fallen very low.
        RunBesideTheFormerKernel(in, c.rate, c.channels, c.linked, c.block, c.settings, true, lastFast);
        // A fatal failure inside the helper does not stop this test by itself. Going on would also
        // check lastFast while it still holds its initial 0, and that would pass without proving
        // anything.
        if (HasFatalFailure())
            return;
        // The fall went below the level where the skipped maxima stop deciding.
        EXPECT_LT(lastFast, 0.005);
    }
}

// Loud passages, where the detector leaves out the soft maxima whose bound
// cannot beat the states they meet: every state follows the former kernel,
// which computes them all, block by block, and so does the meter.
TEST_F(TransientDesignerModule, StatesFollowTheFormerKernelWhereSoftMaximaAreLeftOut)
{
    enum Signal { kHits, kDenseHits, kBursts, kNoise };
    struct Case
    {
        const char* name;
        Signal signal;
        float rate;
        int channels;
        float linked;
        int block;
        float settings[5];  // wet, attack, sustain, gain, sensitivity
    };
    // Blocks of 37 do not divide the hit period, so block edges fall at changing places within the
    // hits.
    const Case cases[] = {
        {"hits, neutral", kHits, 44100.0f, 1, 0.0f, 32, {1.0f, 0.5f, 0.5f, 0.5f, 1.0f}},
        {"hits, more attack", kHits, 96000.0f, 1, 0.0f, 128, {1.0f, 0.8f, 0.5f, 0.5f, 0.725f}},
        {"dense hits, more sustain", kDenseHits, 44100.0f, 1, 0.0f, 37, {1.0f, 0.5f, 0.8f, 0.5f, 0.725f}},
        {"bursts, the extremes", kBursts, 44100.0f, 1, 0.0f, 128, {1.0f, 1.0f, 0.0f, 1.0f, 0.0f}},
        {"noise, stereo apart", kNoise, 96000.0f, 2, 0.0f, 128, {0.5f, 0.0f, 1.0f, 0.0f, 1.0f}},
        {"dense hits, stereo linked", kDenseHits, 44100.0f, 2, 1.0f, 64, {1.0f, 0.3f, 0.7f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int frames = static_cast<int>(3.0f * c.rate);
        std::vector<std::vector<float>> in(static_cast<size_t>(c.channels), std::vector<float>(frames));
        unsigned noise = 4242u;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i) {
                const double t = static_cast<double>(i) / c.rate;
                // Dense hits come 16 times a second instead of 4, so each one starts while the one
                // before is still strong. That is the only difference between the two hit signals.
                const double period = c.signal == kDenseHits ? 0.0625 : 0.25;
                const double inHit = std::fmod(t, period);
                // Falls from 1.5 to just above 0.5 within a second and then jumps back, so a hit
                // can arrive below the level the detector still holds from earlier ones, or well
                // above it.
                const double level = 1.5 - std::fmod(t, 1.0);  // the hits' levels step down each second
                const double hit = level * std::exp(-inHit / 0.08) * std::sin(2.0 * M_PI * (70.0 + 50.0 * ch) * inHit);
                noise = noise * 1664525u + 1013904223u;
                const double white = static_cast<double>(noise >> 8) / 16777216.0 - 0.5;
                double v = hit;
                // A tenth of a second at 0.9, then two tenths at 0.01, about 39 dB lower: the
                // states meet a sudden rise and a long fall in turn.
                if (c.signal == kBursts)
                    v = std::sin(2.0 * M_PI * 440.0 * t) * (static_cast<int>(t / 0.1) % 3 == 0 ? 0.9 : 0.01);
                else if (c.signal == kNoise)
                    v = white * (0.05 + std::fmod(t, 0.5));
                in[static_cast<size_t>(ch)][static_cast<size_t>(i)] = static_cast<float>(v);
            }
        double lastFast = 0.0;
        // Allocations are not counted in this run. The end state is not judged either, since these
        // inputs are not meant to die away.
        RunBesideTheFormerKernel(in, c.rate, c.channels, c.linked, c.block, c.settings, false, lastFast);
        // Stops at the first case that fails, so later cases do not bury its message.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(TransientDesignerModule, RobustnessSweep)
{
    // The sweep gets a function and not a node, so it can make as many new nodes as it needs.
    dynamicstest::RobustnessSweep([] { return static_cast<VDSPNode*>(VDSPTransientDesigner::New()); }, 2000.0f);
}

} // namespace

} // namespace TransientDesignerTests_
