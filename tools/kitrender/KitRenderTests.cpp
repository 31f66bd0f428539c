// kitrender's host drives the real instrument from Brontel.so through its VST
// interface: the kit handed over as a state chunk must sound from the
// instrument's own sequencer, stay finite, put every hit on its step and
// render without allocating; the tool saves and replays that state.

#include "KitHost.h"

#include "AllocationCounter.h"
#include "HomeSandbox.h"
#include "SignalMeasure.h"
#include "SpectrumTestSupport.h"

#include "application/VApplicationFolders.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace KitRenderTests_ {

namespace {

constexpr float kRate = 44100.0f;
constexpr unsigned kBlock = 128;
constexpr double kTempo = 120.0;

class KitRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
        for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c) {
            m_data[c].assign(kBlock, 0.0f);
            m_outputs[c] = m_data[c].data();
        }
    }

    // The instrument with the factory kit and the given patterns ("" for
    // silence), each engine's first effect slot holding the named effect
    // when one is given.
    std::unique_ptr<KitHost> MakeHost(const std::vector<std::string>& patterns,
                                      const std::vector<std::string>& effects = {})
    {
        std::unique_ptr<KitHost> host(new KitHost());
        std::string error;
        EXPECT_TRUE(host->Load(BRONTEL_PLUGIN_PATH, error)) << error;
        host->Start(kRate, kBlock, kTempo);
        std::string state = host->GetState();
        EXPECT_FALSE(state.empty());
        for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e) {
            EXPECT_TRUE(KitHost::SetPattern(state, e, e < patterns.size() ? patterns[e] : "", error)) << error;
            if (e < effects.size()) {
                EXPECT_TRUE(KitHost::SetEffect(state, static_cast<int>(e), 0, host->EffectPresetPath(effects[e]), error))
                    << error;
            }
        }
        host->SetState(state);
        return host;
    }

    // Renders whole blocks into the left and right master outputs from the
    // start of the host transport; the audio calls allocate nothing.
    void Render(KitHost& host, unsigned blocks, std::vector<float>& left, std::vector<float>& right)
    {
        left.assign(blocks * kBlock, 0.0f);
        right.assign(blocks * kBlock, 0.0f);
        host.Play();
        EXPECT_NO_ALLOCATION({
            for (unsigned b = 0; b < blocks; ++b) {
                host.RenderBlock(m_outputs, kBlock);
                for (unsigned f = 0; f < kBlock; ++f) {
                    left[b * kBlock + f] = m_outputs[0][f];
                    right[b * kBlock + f] = m_outputs[1][f];
                }
            }
        });
    }

    static double SamplesPerSixteenth() { return 15.0 * kRate / kTempo; }

    sandbox::HomeSandbox m_sandbox;
    std::vector<float> m_data[KitHost::kNumberOfOutputs];
    float* m_outputs[KitHost::kNumberOfOutputs] = {};
};

TEST_F(KitRender, DemoBeatSoundsAndStaysFinite)
{
    std::vector<std::string> demo;
    for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
        demo.push_back(KitHost::DemoPattern(e));
    std::unique_ptr<KitHost> player = MakeHost(demo);
    const unsigned blocks = static_cast<unsigned>(16 * SamplesPerSixteenth() / kBlock) + 1;
    std::vector<float> left, right;
    Render(*player, blocks, left, right);

    float peak = 0.0f;
    size_t bad = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
            ++bad;
        else
            peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    }
    EXPECT_EQ(0u, bad);
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 16.0f);
}

TEST_F(KitRender, KitWithEffectsStaysFiniteWithoutAllocating)
{
    // Every engine with an effect of a different family in its state, the
    // slot switched on by the load; the render loop must still allocate nothing.
    const std::vector<std::string> effects = {"Channel Compressor", "Delay",      "Filter", "Phaser",
                                              "Tin Can Verb",       "Distortion", "Chorus", "Bit Crusher"};
    std::unique_ptr<KitHost> player =
        MakeHost(std::vector<std::string>(KitHost::kNumberOfEngines, "x.x.x.x.x.x.x.x."), effects);
    const std::string state = player->GetState();
    for (const std::string& effect : effects)
        EXPECT_NE(std::string::npos, state.find("EffectType=\"" + effect + "\"")) << effect;
    std::vector<float> left, right;
    Render(*player, static_cast<unsigned>(16 * SamplesPerSixteenth() / kBlock), left, right);
    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    }
    EXPECT_GT(peak, 0.01f);
}

