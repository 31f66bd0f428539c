/*
 * Checks the mono amplifier and the stereo mixer at two levels: as a single voice working on
 * buffers the rig owns, and as an effect inside the host adaptor. Gains are typed as text or set
 * on the ports, blocks are run, and the output is compared with the expected ramp or with the
 * ratio of RMS levels. A gain starts from silence after a reset and takes one block to arrive, so
 * tests of a settled level run one block first. Processing goes through an allocation check
 * throughout.
 */
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "AudioThreadFloatingPoint.h"
#include "VDSP/DSPTables.h"
#include "VDSP/Mixer/VAmpM.h"
#include "VDSP/Mixer/VStereoMixer.h"
#include "VDSP/VDSPModuleCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace MixerModuleTests_ {

using namespace VDSP;
using moduletest::Rms;
using moduletest::ScopedRegistry;
using moduletest::TestSong;

namespace {

class MixerModules : public brontel::test::AudioThreadTest
{
protected:
    static void SetUpTestSuite() { moduletest::StartLibrary(); }

    // Sets a parameter from the text a user would type.
    static void Type(VDSPNode* node, int index, const char* text)
    {
        VDSPPortControlIn* port = node->GetControlIn(index);
        // The port stores values on its own scale, so the text has to pass through that same
        // port's converter. For an Amp port "0 dB" becomes the value v for which FastPow2(v) -
        // kGainOffset is about 1, not the number 0.
        port->SetValue(port->ConvertFromText(text));
    }
};

// One mono amplifier voice over a block of the song's length.
struct AmpRig
{
    // The voice is handed the raw addresses of both buffers, so tests may overwrite their contents
    // but must not resize them. The full kMaxBlock size lets one rig serve each block length used
    // here.
    explicit AmpRig(int block, float rate = 44100.0f) : song(rate, block), in(moduletest::kMaxBlock), out(moduletest::kMaxBlock)
    {
        node = VAmpM::New();
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = node->GetVoice(0);
        voice->SetAudioIn(0, in.data());
        voice->SetAudioOut(0, out.data());
    }
    // Gives up the reference that New returned; the rig keeps the node as a plain pointer, so
    // nothing else here would.
    ~AmpRig() { node->Release(); }
    void Run() { EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song)); }

    TestSong song;
    std::vector<float> in;
    std::vector<float> out;
    VAmpM* node;
    VDSPNode::VDSPVoice* voice;
};

TEST_F(MixerModules, AmpPortsAndIdentity)
{
    VAmpM* amp = VAmpM::New();
    ASSERT_EQ(1, amp->GetControlInCount());
    ASSERT_EQ(1, amp->GetAudioInCount());
    ASSERT_EQ(1, amp->GetAudioOutCount());
    EXPECT_EQ(0, amp->GetControlOutCount());
    EXPECT_STREQ("Amp", amp->GetControlIn(0)->Name());
    EXPECT_STREQ("In", amp->GetAudioIn(0)->Name());
    EXPECT_STREQ("Out", amp->GetAudioOut(0)->Name());
    EXPECT_EQ(VDSPPortArray::sc_amp_log, amp->GetControlIn(0)->GetConvert());
    EXPECT_STREQ("Orvandel/Mixer/A-Amp", amp->GetDescriptorString());
    EXPECT_EQ(VDSPNode::TheClass(), VAmpM::TheClass()->Parent());
    amp->Release();
}

