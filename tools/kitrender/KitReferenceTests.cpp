// The kit keeps its sound while its code is made faster: each factory drum
// alone and the demo beat, rendered with a fixed random seed as
// `kitrender --seed 1` renders them, stay within -100 dB of the reference
// renders in references/ (relative to the reference's peak, sample by
// sample), at 44.1 and 96 kHz.
//
// The references are 24-bit FLAC at half scale (the demo beat peaks above
// full scale); their rounding stays below -120 dB of the quietest drum's
// peak. DISABLED_WriteTheReferenceRenders writes them again, only when a
// change of sound is meant.

#include "KitHost.h"

#include "HomeSandbox.h"

#include "application/VApplicationFolders.h"
#include "VDSP/SimdPath.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace KitReferenceTests_ {

namespace {

constexpr unsigned kBlock = 128;
constexpr double kTempo = 120.0;
constexpr uint32_t kSeed = 1;
// Stored at half scale: the demo beat's peak goes past 1.
constexpr float kStoredScale = 0.5f;
// -100 dB.
constexpr double kAllowedRelativeError = 1e-5;

struct ReferenceRender
{
    const char* name;
    int engine; // the engine playing alone, or -1 for the demo beat
    unsigned rate;
};

std::vector<ReferenceRender> TheRenders()
{
    std::vector<ReferenceRender> renders;
    for (unsigned rate : {44100u, 96000u}) {
        for (int e = 0; e < static_cast<int>(KitHost::kNumberOfEngines); ++e)
            renders.push_back({"drum", e, rate});
        renders.push_back({"demo", -1, rate});
    }
    return renders;
}

std::string FileName(const ReferenceRender& render)
{
    std::string name = render.engine < 0 ? std::string("demo") : "drum" + std::to_string(render.engine);
    return name + "-" + std::to_string(render.rate) + ".flac";
}

void PrintTo(const ReferenceRender& render, std::ostream* out)
{
    *out << FileName(render);
}

std::string TestName(const ::testing::TestParamInfo<ReferenceRender>& info)
{
    std::string name = FileName(info.param);
    name = name.substr(0, name.find('.'));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
};

// One bar: the engine's hit on the first sixteenth with the others silent,
// or the demo beat on every engine; the voices on the fixed seed.
bool Render(const ReferenceRender& render, Stereo& out, std::string& error)
{
    KitHost host;
    if (!host.Load(BRONTEL_PLUGIN_PATH, error))
        return false;
    host.Start(static_cast<float>(render.rate), kBlock, kTempo);
    std::string state = host.GetState();
    if (state.empty()) {
        error = "no state";
        return false;
    }
    for (unsigned e = 0; e < KitHost::kNumberOfEngines; ++e) {
        std::string pattern;
        if (render.engine < 0)
            pattern = KitHost::DemoPattern(e);
        else
            pattern = static_cast<int>(e) == render.engine ? "x..............." : "................";
        if (!KitHost::SetPattern(state, e, pattern, error))
            return false;
    }
    host.SetState(state);
    if (!host.SetRandomSeed(kSeed)) {
        error = "the instrument took no seed";
        return false;
    }
    const unsigned long frames = static_cast<unsigned long>(16.0 * host.SamplesPerSixteenth() + 0.5);
    std::vector<std::vector<float>> data(KitHost::kNumberOfOutputs, std::vector<float>(kBlock));
    float* outputs[KitHost::kNumberOfOutputs];
    for (unsigned c = 0; c < KitHost::kNumberOfOutputs; ++c)
        outputs[c] = data[c].data();
    out.left.clear();
    out.right.clear();
    host.Play();
    for (unsigned long at = 0; at < frames; at += kBlock) {
        const unsigned n = static_cast<unsigned>(std::min<unsigned long>(kBlock, frames - at));
        host.RenderBlock(outputs, n);
        out.left.insert(out.left.end(), outputs[0], outputs[0] + n);
        out.right.insert(out.right.end(), outputs[1], outputs[1] + n);
    }
    return true;
}

// A stereo file at the rate, its samples divided by storedScale.
bool ReadStereo(const std::string& path, unsigned rate, float storedScale, Stereo& out, std::string& error)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot open " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * 2);
    const bool ok = info.channels == 2 && info.samplerate == static_cast<int>(rate) &&
                    sf_readf_float(file, interleaved.data(), info.frames) == info.frames;
    sf_close(file);
    if (!ok) {
        error = path + " is not a whole stereo file at " + std::to_string(rate) + " Hz";
        return false;
    }
    out.left.resize(static_cast<size_t>(info.frames));
    out.right.resize(static_cast<size_t>(info.frames));
    for (size_t f = 0; f < out.left.size(); ++f) {
        out.left[f] = interleaved[2 * f] / storedScale;
        out.right[f] = interleaved[2 * f + 1] / storedScale;
    }
    return true;
}

bool ReadReference(const std::string& path, unsigned rate, Stereo& out, std::string& error)
{
    return ReadStereo(path, rate, kStoredScale, out, error);
}