TEST_F(KitRender, EachEngineHitsOnItsStep)
{
    // A single hit per render, so the first sounding frame is its onset: the
    // frames before it are exact zeros, and the attack rises smoothly from
    // there, so any level threshold would move the onset late.
    const struct {
        const char* pattern;
        int step;
    } cases[] = {{"x...............", 0}, {".....x..........", 5}, {"...........x....", 11}};
    for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "engine " << e << " step " << c.step);
            std::vector<std::string> patterns(KitHost::kNumberOfEngines, "");
            patterns[e] = c.pattern;
            std::unique_ptr<KitHost> player = MakeHost(patterns);
            const double expected = c.step * SamplesPerSixteenth();
            const unsigned blocks = static_cast<unsigned>((expected + 2048.0) / kBlock) + 1;
            std::vector<float> left, right;
            Render(*player, blocks, left, right);
            long onset = -1;
            for (size_t i = 0; i < left.size() && onset < 0; ++i)
                if (left[i] != 0.0f || right[i] != 0.0f)
                    onset = static_cast<long>(i);
            ASSERT_GE(onset, 0) << "no sound";
            EXPECT_NEAR(expected, static_cast<double>(onset), 4.0);
        }
    }
}

// The energy of a power spectrum between lo and hi hertz: its share of the
// whole, and the largest share of one bin in it (small for noise, which
// spreads over the band).
struct Band
{
    double share;
    double largestBin;
};

Band MeasureBand(const std::vector<double>& power, double lo, double hi)
{
    const double bin = kRate / (2.0 * static_cast<double>(power.size() - 1));
    double band = 0.0;
    double all = 0.0;
    double largest = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double f = bin * static_cast<double>(k);
        all += power[k];
        if (f >= lo && f <= hi) {
            band += power[k];
            largest = std::max(largest, power[k]);
        }
    }
    return {all > 0.0 ? band / all : 0.0, band > 0.0 ? largest / band : 1.0};
}

double Share(const std::vector<double>& power, double lo, double hi)
{
    return MeasureBand(power, lo, hi).share;
}

// Seconds from the start until the last 10 ms whose peak is within 40 dB of
// the loudest.
double RingTime(const std::vector<float>& x)
{
    const size_t window = static_cast<size_t>(0.01 * kRate);
    const double loudest = brontel::test::measure::Peak(x);
    size_t last = 0;
    for (size_t at = 0; at + window <= x.size(); at += window)
        if (brontel::test::measure::Peak(x.data() + at, window) > 0.01 * loudest)
            last = at + window;
    return static_cast<double>(last) / kRate;
}