TEST_F(MixerModules, AmpReachesTheGainItsTextStandsFor)
{
    struct Case
    {
        const char* text;
        double gain;
        double tolerance;  // relative; the fast power of two is within 0.4 %
    };
    // The gains are 10^(dB / 20): -6 dB gives 10^-0.3 = 0.501187 and 36 dB gives 10^1.8 = 63.0957.
    const Case cases[] = {
        {"0 dB", 1.0, 0.005}, {"-6 dB", 0.501187, 0.005}, {"36 dB", 63.0957, 0.005}, {"12 dB", 3.98107, 0.005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AmpRig rig(128);
        // 128 frames hold only about 1.28 cycles of 441 Hz. Input and output are measured over the
        // same frames, so the incomplete cycle cancels out of the ratio.
        const std::vector<float> sine = moduletest::Sine(128, 441.0f, 44100.0f, 0.25f);
        std::copy(sine.begin(), sine.end(), rig.in.begin());
        Type(rig.node, 0, c.text);
        rig.Run();  // the fade-in from silence
        rig.Run();
        const double ratio = Rms(rig.out.data(), 128) / Rms(sine);
        EXPECT_NEAR(c.gain, ratio, c.gain * c.tolerance);
    }
}

TEST_F(MixerModules, AmpSilenceIsExactlyZero)
{
    AmpRig rig(64);
    // A huge input exposes even a tiny leftover gain: 1e-10 would still give 1e20.
    std::fill(rig.in.begin(), rig.in.end(), 1e30f);
    Type(rig.node, 0, "-oo dB");
    for (int block = 0; block < 3; ++block) {
        // The buffer is refilled with -1 before each block, so a voice that skips writing when
        // silent would fail as well.
        std::fill(rig.out.begin(), rig.out.end(), -1.0f);
        rig.Run();
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(0.0f, rig.out[static_cast<size_t>(i)]);
    }
}

TEST_F(MixerModules, AmpRampsLinearlyAcrossEachBlock)
{
    // A block of one frame must reach the target in a single step, while 4096 frames add up the
    // most rounding error.
    for (int block : {1, 64, 128, 4096}) {
        SCOPED_TRACE(block);
        AmpRig rig(block);
        std::fill(rig.in.begin(), rig.in.end(), 1.0f);
        Type(rig.node, 0, "0 dB");
        const float v = rig.node->GetControlIn(0)->GetValue();
        // The expected gain uses the same fast power of two as the port's scale, so its error of
        // up to 0.4 % stays out of this much tighter comparison.
        const float target = FastPow2(v) - VConvertAmpLog::kGainOffset;

        // Each step may round down by one unit: the error grows with the block.
        const float tolerance = 1e-6f + 2e-7f * static_cast<float>(block);

        // After a reset the gain fades in from silence and arrives on the last frame.
        rig.Run();
        // Frame i has already taken i + 1 steps: in a block of 64 the first frame is at 1/64 of
        // the target and the last one exactly on it.
        for (int i = 0; i < block; ++i)
            ASSERT_NEAR(target * (i + 1) / block, rig.out[static_cast<size_t>(i)], tolerance);
        EXPECT_NEAR(target, rig.out[static_cast<size_t>(block - 1)], tolerance);

        // A new value moves in a straight line across the next block.
        Type(rig.node, 0, "-6 dB");
        const float lower = FastPow2(rig.node->GetControlIn(0)->GetValue()) - VConvertAmpLog::kGainOffset;
        rig.Run();
        // From 1.0 down to 0.5 over 64 frames, the first frame is at 1 - 0.5/64 = 0.992 and the
        // last at 0.5. Rounding left over from the first ramp adds to that of the second, hence
        // the doubled tolerance.
        for (int i = 0; i < block; ++i)
            ASSERT_NEAR(target + (lower - target) * (i + 1) / block, rig.out[static_cast<size_t>(i)], 2 * tolerance);

        // Reset starts from silence again.
        rig.node->Reset();
        rig.Run();
        // With 64 frames this is about 0.5/64 = 0.0078. A gain that had survived the reset would
        // give about 0.5 at once.
        EXPECT_NEAR(lower / block, rig.out[0], 1e-4f);
    }
}

TEST_F(MixerModules, AmpBlockOfNoFramesChangesNothing)
{
    AmpRig rig(32);
    std::fill(rig.in.begin(), rig.in.end(), 1.0f);
    rig.Run();
    rig.song.SetBlock(0);
    // The marker shows whether an empty block writes to the output at all.
    std::fill(rig.out.begin(), rig.out.end(), -1.0f);
    rig.Run();
    EXPECT_EQ(-1.0f, rig.out[0]);
    rig.song.SetBlock(32);
    rig.Run();
    // Still at the target: no jump from a lost or doubled step.
    EXPECT_NEAR(rig.out[31], rig.out[0], 1e-5f);
    // A division by the frame count of zero could leave an infinite or NaN gain for the blocks
    // that follow.
    EXPECT_TRUE(moduletest::AllFinite(rig.out));
}

// The gain module in an effect slot: a dual-mono pair, "-6 dB" halves the signal.
TEST_F(MixerModules, AmpInTheHostHalvesAStereoSignal)
{
    ScopedRegistry registry;
    RegisterModuleCatalogue();
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (int block : {1, 64, 128, 4096}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, block " + std::to_string(block));
            TestSong song(rate, block);
            VDSPNodeAdaptor host;
            host.SetEffect(0, song, true);
            host.Reset();
            // The amplifier has one input and one output, so the host needs a second node for the
            // right channel.
            ASSERT_NE(nullptr, host.GetSecondNode());
            VDSPPortControlIn* amp = host.GetParameterPort(0);
            // SetParameter takes a position from 0 to 1, so the text is converted with
            // ConvertFromText01 and not with ConvertFromText, which gives the port's own scale.
            host.SetParameter(0, amp->ConvertFromText01("-6 dB"));

            const int frames = 16384;
            const std::vector<float> left = moduletest::Sine(frames, 1000.0f, rate, 0.5f);
            // The channels differ in level as well as in pitch. If they were swapped, the left
            // would measure about 0.25 and the right about 1.0 in place of 0.5.
            const std::vector<float> right = moduletest::Sine(frames, 250.0f, rate, 0.25f);
            std::vector<float> outLeft(frames), outRight(frames);
            for (int at = 0; at + block <= frames; at += block) {
                const float* inputs[2] = {left.data() + at, right.data() + at};
                float* outputs[2] = {outLeft.data() + at, outRight.data() + at};
                EXPECT_NO_ALLOCATION(host.ProcessStereo(inputs, outputs, song));
            }
            // Past the first block's fade-in.
            const int from = block;
            // Leaves out one block at each end. With blocks of 4096 that is 16384 - 8192 = 8192
            // frames, starting at frame 4096.
            const int count = frames - 2 * block > 0 ? frames - 2 * block : 0;
            if (count < 1024)
                continue;
            const double gainLeft = Rms(outLeft.data() + from, count) / Rms(left.data() + from, count);
            const double gainRight = Rms(outRight.data() + from, count) / Rms(right.data() + from, count);
            // -6 dB is 0.5012 and not exactly one half. The tolerance covers the fast power's 0.4
            // %, which is 0.002 here.
            EXPECT_NEAR(0.5012, gainLeft, 0.003);
            EXPECT_NEAR(0.5012, gainRight, 0.003);
        }
    }
}