bool WriteReference(const std::string& path, unsigned rate, const Stereo& render, std::string& error)
{
    SF_INFO info = {};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    std::vector<float> interleaved;
    interleaved.reserve(render.left.size() * 2);
    for (size_t f = 0; f < render.left.size(); ++f) {
        interleaved.push_back(render.left[f] * kStoredScale);
        interleaved.push_back(render.right[f] * kStoredScale);
    }
    const sf_count_t frames = static_cast<sf_count_t>(render.left.size());
    const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

// Every sample of now within -100 dB of the reference's peak.
void ExpectWithin100dB(const Stereo& now, const Stereo& reference)
{
    ASSERT_EQ(reference.left.size(), now.left.size());
    float peak = 0.0f;
    for (size_t f = 0; f < reference.left.size(); ++f)
        peak = std::max({peak, std::fabs(reference.left[f]), std::fabs(reference.right[f])});
    ASSERT_GT(peak, 0.01f) << "the reference is silent";
    double worst = 0.0;
    size_t worstFrame = 0;
    for (size_t f = 0; f < reference.left.size(); ++f) {
        ASSERT_TRUE(std::isfinite(now.left[f]) && std::isfinite(now.right[f])) << "frame " << f;
        const double error = std::max(std::fabs(double(now.left[f]) - reference.left[f]),
                                      std::fabs(double(now.right[f]) - reference.right[f]));
        if (error > worst) {
            worst = error;
            worstFrame = f;
        }
    }
    const double relative = worst / peak;
    EXPECT_LE(relative, kAllowedRelativeError)
        << 20.0 * std::log10(relative) << " dB at frame " << worstFrame << " (peak " << peak << ")";
}

// The build tree's factory content, in a home of the test's own.
class SeededKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    }

    sandbox::HomeSandbox m_sandbox;
};

// kitrender --seed with the path forced (a process of its own, since the
// library picks its path when it loads), checking in the library's log that
// it took it.
class VectorPaths : public SeededKit
{
protected:
    bool RenderOnPath(VDSP::SimdPath path, unsigned rate, Stereo& out)
    {
        const std::string name = VDSP::SimdPathName(path);
        const std::string wav = m_sandbox.Root() + "/" + name + ".wav";
        const std::string log = m_sandbox.Root() + "/" + name + ".log";
        const std::string command = "BRONTEL_DEBUG=1 BRONTEL_SIMD=" + name + " " + KITRENDER_PATH +
                                    " --demo --bars 1 --seed " + std::to_string(kSeed) + " --rate " +
                                    std::to_string(rate) + " '" + wav + "' > '" + log + "' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(0, status) << command;
        const std::string said = sandbox::ReadFile(log);
        EXPECT_NE(std::string::npos, said.find("Vector path of the voice kernels: " + name + " (BRONTEL_SIMD)"))
            << said.substr(0, 2000);
        std::string error;
        const bool read = status == 0 && ReadStereo(wav, rate, 1.0f, out, error);
        EXPECT_TRUE(read) << error;
        return read;
    }
};

class KitReference : public SeededKit, public ::testing::WithParamInterface<ReferenceRender>
{
};

TEST_P(KitReference, TheSeededRenderStaysWithin100dBOfTheReference)
{
    const ReferenceRender& render = GetParam();
    std::string error;
    Stereo reference;
    ASSERT_TRUE(ReadReference(std::string(KIT_REFERENCE_FOLDER) + "/" + FileName(render), render.rate, reference,
                              error))
        << error;
    Stereo now;
    ASSERT_TRUE(Render(render, now, error)) << error;
    ExpectWithin100dB(now, reference);
}

INSTANTIATE_TEST_SUITE_P(FactoryDrumsAndDemoBeat, KitReference, ::testing::ValuesIn(TheRenders()), TestName);

// The same seed renders the same bits twice: a difference between runs
// would hide in the comparison's allowance.
TEST_F(SeededKit, TheSeedMakesTheRenderRepeatable)
{
    const ReferenceRender demo = {"demo", -1, 44100};
    Stereo first, second;
    std::string error;
    ASSERT_TRUE(Render(demo, first, error)) << error;
    ASSERT_TRUE(Render(demo, second, error)) << error;
    EXPECT_TRUE(first.left == second.left && first.right == second.right);
}

// The library picks its vector path when it loads (BRONTEL_SIMD forces one):
// the baseline path renders the demo beat within the reference, and every
// wider path the processor runs within -100 dB of the baseline's render.
TEST_F(VectorPaths, EveryPathRendersTheDemoBeatAsTheBaselineDoes)
{
    for (unsigned rate : {44100u, 96000u}) {
        const ReferenceRender demo = {"demo", -1, rate};
        SCOPED_TRACE(FileName(demo));
        std::string error;
        Stereo reference, baseline;
        ASSERT_TRUE(ReadReference(std::string(KIT_REFERENCE_FOLDER) + "/" + FileName(demo), rate, reference, error))
            << error;
        ASSERT_TRUE(RenderOnPath(VDSP::SimdPath::kSse2, rate, baseline));
        ExpectWithin100dB(baseline, reference);
        for (VDSP::SimdPath path : {VDSP::SimdPath::kAvx2, VDSP::SimdPath::kAvx512}) {
            if (!VDSP::SimdPathSupported(path)) {
                std::cout << "[  SKIPPED ] the " << VDSP::SimdPathName(path) << " path: this processor lacks it\n";
                continue;
            }
            SCOPED_TRACE(VDSP::SimdPathName(path));
            Stereo wide;
            ASSERT_TRUE(RenderOnPath(path, rate, wide));
            ExpectWithin100dB(wide, baseline);
        }
    }
}

// Writes the references into the source tree: run only when the sound is
// meant to change, and listen to the result.
TEST_F(SeededKit, DISABLED_WriteTheReferenceRenders)
{
    for (const ReferenceRender& render : TheRenders()) {
        Stereo now;
        std::string error;
        ASSERT_TRUE(Render(render, now, error)) << error;
        const std::string path = std::string(KIT_REFERENCE_FOLDER) + "/" + FileName(render);
        ASSERT_TRUE(WriteReference(path, render.rate, now, error)) << error;
    }
}

} // namespace

} // namespace KitReferenceTests_