TEST_F(KitRender, EachFactoryDrumSoundsAsItsNamePromises)
{
    // One hit of each drum alone, through its engine, voice and the master
    // channel: the rendered sound, not the preset values, is measured.
    namespace sp = brontel::test::spectrum;
    enum { kKick, kSnare, kClosedHat, kOpenHat, kClap, kRim, kLowTom, kHighTom };
    std::vector<float> hit[KitHost::kNumberOfEngines];
    std::vector<double> power[KitHost::kNumberOfEngines];
    for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e) {
        std::vector<std::string> patterns(KitHost::kNumberOfEngines, "");
        patterns[e] = "x...............";
        std::unique_ptr<KitHost> player = MakeHost(patterns);
        std::vector<float> left, right;
        Render(*player, static_cast<unsigned>(kRate / kBlock), left, right);
        hit[e].resize(left.size());
        for (size_t i = 0; i < left.size(); ++i)
            hit[e][i] = 0.5f * (left[i] + right[i]);
        ASSERT_GT(brontel::test::measure::Peak(hit[e]), 0.01) << "engine " << e << " is silent";
        power[e] = sp::PowerSpectrum(hit[e], 4096);
    }
    auto fundamental = [&](int e) { return sp::PowerPeakFrequency(power[e], kRate, 30.0, 2000.0); };

    // The kick: its energy mostly below 150 Hz, around a low fundamental.
    EXPECT_GT(Share(power[kKick], 0.0, 150.0), 0.8);
    EXPECT_LT(fundamental(kKick), 100.0);

    // The snare: a drum tone, and noise spread over the upper band.
    const double snareTone = fundamental(kSnare);
    EXPECT_GT(snareTone, 100.0);
    EXPECT_LT(snareTone, 400.0);
    EXPECT_GT(Share(power[kSnare], snareTone - 30.0, snareTone + 30.0), 0.2) << "tone";
    EXPECT_GT(Share(power[kSnare], 2000.0, 10000.0), 0.15) << "noise";
    EXPECT_LT(MeasureBand(power[kSnare], 2000.0, 10000.0).largestBin, 0.05) << "noise, not a partial";

    // The hats: bright, and the open one rings longer than the closed one.
    for (int hat : {kClosedHat, kOpenHat}) {
        EXPECT_GT(sp::SpectralCentroid(power[hat], kRate, 0.0, kRate / 2.0), 6000.0) << "hat " << hat;
        EXPECT_LT(Share(power[hat], 0.0, 1000.0), 0.05) << "hat " << hat;
    }
    EXPECT_LT(RingTime(hit[kClosedHat]) * 1.5, RingTime(hit[kOpenHat]));

    // The toms: tuned between the kick and the snare, the low below the high.
    EXPECT_LT(fundamental(kKick), fundamental(kLowTom));
    EXPECT_LT(fundamental(kLowTom) * 1.2, fundamental(kHighTom));
    EXPECT_LT(fundamental(kHighTom), snareTone);
}

TEST_F(KitRender, RejectsBadPatternsAndEffects)
{
    KitHost host;
    std::string error;
    ASSERT_TRUE(host.Load(BRONTEL_PLUGIN_PATH, error)) << error;
    host.Start(kRate, kBlock, kTempo);
    std::string state = host.GetState();
    const std::string original = state;
    EXPECT_FALSE(KitHost::SetPattern(state, 0, "x..o", error));
    EXPECT_FALSE(KitHost::SetPattern(state, 0, std::string(65, 'x'), error));
    EXPECT_FALSE(KitHost::SetPattern(state, KitHost::kNumberOfEngines, "x...", error));
    EXPECT_FALSE(KitHost::SetPattern(state, 0, "x...", error, KitHost::kNumberOfPatterns));
    EXPECT_FALSE(KitHost::SetDrum(state, 0, "/nonexistent.bronteldrum", error));
    EXPECT_FALSE(KitHost::SetEffect(state, 0, 3, host.EffectPresetPath("Delay"), error));
    EXPECT_FALSE(KitHost::SetEffect(state, 0, 0, "/nonexistent.fxpreset", error));
    EXPECT_EQ(original, state) << "a refused change leaves the state alone";
    EXPECT_TRUE(KitHost::SetPattern(state, 0, std::string(64, 'x'), error)) << error;
    std::string garbage = "not a document";
    EXPECT_FALSE(KitHost::SetPattern(garbage, 0, "x", error));
    KitHost missing;
    EXPECT_FALSE(missing.Load("/nonexistent/Brontel.so", error));
}