// ---------------------------------------------------------------------------
// Stereo mixer

struct MixerRig
{
    explicit MixerRig(int block) : song(44100.0f, block)
    {
        // The vectors get their size before their addresses go to the voice, since growing them
        // later would move the storage.
        for (auto* v : {&in1, &in2, &out1, &out2})
            v->assign(moduletest::kMaxBlock, 0.0f);
        node = VStereoMixer::New();
        node->InitializeSongInfo(song, VDSPNode::kNodeTypeMono);
        voice = node->GetVoice(0);
        voice->SetAudioIn(0, in1.data());
        voice->SetAudioIn(1, in2.data());
        voice->SetAudioOut(0, out1.data());
        voice->SetAudioOut(1, out2.data());
    }
    ~MixerRig() { node->Release(); }
    void Run() { EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song)); }

    TestSong song;
    std::vector<float> in1, in2, out1, out2;
    VStereoMixer* node;
    VDSPNode::VDSPVoice* voice;
};

TEST_F(MixerModules, MixerPortsAndIdentity)
{
    VStereoMixer* mixer = VStereoMixer::New();
    ASSERT_EQ(2, mixer->GetControlInCount());
    EXPECT_STREQ("Amp", mixer->GetControlIn(0)->Name());
    EXPECT_STREQ("Width", mixer->GetControlIn(1)->Name());
    EXPECT_EQ(VDSPPortArray::sc_amp_log, mixer->GetControlIn(0)->GetConvert());
    EXPECT_EQ(VDSPPortArray::sc_double, mixer->GetControlIn(1)->GetConvert());
    EXPECT_FLOAT_EQ(1.0f, mixer->GetControlIn(1)->GetValue());
    EXPECT_FLOAT_EQ(0.0f, mixer->GetControlIn(1)->GetMin());
    // GetMax is on the port's own scale, so 18 dB has to be converted before the two can be
    // compared.
    EXPECT_FLOAT_EQ(mixer->GetControlIn(0)->ConvertFromText("18 dB"), mixer->GetControlIn(0)->GetMax());
    EXPECT_STREQ("In2", mixer->GetAudioIn(1)->Name());
    EXPECT_STREQ("Out2", mixer->GetAudioOut(1)->Name());
    EXPECT_STREQ("Orvandel/Mixer/A-VStereoMixer", mixer->GetDescriptorString());
    mixer->Release();
}

TEST_F(MixerModules, WidthZeroIsMonoAndWidthOnePassesTheChannels)
{
    MixerRig rig(128);
    const std::vector<float> a = moduletest::Sine(128, 440.0f, 44100.0f, 0.5f);
    const std::vector<float> b = moduletest::Sine(128, 1234.0f, 44100.0f, 0.3f);
    std::copy(a.begin(), a.end(), rig.in1.begin());
    std::copy(b.begin(), b.end(), rig.in2.begin());
    // The gain is worked out from whatever value the Amp port starts with, so the test does not
    // depend on that default.
    const float gain = FastPow2(rig.node->GetControlIn(0)->GetValue()) - VConvertAmpLog::kGainOffset;

    rig.Run();  // fade-in
    rig.Run();
    for (int i = 0; i < 128; ++i) {
        ASSERT_NEAR(a[static_cast<size_t>(i)] * gain, rig.out1[static_cast<size_t>(i)], 2e-5f);
        ASSERT_NEAR(b[static_cast<size_t>(i)] * gain, rig.out2[static_cast<size_t>(i)], 2e-5f);
    }

    // Each output mixes its own channel by d = (width + 1) / 2 and the other by 1 - d. Width 1
    // gives 1 and 0, so the channels pass unmixed; width 0 gives one half of each, the mono
    // average checked below.
    rig.node->GetControlIn(1)->SetValue(0.0f);
    rig.Run();  // the width glides
    rig.Run();
    for (int i = 0; i < 128; ++i) {
        const float mono = (a[static_cast<size_t>(i)] + b[static_cast<size_t>(i)]) / 2.0f * gain;
        ASSERT_NEAR(mono, rig.out1[static_cast<size_t>(i)], 2e-5f);
        ASSERT_NEAR(mono, rig.out2[static_cast<size_t>(i)], 2e-5f);
    }
    // The side signal is gone (within the glide's rounding).
    std::vector<float> side(128);
    for (int i = 0; i < 128; ++i)
        side[static_cast<size_t>(i)] = rig.out1[static_cast<size_t>(i)] - rig.out2[static_cast<size_t>(i)];
    EXPECT_LT(Rms(side), 1e-6);
}