// Runs the tool; its exit status.
int RunTool(const std::string& arguments)
{
    const int status = std::system((std::string(KITRENDER_PATH) + " " + arguments + " > /dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The 32-bit float samples of a WAV file's data chunk, interleaved.
std::vector<float> WavSamples(const std::string& wav)
{
    const size_t data = wav.find("data");
    if (data == std::string::npos || data + 8 > wav.size())
        return {};
    uint32_t bytes = 0;
    std::memcpy(&bytes, wav.data() + data + 4, sizeof bytes);
    std::vector<float> samples(std::min<size_t>(bytes, wav.size() - data - 8) / sizeof(float));
    std::memcpy(samples.data(), wav.data() + data + 8, samples.size() * sizeof(float));
    return samples;
}

// The RMS of the samples of a WAV file's data chunk.
double WavRms(const std::string& wav)
{
    const std::vector<float> samples = WavSamples(wav);
    double sum = 0.0;
    for (float x : samples)
        sum += static_cast<double>(x) * x;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST_F(KitRender, TheToolSavesTheStateItPlaysAndPlaysItBackFromAPreset)
{
    const std::string folder = m_sandbox.Documents();
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    const std::string saved = folder + "/Demo.brontel";
    ASSERT_EQ(0, RunTool("--demo --bars 1 --save-state '" + saved + "' '" + folder + "/first.wav'"));
    const std::string state = ReadWhole(saved);
    ASSERT_EQ(0u, state.find("<root StateVersion=\"2\""));
    EXPECT_NE(std::string::npos, state.find("<Step name=\"S4\""));
    ASSERT_EQ(0, RunTool("--preset '" + saved + "' --bars 1 --save-state '" + folder + "/again.brontel' '" + folder +
                         "/second.wav'"));
    EXPECT_EQ(state, ReadWhole(folder + "/again.brontel")) << "the preset comes back as it was handed over";
    const std::string first = ReadWhole(folder + "/first.wav");
    EXPECT_GT(first.size(), 44100u);
    // The noise sources are seeded afresh, so the same state plays at the same level.
    const double level = WavRms(first);
    EXPECT_GT(level, 0.01);
    EXPECT_NEAR(level, WavRms(ReadWhole(folder + "/second.wav")), 0.05 * level) << "the same state plays the same";
    EXPECT_EQ(2, RunTool("--factory /tmp/not-a-factory-folder '" + folder + "/x.wav'"));
    EXPECT_EQ(1, RunTool("--preset '" + folder + "/missing.brontel' '" + folder + "/x.wav'"));
}

TEST_F(KitRender, TheToolRendersTheSameFileTwiceOnOneSeed)
{
    const std::string folder = m_sandbox.Documents();
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    ASSERT_EQ(0, RunTool("--demo --bars 1 --seed 7 '" + folder + "/a.wav'"));
    ASSERT_EQ(0, RunTool("--demo --bars 1 --seed 7 '" + folder + "/b.wav'"));
    ASSERT_EQ(0, RunTool("--demo --bars 1 --seed 8 '" + folder + "/c.wav'"));
    // The samples, not the header: its peak chunk carries the time of writing.
    const auto samples = [&](const char* name) {
        const std::string wav = ReadWhole(folder + "/" + name);
        const size_t data = wav.find("data");
        return data == std::string::npos ? std::string() : wav.substr(data);
    };
    const std::string a = samples("a.wav");
    EXPECT_GT(a.size(), 44100u);
    EXPECT_TRUE(a == samples("b.wav"));
    EXPECT_FALSE(a == samples("c.wav")) << "the voices' noise follows the seed";
    for (const char* bad : {"-1", "4294967296", "1.5", "seven"})
        EXPECT_EQ(2, RunTool(std::string("--seed ") + bad + " '" + folder + "/x.wav'")) << bad;
}

// The effect types that draw random numbers, and where a state puts them.
struct RandomEffect
{
    const char* name;
    int engine;  // or KitHost::kMasterChain
    unsigned slot;
};
const RandomEffect kRandomEffects[] = {{"Chorus", 0, 0},       {"Ring Mod", 1, 0},
                                       {"Audio Freezer", 2, 1}, {"Japan Filter", 3, 0},
                                       {"Child Genius Filter", 4, 2}, {"Chorus", KitHost::kMasterChain, 1}};

// The level of a - b against a's, in dB.
double DifferenceDb(const std::vector<float>& a, const std::vector<float>& b)
{
    double signal = 0.0, difference = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        signal += static_cast<double>(a[i]) * a[i];
        difference += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
    }
    return 10.0 * std::log10(difference / signal);
}

// A seeded instrument renders the same bits twice with every random effect
// type in its chains, also when the effects arrive after the seed (a state
// loaded mid-render puts them in other places); another seed differs.
TEST_F(KitRender, ASeedRepeatsEveryEffectThatDrawsRandomNumbers)
{
    std::vector<std::string> demo;
    for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e)
        demo.push_back(KitHost::DemoPattern(e));
    const auto render = [&](uint32_t seed, std::vector<float>& left, std::vector<float>& right) {
        std::unique_ptr<KitHost> host = MakeHost(demo);
        std::string error;
        std::string first = host->GetState(), later = first;
        for (const RandomEffect& fx : kRandomEffects) {
            EXPECT_TRUE(KitHost::SetEffect(first, fx.engine, fx.slot, host->EffectPresetPath(fx.name), error)) << error;
            const int moved = fx.engine == KitHost::kMasterChain ? 7 : fx.engine + 1;
            EXPECT_TRUE(KitHost::SetEffect(later, moved, 2 - fx.slot, host->EffectPresetPath(fx.name), error)) << error;
        }
        host->SetState(first);
        EXPECT_TRUE(host->SetRandomSeed(seed));
        const unsigned blocks = static_cast<unsigned>(8 * SamplesPerSixteenth() / kBlock);
        std::vector<float> moreLeft, moreRight;
        Render(*host, blocks, left, right);
        host->SetState(later);
        Render(*host, blocks, moreLeft, moreRight);
        left.insert(left.end(), moreLeft.begin(), moreLeft.end());
        right.insert(right.end(), moreRight.begin(), moreRight.end());
    };
    std::vector<float> left, right, againLeft, againRight, otherLeft, otherRight;
    render(7, left, right);
    render(7, againLeft, againRight);
    render(8, otherLeft, otherRight);
    ASSERT_GT(brontel::test::measure::Rms(left), 0.01);
    EXPECT_TRUE(left == againLeft && right == againRight)
        << "the same seed differs by " << DifferenceDb(left, againLeft) << " dB";
    EXPECT_GT(DifferenceDb(left, otherLeft), -40.0) << "another seed renders nearly the same";
}

// kitrender with a chain of every random effect type writes the same file,
// byte for byte, on one seed.
TEST_F(KitRender, TheToolWritesTheSameFileTwiceOnOneSeedWithRandomEffects)
{
    const std::string folder = m_sandbox.Documents();
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    std::string effects;
    for (const RandomEffect& fx : kRandomEffects)
        effects += " --fx " + (fx.engine == KitHost::kMasterChain ? std::string("master") : std::to_string(fx.engine)) +
                   ":" + std::to_string(fx.slot) + "='" + KitHost().EffectPresetPath(fx.name) + "'";
    ASSERT_EQ(0, RunTool("--demo --bars 1 --seed 7" + effects + " '" + folder + "/a.wav'"));
    ASSERT_EQ(0, RunTool("--demo --bars 1 --seed 7" + effects + " '" + folder + "/b.wav'"));
    const std::string a = ReadWhole(folder + "/a.wav");
    EXPECT_GT(a.size(), 44100u);
    EXPECT_TRUE(a == ReadWhole(folder + "/b.wav"));
}

TEST_F(KitRender, TheToolFillsSlotsVelocitiesDrumsAndEffectsAndMeasures)
{
    const std::string folder = m_sandbox.Documents();
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    const std::string drums = std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Presets/Factory/Drums";
    const std::string saved = folder + "/Edited.brontel";
    const std::string measures = folder + "/measures.txt";
    const int status = std::system((std::string(KITRENDER_PATH) + " --pattern 'x...5...' --slot 2 --pattern '' " +
                                    "--pattern '..x.' --drum '1=" + drums + "/Snares/Snare.bronteldrum' --fx 'master:1=" +
                                    KitHost().EffectPresetPath("Delay") + "' --measure --bars 1 --seed 3 --save-state '" +
                                    saved + "' '" + folder + "/x.wav' > '" + measures + "'")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string state = ReadWhole(saved);
    EXPECT_NE(std::string::npos, state.find("<Step name=\"S4\" Ver=\"2\" State=\"true\" Velocity=\"0.55")) << "5 of 9";
    const size_t slot2 = state.find("name=\"StepPattern2\"", state.find("name=\"Engine1\""));
    const size_t slot3 = state.find("name=\"StepPattern3\"", slot2);
    ASSERT_NE(std::string::npos, slot2);
    EXPECT_NE(std::string::npos, state.substr(slot2, slot3 - slot2).find("<Step name=\"S2\"")) << "engine 1, slot 2";
    const size_t engine1 = state.find("name=\"Engine1\"");
    EXPECT_NE(std::string::npos, state.find("string=\"Snare\"", engine1));
    EXPECT_NE(std::string::npos, state.find("name=\"Effect1\""));
    const std::string printed = ReadWhole(measures);
    for (const char* figure : {"peak ", "rms ", "below 150 Hz ", "centroid ", "length -40 dB ", "fundamental 40-80 ms ",
                               "bursts in 40 ms ", "rt60 ", "echoes"})
        EXPECT_NE(std::string::npos, printed.find(figure)) << figure;
    for (const char* bad : {"--slot 24", "--drum 8=a.bronteldrum", "--drum master=a.bronteldrum", "--fx 0:3=a.fxpreset",
                            "--fx 0=a.fxpreset", "--drum '0=/nonexistent.bronteldrum'", "--pattern x..o"})
        EXPECT_EQ(2, RunTool(std::string(bad) + " '" + folder + "/x.wav'")) << bad;
}

// An effect-chain document takes the place of a whole chain, an engine's or
// the master channel's; documents without a chain are refused.
TEST_F(KitRender, TheToolLoadsEffectChains)
{
    const std::string folder = m_sandbox.Documents();
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    const std::string delay = ReadWhole(KitHost().EffectPresetPath("Delay"));
    const size_t from = delay.find("<Effect "), to = delay.rfind("</root>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    std::string effect = delay.substr(from, to - from);
    effect.replace(effect.find("name=\"Effect\""), 13, "name=\"Effect2\"");
    const std::string chain = folder + "/Echo.fxchain";
    std::ofstream(chain) << "<root>\n<EffectChain name=\"EffectChain\" FXVer=\"2.1\" IsActive=\"true\" ChainMix=\"0.25\">\n"
                         << effect << "</EffectChain>\n</root>\n";
    const std::string saved = folder + "/Chained.brontel";
    for (const std::string target : {"3", "master"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(0, RunTool("--chain '" + target + "=" + chain + "' --bars 1 --save-state '" + saved + "' '" + folder +
                             "/x.wav'"));
        const std::string state = ReadWhole(saved);
        const size_t owner = state.find(target == "3" ? "name=\"Engine3\"" : "name=\"MasterChannel\"");
        ASSERT_NE(std::string::npos, owner);
        const size_t chainAt = state.find("<EffectChain", owner);
        const std::string chained = state.substr(chainAt, state.find("</EffectChain>", chainAt) - chainAt);
        EXPECT_NE(std::string::npos, chained.find("ChainMix=\"0.25\""));
        EXPECT_NE(std::string::npos, chained.find("name=\"Effect2\""));
        EXPECT_NE(std::string::npos, chained.find("EffectType=\"Delay\""));
    }
    for (const std::string& bad : {"--chain '8=" + chain + "'", "--chain '0=" + KitHost().EffectPresetPath("Delay") + "'",
                                  std::string("--chain '0=/nonexistent.fxchain'"), std::string("--chain 0")})
        EXPECT_EQ(2, RunTool(bad + " '" + folder + "/x.wav'")) << bad;
}


// A kit document reaches the instrument as its kit loader takes one: every
// engine's sound and mix and the master channel, the patterns kept; a swing
// template moves the swung steps. Documents that are not kits, unknown
// templates and depths outside 0..1 are refused with a message.
TEST_F(KitRender, TheToolLoadsKitsAndSwingsThePatterns)
{
    const std::string folder = m_sandbox.Documents();
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    ASSERT_EQ(0, RunTool("--demo --bars 1 --seed 1 --save-state '" + folder + "/plain.brontel' '" + folder +
                         "/plain.wav'"));
    // A kit made of that state: its engines and master channel under a
    // version 2.1 root, with the master turned down and engine 1 renamed.
    std::string kit = ReadWhole(folder + "/plain.brontel");
    const size_t rootEnd = kit.find('>');
    ASSERT_NE(std::string::npos, rootEnd);
    kit.replace(0, rootEnd + 1, "<root KitVer=\"2.1\">");
    const size_t gain = kit.find("Gain=\"", kit.find("<MasterChannel"));
    ASSERT_NE(std::string::npos, gain);
    kit.replace(gain, kit.find('"', gain + 6) - gain + 1, "Gain=\"0.25\"");
    const size_t name = kit.find("<FixedString name=\"Name\" string=\"", kit.find("name=\"Engine1\""));
    ASSERT_NE(std::string::npos, name);
    kit.insert(kit.find('"', name + 34), " Kit");
    // The kit's patterns are not taken: a pattern stored in it stays silent.
    const size_t pattern = kit.find("name=\"StepPattern5\"", kit.find("name=\"Engine0\""));
    ASSERT_NE(std::string::npos, pattern);
    kit.insert(pattern, "KitOnly=\"true\" ");
    {
        std::ofstream out(folder + "/Quiet.brontelkit", std::ios::binary);
        out << kit;
    }
    ASSERT_EQ(0, RunTool("--kit '" + folder + "/Quiet.brontelkit' --demo --bars 1 --seed 1 --save-state '" + folder +
                         "/kit.brontel' '" + folder + "/kit.wav'"));
    const std::string state = ReadWhole(folder + "/kit.brontel");
    EXPECT_NE(std::string::npos, state.find("Gain=\"0.25\"", state.find("<MasterChannel")));
    const size_t engine1 = state.find("name=\"Engine1\"");
    EXPECT_LT(state.find(" Kit\" />", engine1), state.find("name=\"Engine2\"")) << "engine 1 is named by the kit";
    EXPECT_EQ(std::string::npos, state.find("KitOnly")) << "the patterns stay the state's";
    EXPECT_LT(WavRms(ReadWhole(folder + "/kit.wav")), 0.7 * WavRms(ReadWhole(folder + "/plain.wav")))
        << "the kit's master channel plays";

    // Two closed hat hits an eighth apart; "Shuffle 8th" delays the second
    // by a third of a sixteenth at full depth, and not at all at depth 0.
    const auto secondOnset = [&](const std::string& swing) {
        const std::string wav = folder + "/swing.wav";
        EXPECT_EQ(0, RunTool("--pattern '' --pattern '' --pattern 'x.x.' --bars 1 --seed 1 " + swing + " '" + wav + "'")) << swing;
        const std::vector<float> samples = WavSamples(ReadWhole(wav));
        float peak = 0.0f;
        for (float x : samples)
            peak = std::max(peak, std::fabs(x));
        for (size_t f = static_cast<size_t>(1.5 * SamplesPerSixteenth()); 2 * f < samples.size(); ++f)
            if (std::fabs(samples[2 * f]) > 0.05f * peak)
                return static_cast<double>(f);
        return -1.0;
    };
    const double straight = secondOnset("--swing 'Shuffle 8th' 0");
    // The hat's attack reaches 5 % of its peak within a few milliseconds.
    EXPECT_NEAR(2.0 * SamplesPerSixteenth() + 128.0, straight, 128.0);
    EXPECT_NEAR(straight + 0.33 * SamplesPerSixteenth(), secondOnset("--swing 'Shuffle 8th' 1"), 64.0);

    for (const std::string& bad : {"--kit '" + folder + "/plain.brontel'", std::string("--kit /nonexistent.brontelkit"),
                                  std::string("--swing Nonexistent 0.5"), std::string("--swing Push 1.5"),
                                  std::string("--swing Push -0.1"), std::string("--swing Push")})
        EXPECT_EQ(2, RunTool(bad + " '" + folder + "/x.wav'")) << bad;
}
} // namespace

namespace {

// Occurrences of the text in the whole.
size_t Occurrences(const std::string& whole, const std::string& text)
{
    size_t count = 0;
    for (size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + text.size()))
        ++count;
    return count;
}

} // namespace

// Users often copy only Brontel.so: the module looks for its factory content
// beside itself, then in the user's data folder, then in each of the
// machine's; found anywhere, the kit plays as from the build tree, and found
// nowhere, the module says once which folders it searched.
TEST_F(KitRender, ACopiedModuleFindsItsFactoryContentInTheDataFoldersOrSaysWhereItLooked)
{
    const std::string top = m_sandbox.Root() + "/modules";
    ASSERT_EQ(0, std::system(("mkdir -p '" + top + "'").c_str()));
    const std::string arguments = "--demo --bars 1 --seed 7";
    ASSERT_EQ(0, RunTool(arguments + " '" + top + "/reference.wav'"));
    const auto samples = [](const std::string& wav) {
        const size_t data = wav.find("data");
        return data == std::string::npos ? std::string() : wav.substr(data);
    };
    const std::string reference = samples(ReadWhole(top + "/reference.wav"));
    ASSERT_GT(reference.size(), 44100u);

    struct Case
    {
        const char* name;
        const char* factoryIn; // "" for nowhere
    };
    // Beside the module is where the other tests find it.
    const Case cases[] = {{"alone", ""}, {"data-home", "data"}, {"second-data-dir", "share2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = top + "/" + c.name;
        const std::vector<std::string> folders = {base + "/module", base + "/data", base + "/share1", base + "/share2"};
        for (const std::string& folder : folders)
            ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "' '" + base + "/home'").c_str()));
        ASSERT_EQ(0, std::system(("cp '" + std::string(BRONTEL_PLUGIN_PATH) + "' '" + base + "/module/'").c_str()));
        if (c.factoryIn[0] != '\0') {
            const std::string copy =
                "cp -R '" + std::string(BRONTEL_BUILD_ROOT) + "/Orvandel' '" + base + "/" + c.factoryIn + "/'";
            ASSERT_EQ(0, std::system(copy.c_str()));
        }
        // The module's own folder, not the build tree's, is the machine-wide one.
        const std::string environment = "HOME='" + base + "/home' XDG_DATA_HOME='" + folders[1] + "' XDG_DATA_DIRS='" +
                                        folders[2] + ":" + folders[3] + "' NIMVAR_SYSTEM_APPLICATION_SUPPORT= ";
        const std::string command = environment + KITRENDER_PATH + " --plugin '" + base + "/module/Brontel.so' " +
                                    arguments + " '" + base + "/out.wav' > /dev/null 2> '" + base + "/err.txt'";
        ASSERT_EQ(0, std::system(command.c_str())) << sandbox::ReadFile(base + "/err.txt");
        const std::string errors = sandbox::ReadFile(base + "/err.txt");
        const std::string rendered = samples(ReadWhole(base + "/out.wav"));
        ASSERT_EQ(reference.size(), rendered.size());
        const std::string missing = "Brontel cannot find its factory content";
        if (c.factoryIn[0] != '\0') {
            EXPECT_TRUE(rendered == reference) << "the factory kit plays";
            EXPECT_EQ(0u, Occurrences(errors, missing)) << errors;
            continue;
        }
        EXPECT_FALSE(rendered == reference);
        EXPECT_EQ(1u, Occurrences(errors, missing)) << errors;
        for (const std::string& folder : folders)
            EXPECT_EQ(1u, Occurrences(errors, "    " + folder + "/Orvandel/Brontel\n")) << errors;
    }
}

} // namespace KitRenderTests_