TEST_F(MixerModules, MixerSilenceAndRamps)
{
    MixerRig rig(64);
    // Opposite inputs make a pure side signal: the mono part is zero, so the output shows gain
    // times width directly.
    std::fill(rig.in1.begin(), rig.in1.begin() + 64, 1.0f);
    std::fill(rig.in2.begin(), rig.in2.begin() + 64, -1.0f);
    rig.node->GetControlIn(0)->SetValue(rig.node->GetControlIn(0)->ConvertFromText("-oo dB"));
    rig.Run();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0.0f, rig.out1[static_cast<size_t>(i)]);

    // A fresh gain fades in over one block; a width change glides across the next.
    rig.node->GetControlIn(0)->SetValue(rig.node->GetControlIn(0)->ConvertFromText("0 dB"));
    const float gain = FastPow2(rig.node->GetControlIn(0)->GetValue()) - VConvertAmpLog::kGainOffset;
    // The width still stands at 1 here, so only the gain moves in this block.
    rig.Run();
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(gain * (i + 1) / 64.0f, rig.out1[static_cast<size_t>(i)], 1e-5f);
    rig.node->GetControlIn(1)->SetValue(0.0f);
    rig.Run();
    for (int i = 0; i < 64; ++i) {
        // Out1 = (2d - 1) * gain for inputs +1 / -1, d = (width + 1) / 2.
        const float width = 1.0f - (i + 1) / 64.0f;
        // Halfway, at i = 31, the width is 0.5, so the outputs are at plus and minus half the
        // gain.
        ASSERT_NEAR(width * gain, rig.out1[static_cast<size_t>(i)], 1e-5f);
        ASSERT_NEAR(-width * gain, rig.out2[static_cast<size_t>(i)], 1e-5f);
    }
    EXPECT_NEAR(0.0f, rig.out1[63], 1e-6f);

    // Reset through the node returns to gain 0 and width 1.
    rig.node->Reset();
    rig.Run();
    // After the reset both ramps run in the same block: the gain climbs from 0 and the width falls
    // from 1 to the 0 still set on the port. On the first frame that is gain/64 * 63/64.
    EXPECT_NEAR(gain * (1.0f - 1.0f / 64.0f) / 64.0f, rig.out1[0], 1e-5f);
}

TEST_F(MixerModules, MixerInTheHostIsOneStereoNode)
{
    ScopedRegistry registry;
    RegisterModuleCatalogue();
    for (int block : {1, 64, 128, 4096}) {
        SCOPED_TRACE(block);
        TestSong song(48000.0f, block);
        VDSPNodeAdaptor host;
        host.SetEffect(1, song, true);
        host.Reset();
        // The mixer takes both channels itself, so a second node would process the signal twice or
        // split the pair.
        ASSERT_EQ(nullptr, host.GetSecondNode());
        host.SetParameter(1, 0.0f);
        const int frames = 16384;
        const std::vector<float> left = moduletest::Sine(frames, 300.0f, 48000.0f, 0.5f);
        const std::vector<float> right(frames, 0.0f);
        std::vector<float> outLeft(frames), outRight(frames);
        for (int at = 0; at + block <= frames; at += block) {
            const float* inputs[2] = {left.data() + at, right.data() + at};
            float* outputs[2] = {outLeft.data() + at, outRight.data() + at};
            EXPECT_NO_ALLOCATION(host.ProcessStereo(inputs, outputs, song));
        }
        // Gain and width both move during the first block; the second is left out as a margin.
        const int from = 2 * block;
        const int count = frames - from;
        if (count < 1024)
            continue;
        // Mono: both sides carry half the left signal.
        EXPECT_NEAR(0.5, Rms(outLeft.data() + from, count) / Rms(left.data() + from, count), 0.005);
        // The right output is also compared with the left input, because the right input is silent
        // and its RMS of zero cannot be a divisor. A result of 0.5 further requires the untouched
        // Amp parameter to start at about unity gain.
        EXPECT_NEAR(0.5, Rms(outRight.data() + from, count) / Rms(left.data() + from, count), 0.005);
        EXPECT_TRUE(moduletest::AllFinite(outLeft));
    }
}

} // namespace

} // namespace MixerModuleTests_
