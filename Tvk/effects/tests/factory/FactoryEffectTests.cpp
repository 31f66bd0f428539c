// The factory effect presets and effect-chain presets: each is written by
// the slot's or chain's own writer from the tables below, loads through the
// instrument's readers, and does what its name says, measured on the snare
// drum, the demo beat, a noise burst or a 220 Hz tone. The disabled test
// writes the documents into the source tree; the others read the copies
// laid out in the build tree.

#include "FactoryEffectTable.h"

#include "EffectTestSupport.h"

#include "AllocationCounter.h"
#include "AudioBlockFloatingPoint.h"
#include "HomeSandbox.h"
#include "SoundMeasures.h"

#include "application/VApplicationFolders.h"
#include "core/Paths.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace FactoryEffectTests_ {

namespace {

namespace fs = std::filesystem;
namespace sm = brontel::test::sound;
namespace sp = brontel::test::spectrum;
using brontel::test::measure::AmplitudeToDb;
using factoryfx::EFixture;
using factoryfx::EMeasure;
using factoryfx::SFactoryChain;
using factoryfx::SFactoryEffect;
using factoryfx::SRow;

constexpr double kRate = 44100.0;
constexpr unsigned kBlock = 128;
// Silence after each fixture, for tails to ring out in.
constexpr double kTailSeconds = 2.5;
// A freezer's gate is held from the hit for a second: its grains repeat
// what came in from the moment it closed.
constexpr size_t kReleaseAt = static_cast<size_t>(1.0 * kRate);

std::string S(const VString& text)
{
    return text.Buffer();
}

std::string SourceEffects()
{
    return std::string(BRONTEL_SOURCE_ROOT) + "/Tvk/Resources/System/Effects";
}

std::string SourceChains()
{
    return std::string(BRONTEL_SOURCE_ROOT) + "/Tvk/Resources/System/Effect Chains";
}

std::string LaidOutEffects()
{
    return std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Effects";
}

std::string LaidOutChains()
{
    return std::string(BRONTEL_BUILD_ROOT) + "/Orvandel/Brontel/System/Effect Chains";
}

std::string TypeFolder(Effect::EEffectType type)
{
    return S(Effect::EffectTypeToString(type, false));
}

std::string CategoryFolder(Effect::EEffectCategory category)
{
    return S(Effect::EffectCategoryToString(category));
}

std::string EffectPath(const std::string& root, const SFactoryEffect& preset)
{
    return root + "/" + TypeFolder(preset.type) + "/" + preset.name + ".fxpreset";
}

std::string ChainPath(const std::string& root, const SFactoryChain& chain)
{
    return root + "/" + CategoryFolder(chain.category) + "/" + chain.name + ".fxchain";
}

const SFactoryEffect* FindEffect(Effect::EEffectType type, const std::string& name)
{
    for (const SFactoryEffect& preset : factoryfx::TheFactoryEffects())
        if (preset.type == type && name == preset.name)
            return &preset;
    return nullptr;
}

// The row of a preset, or of a chain's main slot.
const SRow& RowOf(Effect::EEffectType type, const std::string& name)
{
    static const SRow none = {};
    for (const SRow& row : factoryfx::TheRows())
        if (row.type == type && name == row.preset)
            return row;
    return none;
}

const SRow& RowOf(const SFactoryChain& chain)
{
    return RowOf(chain.slots[chain.main].type, chain.slots[chain.main].preset);
}

// A stereo signal.
struct SStereo
{
    std::vector<float> left;
    std::vector<float> right;
    // Frames before the silence that follows a fixture.
    size_t length = 0;

    size_t Frames() const { return left.size(); }
    std::vector<float> Mid() const
    {
        std::vector<float> mid(left.size());
        for (size_t i = 0; i < mid.size(); ++i)
            mid[i] = 0.5f * (left[i] + right[i]);
        return mid;
    }
    std::vector<float> Side() const
    {
        std::vector<float> side(left.size());
        for (size_t i = 0; i < side.size(); ++i)
            side[i] = 0.5f * (left[i] - right[i]);
        return side;
    }
};

// A reference render of the kit tool (24-bit FLAC at half scale), or an empty signal.
SStereo ReadRender(const std::string& name)
{
    SStereo out;
    const std::string path = std::string(KIT_REFERENCE_FOLDER) + "/" + name + "-44100.flac";
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return out;
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * 2);
    const bool ok = info.channels == 2 && info.samplerate == static_cast<int>(kRate) &&
                    sf_readf_float(file, interleaved.data(), info.frames) == info.frames;
    sf_close(file);
    if (!ok)
        return out;
    for (size_t f = 0; f < static_cast<size_t>(info.frames); ++f) {
        out.left.push_back(interleaved[2 * f] * 2.0f);
        out.right.push_back(interleaved[2 * f + 1] * 2.0f);
    }
    return out;
}

// The fixtures, each followed by silence for the tail.
const SStereo& Fixture(EFixture which)
{
    static std::map<EFixture, SStereo> made;
    auto found = made.find(which);
    if (found != made.end())
        return found->second;
    SStereo signal;
    const size_t second = static_cast<size_t>(kRate);
    switch (which) {
    case EFixture::e_snare:
        signal = ReadRender("drum1");
        signal.left.resize(std::min(signal.left.size(), second / 2));
        signal.right.resize(signal.left.size());
        break;
    case EFixture::e_demo:
        signal = ReadRender("demo");
        // The beat at -6 dB, as a drum bus with headroom.
        for (float& s : signal.left)
            s *= 0.5f;
        for (float& s : signal.right)
            s *= 0.5f;
        break;
    case EFixture::e_noise:
        // The same noise on both sides, -12 dBFS peak.
        signal.left = brontel::test::measure::Noise(second, 0.25f, 11u);
        signal.right = signal.left;
        break;
    case EFixture::e_tone:
        signal.left = brontel::test::measure::Sine(220.0, 0.25, kRate, second);
        signal.right = signal.left;
        break;
    }
    // Whole blocks: a module runs the song's block length.
    signal.length = signal.left.size();
    const size_t frames = (signal.length + static_cast<size_t>(kTailSeconds * kRate) + kBlock - 1) / kBlock * kBlock;
    signal.left.resize(frames, 0.0f);
    signal.right.resize(frames, 0.0f);
    return made.emplace(which, std::move(signal)).first->second;
}

size_t FixtureLength(EFixture which)
{
    return Fixture(which).length;
}

// ---- measures

std::vector<float> Stretch(const std::vector<float>& x, size_t from, size_t to)
{
    to = std::min(to, x.size());
    from = std::min(from, to);
    return std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from), x.begin() + static_cast<std::ptrdiff_t>(to));
}

double PowerDb(double power)
{
    return 10.0 * std::log10(std::max(power, 1e-30));
}

double BandPower(const std::vector<double>& power, double lo, double hi)
{
    const double bin = kRate / (2.0 * static_cast<double>(power.size() - 1));
    double sum = 0.0;
    for (size_t k = 1; k < power.size(); ++k) {
        const double f = bin * static_cast<double>(k);
        if (f >= lo && f < hi)
            sum += power[k];
    }
    return sum;
}

double TotalPower(const std::vector<double>& power)
{
    return BandPower(power, 0.0, kRate);
}

// The transfer in dB of each 1/12-octave band from 50 Hz to 16 kHz, out against in.
std::vector<std::pair<double, double>> Transfer(const std::vector<float>& in, const std::vector<float>& out)
{
    const std::vector<double> pin = sm::WholeSpectrum(in);
    const std::vector<double> pout = sm::WholeSpectrum(out);
    std::vector<std::pair<double, double>> bands;
    for (double f = 50.0; f < 16000.0; f *= std::pow(2.0, 1.0 / 12.0)) {
        const double hi = f * std::pow(2.0, 1.0 / 12.0);
        bands.push_back({std::sqrt(f * hi), PowerDb(BandPower(pout, f, hi)) - PowerDb(BandPower(pin, f, hi))});
    }
    return bands;
}

// Crest factor (peak over RMS) in dB.
double CrestDb(const std::vector<float>& x)
{
    return AmplitudeToDb(sm::Peak(x)) - AmplitudeToDb(sm::Rms(x));
}

// How fast the sound's spectrum sweeps: the strongest rate (0.05-10 Hz) at
// which the share of one octave (700-1400 Hz) in 40 ms windows moves; 0
// when nothing sweeps.
double SweepRate(const std::vector<float>& x, size_t length)
{
    const size_t hop = static_cast<size_t>(0.02 * kRate);
    std::vector<double> trace;
    for (size_t at = 0; at + 2 * hop <= length; at += hop) {
        const std::vector<double> power = sm::WholeSpectrum(Stretch(x, at, at + 2 * hop));
        trace.push_back(BandPower(power, 700.0, 1400.0) / std::max(TotalPower(power), 1e-30));
    }
    double mean = 0.0;
    for (double v : trace)
        mean += v / static_cast<double>(trace.size());
    double best = 0.0, bestRate = 0.0;
    const double traceRate = kRate / static_cast<double>(hop);
    for (double rate = 0.05; rate <= 10.0; rate *= 1.02) {
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < trace.size(); ++i)
            sum += (trace[i] - mean) * std::polar(1.0, -2.0 * sp::kPi * rate * static_cast<double>(i) / traceRate);
        if (std::abs(sum) > best) {
            best = std::abs(sum);
            bestRate = rate;
        }
    }
    // A sweep moves the share by half its mean or more; noise alone moves it by a sixth.
    const double depth = 2.0 * best / static_cast<double>(trace.size()) / std::max(mean, 1e-30);
    return depth >= 0.5 ? bestRate : 0.0;
}

// The measure of a row on the output of a preset for its fixture.
double Measure(const SRow& row, const SStereo& in, const SStereo& out)
{
    const size_t length = FixtureLength(row.fixture);
    const std::vector<float> inMid = in.Mid(), outMid = out.Mid();
    // Spectra of the fixture's stretch and a little after it.
    const size_t spectral = std::min(inMid.size(), length + static_cast<size_t>(0.1 * kRate));
    const auto spectrum = [spectral](const std::vector<float>& x) { return sm::WholeSpectrum(Stretch(x, 0, spectral)); };
    switch (row.measure) {
    case EMeasure::e_levelDb:
        return AmplitudeToDb(sm::Rms(outMid.data(), length)) - AmplitudeToDb(sm::Rms(inMid.data(), length));
    case EMeasure::e_bandDb: {
        const std::vector<double> pin = spectrum(inMid), pout = spectrum(outMid);
        return PowerDb(BandPower(pout, row.a, row.b)) - PowerDb(BandPower(pin, row.a, row.b));
    }
    case EMeasure::e_outsideBandDb: {
        const std::vector<double> pin = spectrum(inMid), pout = spectrum(outMid);
        return PowerDb(TotalPower(pout) - BandPower(pout, row.a, row.b)) -
               PowerDb(TotalPower(pin) - BandPower(pin, row.a, row.b));
    }
    case EMeasure::e_sideDb: {
        // After the first block's ramp.
        const std::vector<float> side = out.Side();
        return AmplitudeToDb(sm::Rms(side, kBlock)) - AmplitudeToDb(sm::Rms(outMid, kBlock));
    }
    case EMeasure::e_sideChangeDb:
        return AmplitudeToDb(sm::Rms(out.Side())) - AmplitudeToDb(sm::Rms(outMid)) -
               (AmplitudeToDb(sm::Rms(in.Side())) - AmplitudeToDb(sm::Rms(inMid)));
    case EMeasure::e_firstEchoSeconds: {
        const std::vector<double> echoes = sm::EchoTimes(outMid, kRate, 2.0);
        return echoes.empty() ? 0.0 : echoes.front();
    }
    case EMeasure::e_echoCount:
        return static_cast<double>(sm::EchoTimes(outMid, kRate, 3.0).size());
    case EMeasure::e_rt60:
        return sm::Rt60(outMid, kRate);
    case EMeasure::e_crestChangeDb:
        return CrestDb(outMid) - CrestDb(inMid);
    case EMeasure::e_lengthRatio:
        return sm::LengthAbove(outMid, kRate, row.a) / sm::LengthAbove(inMid, kRate, row.a);
    case EMeasure::e_centroidRatio:
        return sp::SpectralCentroid(spectrum(outMid), kRate, 20.0, 20000.0) /
               sp::SpectralCentroid(spectrum(inMid), kRate, 20.0, 20000.0);
    case EMeasure::e_resonanceDb: {
        // The highest band between a and b against the mean of the bands below a / 2.
        double peak = -300.0, reference = 0.0;
        int below = 0;
        for (const auto& [f, db] : Transfer(Stretch(inMid, 0, length), Stretch(outMid, 0, length))) {
            if (f >= row.a && f < row.b)
                peak = std::max(peak, db);
            if (f < row.a / 2.0) {
                reference += db;
                ++below;
            }
        }
        return below > 0 ? peak - reference / below : -300.0;
    }
    case EMeasure::e_rippleDb: {
        // Deepest dip against highest peak of the transfer between a and b, over the first 100 ms.
        const size_t span = static_cast<size_t>(0.1 * kRate);
        double top = -300.0, bottom = 300.0;
        for (const auto& [f, db] : Transfer(Stretch(inMid, 0, span), Stretch(outMid, 0, span)))
            if (f >= row.a && f < row.b) {
                top = std::max(top, db);
                bottom = std::min(bottom, db);
            }
        return top - bottom;
    }
    case EMeasure::e_sweepHz:
        return SweepRate(outMid, length);
    case EMeasure::e_besideToneDb: {
        // The power away from the tone (more than 20 Hz from 220 Hz) against all of it.
        const std::vector<double> power = sm::WholeSpectrum(Stretch(outMid, 0, length));
        return PowerDb(TotalPower(power) - BandPower(power, 200.0, 240.0)) - PowerDb(TotalPower(power));
    }
    case EMeasure::e_peakHz:
        return sp::FindPeakFrequency(Stretch(outMid, length / 4, length), kRate, 20.0, 5000.0);
    case EMeasure::e_tailDb:
        return AmplitudeToDb(sm::Rms(Stretch(outMid, static_cast<size_t>(row.a * kRate), static_cast<size_t>(row.b * kRate)))) -
               AmplitudeToDb(sm::Rms(Stretch(inMid, static_cast<size_t>(row.a * kRate), static_cast<size_t>(row.b * kRate))));
    case EMeasure::e_burstCount:
        return static_cast<double>(sm::BurstTimes(outMid, kRate, row.a, 12.0).size());
    }
    return 0.0;
}

class FactoryEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fxtest::StartLibraries();
        m_sandbox.Set(VApplication::VApplicationFolders::kSystemApplicationSupportVariable, BRONTEL_BUILD_ROOT);
    }
    void TearDown() override
    {
        Effect::UninitializeClass();
        EffectChain::UninitializeClass();
    }

    // What the instrument does with a slot the editor built, before it plays.
    static void Arm(Effect& slot)
    {
        slot.PushAllParameterValues();
        slot.PushActiveStatus(slot.IsActive());
        slot.SetTargetMix(slot.GetMix(ModulationSources::e_actual));
        slot.SetPushedLevel(slot.GetLevel());
    }

    // A slot of the preset, made from its table row as the writer makes it.
    VObjectRef<Effect> Make(const SFactoryEffect& preset)
    {
        VObjectRef<Effect> slot(Effect::New(), true);
        slot->UpdateSongInfo(m_song.Info());
        slot->SetEffectType(preset.type, m_song.Info(), false);
        slot->SetActive(true);
        slot->SetLevel(preset.level);
        for (unsigned p = 0; p < Effect::GetNumberOfParametersForEffect(preset.type); ++p)
            slot->SetParameter(preset.values[p], p, ModulationSources::e_actual);
        if (preset.mix >= 0.0f)
            slot->SetMix(preset.mix, ModulationSources::e_actual);
        slot->SetPresetName((std::string("$S$/") + preset.name).c_str());
        Arm(*slot);
        return slot;
    }

    VObjectRef<EffectChain> Make(const SFactoryChain& chain)
    {
        VObjectRef<EffectChain> made(EffectChain::New(), true);
        made->UpdateSongInfo(m_song.Info());
        for (unsigned s = 0; s < 3; ++s) {
            if (chain.slots[s].preset == nullptr)
                continue;
            const SFactoryEffect* preset = FindEffect(chain.slots[s].type, chain.slots[s].preset);
            EXPECT_NE(nullptr, preset) << chain.name << " slot " << s;
            if (preset == nullptr)
                continue;
            VObjectRef<Effect> slot = Make(*preset);
            VObjectRef<Effect> previous;
            made->SetEffect(slot.Get(), s, previous);
        }
        made->SetActive(true);
        made->SetMix(chain.mix);
        made->SetPresetName(("$S$/" + CategoryFolder(chain.category) + "/" + chain.name).c_str());
        return made;
    }

    VObjectRef<Effect> LoadEffect(const std::string& path)
    {
        VObjectRef<Effect> slot(Effect::New(), true);
        slot->UpdateSongInfo(m_song.Info());
        EXPECT_TRUE(slot->LoadFromFile(VString(path.c_str()))) << path;
        return slot;
    }

    VObjectRef<EffectChain> LoadChain(const std::string& path)
    {
        VObjectRef<EffectChain> chain(EffectChain::New(), true);
        chain->UpdateSongInfo(m_song.Info());
        EXPECT_TRUE(chain->LoadFromFile(VString(path.c_str()))) << path;
        return chain;
    }

    // The fixture through the slot or chain in blocks, as the audio thread
    // runs it: no allocation, the audio thread's floating-point settings.
    SStereo Run(const std::function<void(const float**, float**, unsigned, size_t)>& process, EFixture which)
    {
        const SStereo& in = Fixture(which);
        SStereo out;
        out.left.assign(in.Frames(), 0.0f);
        out.right.assign(in.Frames(), 0.0f);
        brontel::test::AllocationCounter allocations;
        {
            brontel::test::AudioThreadFloatingPoint fp;
            for (size_t at = 0; at < in.Frames(); at += kBlock) {
                const unsigned frames = static_cast<unsigned>(std::min<size_t>(kBlock, in.Frames() - at));
                const float* input[2] = {in.left.data() + at, in.right.data() + at};
                float* output[2] = {out.left.data() + at, out.right.data() + at};
                process(input, output, frames, at);
            }
        }
        EXPECT_EQ(0, allocations.Count());
        EXPECT_EQ(0, allocations.FreeCount());
        return out;
    }

    // A freezer's gate is held for a second, as a player holds it.
    std::function<void(const float**, float**, unsigned, size_t)> Processor(Effect& slot)
    {
        const bool freezer = slot.GetEffectType() == Effect::e_audioFreezer;
        return [this, &slot, freezer](const float** in, float** out, unsigned frames, size_t at) {
            if (freezer)
                slot.PushParameterValue(at < kReleaseAt ? 1.0f : 0.0f, 0);
            slot.Process(in, out, frames, false, m_song.Info());
        };
    }

    std::function<void(const float**, float**, unsigned, size_t)> Processor(EffectChain& chain)
    {
        return [this, &chain](const float** in, float** out, unsigned frames, size_t) {
            float* input[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
            float* scratch[2] = {m_scratch[0], m_scratch[1]};
            chain.Process(input, out, scratch, frames, m_song.Info());
        };
    }

    // On the snare: clean, within 6 dB of its peak, and the tail ends.
    template <typename TObject>
    void ExpectCleanOnTheSnare(TObject& played, const std::string& what)
    {
        ExpectCleanOutput(Fixture(EFixture::e_snare), Run(played, EFixture::e_snare), what);
        ExpectTheTailEnds(Processor(played), played.GetLengthOfTail(), what);
    }

    // The row's measure within its bounds on a fresh load, then clean on the snare on another.
    template <typename TObject>
    void ExpectItDoesWhatItsRowSays(const SRow& row, const std::function<VObjectRef<TObject>()>& load,
                                    const std::string& what)
    {
        SCOPED_TRACE(what);
        ASSERT_NE(nullptr, row.preset) << "no row";
        const double value = Measure(row, Fixture(row.fixture), Run(*load(), row.fixture));
        EXPECT_GE(value, row.lo);
        EXPECT_LE(value, row.hi);
        ExpectCleanOnTheSnare(*load(), what);
    }

    SStereo Run(Effect& slot, EFixture which) { return Run(Processor(slot), which); }
    SStereo Run(EffectChain& chain, EFixture which) { return Run(Processor(chain), which); }

    // Finite and free of denormals; at most 6 dB above the dry peak.
    static void ExpectCleanOutput(const SStereo& in, const SStereo& out, const std::string& what)
    {
        EXPECT_EQ(0u, sp::CountBadSamples(out.left.data(), out.Frames())) << what;
        EXPECT_EQ(0u, sp::CountBadSamples(out.right.data(), out.Frames())) << what;
        const double rise = AmplitudeToDb(std::max(sm::Peak(out.left), sm::Peak(out.right))) -
                            AmplitudeToDb(std::max(sm::Peak(in.left), sm::Peak(in.right)));
        EXPECT_LE(rise, 6.0) << what << " raises the peak";
    }

    // Silence in, after the fixture's render, until the tail the slot or
    // chain reports is over (a freezer's gate long released): then silent.
    void ExpectTheTailEnds(const std::function<void(const float**, float**, unsigned, size_t)>& process,
                           uint32_t tail, const std::string& what)
    {
        const size_t after = Fixture(EFixture::e_snare).Frames() - FixtureLength(EFixture::e_snare);
        // Reverbs report far more than they ring: 12 s is enough for any of them.
        const size_t frames = std::min<size_t>(tail + static_cast<size_t>(0.1 * kRate), static_cast<size_t>(12.0 * kRate));
        std::vector<float> silence(kBlock, 0.0f), left(kBlock), right(kBlock);
        double last = 0.0;
        brontel::test::AudioThreadFloatingPoint fp;
        for (size_t at = after; at < frames; at += kBlock) {
            const float* input[2] = {silence.data(), silence.data()};
            float* output[2] = {left.data(), right.data()};
            process(input, output, kBlock, at + FixtureLength(EFixture::e_snare));
            if (at + static_cast<size_t>(0.1 * kRate) >= frames)
                last = std::max({last, sm::Peak(left), sm::Peak(right)});
        }
        EXPECT_LT(AmplitudeToDb(last), -90.0) << what << " still sounds " << frames / kRate << " s on (its tail: " << tail
                                               << " samples)";
    }

    fxtest::TestSong m_song{static_cast<float>(kRate), static_cast<int>(kBlock)};
    sandbox::HomeSandbox m_sandbox;
    float m_scratchData[2][kBlock] = {};
    float* m_scratch[2] = {m_scratchData[0], m_scratchData[1]};
};

TEST_F(FactoryEffects, DISABLED_WriteTheFactoryEffectsIntoTheSourceTree)
{
    for (const SFactoryEffect& preset : factoryfx::TheFactoryEffects()) {
        const std::string path = EffectPath(SourceEffects(), preset);
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(Make(preset)->SaveToFile(VString(path.c_str()))) << path;
    }
    for (const SFactoryChain& chain : factoryfx::TheFactoryChains()) {
        const std::string path = ChainPath(SourceChains(), chain);
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(Make(chain)->SaveToFile(VString(path.c_str()))) << path;
    }
}

// The factory folders hold the table's presets beside each type's Default,
// and the table's chains in their categories' folders: nothing else.
TEST_F(FactoryEffects, TheFoldersHoldTheTablesPresetsAndChains)
{
    std::set<std::string> expected, shipped;
    for (uint32_t type = 1; type <= Effect::kLastEffectType; ++type)
        expected.insert(LaidOutEffects() + "/" + TypeFolder(static_cast<Effect::EEffectType>(type)) + "/Default.fxpreset");
    for (const SFactoryEffect& preset : factoryfx::TheFactoryEffects())
        EXPECT_TRUE(expected.insert(EffectPath(LaidOutEffects(), preset)).second) << preset.name << " twice";
    for (const auto& entry : fs::recursive_directory_iterator(LaidOutEffects()))
        if (entry.is_regular_file())
            shipped.insert(entry.path().string());
    EXPECT_EQ(expected, shipped);
    EXPECT_EQ(28u + 59u, shipped.size());

    expected.clear();
    shipped.clear();
    std::map<Effect::EEffectCategory, int> perCategory;
    for (const SFactoryChain& chain : factoryfx::TheFactoryChains()) {
        EXPECT_TRUE(expected.insert(ChainPath(LaidOutChains(), chain)).second) << chain.name << " twice";
        ++perCategory[chain.category];
    }
    for (const auto& entry : fs::recursive_directory_iterator(LaidOutChains()))
        if (entry.is_regular_file())
            shipped.insert(entry.path().string());
    EXPECT_EQ(expected, shipped);
    EXPECT_EQ(12u, shipped.size());
    for (int category = 0; category < Effect::kNumberOfEffectCategories; ++category)
        EXPECT_EQ(2, perCategory[static_cast<Effect::EEffectCategory>(category)]) << category;
}

// The shipped bytes are what the slot's and chain's writers make of the table.
TEST_F(FactoryEffects, EachShippedFileIsWhatItsTableMakes)
{
    const std::string check = m_sandbox.Root() + "/check";
    for (const SFactoryEffect& preset : factoryfx::TheFactoryEffects()) {
        ASSERT_TRUE(Make(preset)->SaveToFile(VString((check + ".fxpreset").c_str())));
        EXPECT_EQ(fxtest::ReadFile(EffectPath(LaidOutEffects(), preset)), fxtest::ReadFile(check + ".fxpreset"))
            << TypeFolder(preset.type) << "/" << preset.name;
    }
    for (const SFactoryChain& chain : factoryfx::TheFactoryChains()) {
        ASSERT_TRUE(Make(chain)->SaveToFile(VString((check + ".fxchain").c_str())));
        EXPECT_EQ(fxtest::ReadFile(ChainPath(LaidOutChains(), chain)), fxtest::ReadFile(check + ".fxchain")) << chain.name;
    }
}

// Every shipped effect preset loads as its folder's type through the slot's
// reader, names itself (Default, or its own "$S$" reference) and saves back
// to the same bytes, so a misspelt key cannot hide.
TEST_F(FactoryEffects, EveryEffectPresetLoadsAsItsFoldersTypeAndSavesBackTheSameBytes)
{
    const std::string again = m_sandbox.Root() + "/again.fxpreset";
    size_t presets = 0;
    for (const auto& entry : fs::recursive_directory_iterator(LaidOutEffects())) {
        if (!entry.is_regular_file())
            continue;
        ++presets;
        const std::string path = entry.path().string();
        const std::string folder = entry.path().parent_path().filename().string();
        SCOPED_TRACE(path);
        EXPECT_EQ(".fxpreset", entry.path().extension().string());
        VObjectRef<Effect> slot = LoadEffect(path);
        const Effect::EEffectType type = Effect::GetEffectTypeForType(VString(folder.c_str()));
        ASSERT_NE(Effect::e_noEffect, type) << folder << " is no type's folder";
        EXPECT_EQ(type, slot->GetEffectType());
        EXPECT_TRUE(slot->IsActive());

        const std::string name = slot->GetPresetName().GetString();
        if (entry.path().stem() == "Default") {
            EXPECT_EQ("Default", name);
        } else {
            VString reference, expanded;
            EXPECT_TRUE(Effect::DoShortenFXPath(VString(path.c_str()), VString(folder.c_str()), reference));
            EXPECT_EQ(S(reference), name);
            EXPECT_EQ(0u, name.rfind("$S$/", 0));
            EXPECT_LE(name.size(), 63u);
            ASSERT_TRUE(Effect::DoExpandFXPath(VString(name.c_str()), VString(folder.c_str()), expanded));
            EXPECT_EQ(path, S(expanded));
        }
        ASSERT_TRUE(slot->SaveToFile(VString(again.c_str())));
        EXPECT_EQ(fxtest::ReadFile(path), fxtest::ReadFile(again));
    }
    EXPECT_EQ(28u + 59u, presets);
}

// Every chain loads through the chain's reader with its slots' types,
// names itself and each slot by references to shipped files, and saves
// back to the same bytes.
TEST_F(FactoryEffects, EveryChainLoadsWithItsSlotsAndSavesBackTheSameBytes)
{
    const std::string again = m_sandbox.Root() + "/again.fxchain";
    for (const SFactoryChain& table : factoryfx::TheFactoryChains()) {
        const std::string path = ChainPath(LaidOutChains(), table);
        SCOPED_TRACE(path);
        VObjectRef<EffectChain> chain = LoadChain(path);
        EXPECT_TRUE(chain->IsActive());
        const std::string name = chain->GetPresetName().GetString();
        EXPECT_LE(name.size(), 63u);
        VString expanded;
        ASSERT_TRUE(EffectChain::DoExpandFXPath(VString(name.c_str()), expanded)) << name;
        EXPECT_EQ(path, S(expanded));
        for (unsigned s = 0; s < 3; ++s) {
            const Effect* slot = chain->GetEffect(s);
            ASSERT_NE(nullptr, slot);
            const Effect::EEffectType type = table.slots[s].preset != nullptr ? table.slots[s].type : Effect::e_noEffect;
            EXPECT_EQ(type, slot->GetEffectType()) << "slot " << s;
            if (type == Effect::e_noEffect)
                continue;
            VString slotPath;
            ASSERT_TRUE(Effect::DoExpandFXPath(VString(slot->GetPresetName().GetString()), VString(TypeFolder(type).c_str()),
                                               slotPath));
            EXPECT_TRUE(fs::is_regular_file(S(slotPath))) << S(slotPath);
        }
        ASSERT_TRUE(chain->SaveToFile(VString(again.c_str())));
        EXPECT_EQ(fxtest::ReadFile(path), fxtest::ReadFile(again));
    }
}

// What the preset menus list: each type's presets in name order without its
// Default, and the chains by category folder in listing order.
TEST_F(FactoryEffects, TheListsOfferEachTypesPresetsWithoutDefaultAndEveryChain)
{
    Effect::ScanForAllPresets();
    for (uint32_t t = 1; t <= Effect::kLastEffectType; ++t) {
        const Effect::EEffectType type = static_cast<Effect::EEffectType>(t);
        std::vector<std::string> expected;
        for (const SFactoryEffect& preset : factoryfx::TheFactoryEffects())
            if (preset.type == type)
                expected.push_back(EffectPath(LaidOutEffects(), preset));
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        VObjectRef<Effect> slot(Effect::New(), true);
        slot->UpdateSongInfo(m_song.Info());
        slot->SetEffectType(type, m_song.Info(), false);
        VObjectArrayTmpl<VString> found;
        slot->FindPresets(found);
        std::vector<std::string> listed;
        for (int i = 0; i < found.Count(); ++i)
            listed.push_back(found[i]->Buffer());
        EXPECT_EQ(expected, listed) << TypeFolder(type);
        EXPECT_EQ(t == Effect::e_delay ? 4u : t == Effect::e_tinCanVerb ? 3u : 2u, listed.size()) << TypeFolder(type);
    }
    EffectChain::ScanForAllPresets();
    VObjectRef<EffectChain> chain(EffectChain::New(), true);
    VObjectArrayTmpl<VString> found;
    chain->FindPresets(found);
    std::vector<std::string> expected, listed;
    // Folders sort without regard to case, so the categories list in their own order.
    std::vector<const SFactoryChain*> chains;
    for (const SFactoryChain& table : factoryfx::TheFactoryChains())
        chains.push_back(&table);
    std::sort(chains.begin(), chains.end(), [](const SFactoryChain* a, const SFactoryChain* b) {
        return a->category != b->category ? a->category < b->category : strcasecmp(a->name, b->name) < 0;
    });
    for (const SFactoryChain* table : chains)
        expected.push_back(ChainPath(LaidOutChains(), *table));
    for (int i = 0; i < found.Count(); ++i)
        listed.push_back(found[i]->Buffer());
    EXPECT_EQ(expected, listed);
}

// Each preset of a type, loaded from its shipped file, does what its name
// says (its row), keeps the snare's peak within 6 dB, renders clean without
// allocating, and its tail ends; so does the type's Default.
class FactoryEffectsOfType : public FactoryEffects, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(FactoryEffectsOfType, EachPresetDoesWhatItsNameSays)
{
    const Effect::EEffectType type = static_cast<Effect::EEffectType>(GetParam());
    ASSERT_GT(FixtureLength(EFixture::e_snare), 0u) << "the snare's render is missing";
    ASSERT_GT(FixtureLength(EFixture::e_demo), 0u) << "the demo's render is missing";
    size_t presets = 0;
    for (const SFactoryEffect& preset : factoryfx::TheFactoryEffects()) {
        if (preset.type != type)
            continue;
        ++presets;
        const std::string path = EffectPath(LaidOutEffects(), preset);
        ExpectItDoesWhatItsRowSays<Effect>(RowOf(preset.type, preset.name), [&] { return LoadEffect(path); },
                                           TypeFolder(preset.type) + "/" + preset.name);
    }
    EXPECT_GE(presets, 2u);
    const std::string what = TypeFolder(type) + "/Default";
    ExpectCleanOnTheSnare(*LoadEffect(LaidOutEffects() + "/" + what + ".fxpreset"), what);
}

std::string TypeTestName(const ::testing::TestParamInfo<uint32_t>& info)
{
    std::string name = S(Effect::EffectTypeToString(static_cast<Effect::EEffectType>(info.param), false));
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
               name.end());
    return name;
}

INSTANTIATE_TEST_SUITE_P(Factory, FactoryEffectsOfType, ::testing::Range(1u, Effect::kLastEffectType + 1u), TypeTestName);

// A chain does what its main slot's name says.
TEST_F(FactoryEffects, EveryChainDoesWhatItsMainSlotSays)
{
    for (const SFactoryChain& table : factoryfx::TheFactoryChains()) {
        const std::string path = ChainPath(LaidOutChains(), table);
        ExpectItDoesWhatItsRowSays<EffectChain>(RowOf(table), [&] { return LoadChain(path); },
                                                CategoryFolder(table.category) + "/" + table.name);
    }
}

// The measures themselves, on the plain fixtures: nothing changed reads as
// no change, so a row's bound is the preset's doing.
TEST_F(FactoryEffects, TheMeasuresReadNoChangeOnTheDrySignal)
{
    struct SCase
    {
        EFixture fixture;
        EMeasure measure;
        double a, b, lo, hi;
    };
    const SCase cases[] = {
        {EFixture::e_tone, EMeasure::e_levelDb, 0, 0, -1e-9, 1e-9},
        {EFixture::e_noise, EMeasure::e_bandDb, 20, 200, -1e-9, 1e-9},
        {EFixture::e_noise, EMeasure::e_outsideBandDb, 300, 3400, -1e-9, 1e-9},
        {EFixture::e_snare, EMeasure::e_sideChangeDb, 0, 0, -1e-9, 1e-9},
        {EFixture::e_tone, EMeasure::e_sideDb, 0, 0, -1e9, -100.0},
        {EFixture::e_demo, EMeasure::e_crestChangeDb, 0, 0, -1e-9, 1e-9},
        {EFixture::e_snare, EMeasure::e_lengthRatio, 40, 0, 1.0, 1.0},
        {EFixture::e_noise, EMeasure::e_centroidRatio, 0, 0, 1.0, 1.0},
        {EFixture::e_noise, EMeasure::e_resonanceDb, 300, 4000, -1e-6, 1e-6},
        {EFixture::e_noise, EMeasure::e_rippleDb, 200, 8000, 0.0, 1e-6},
        {EFixture::e_tone, EMeasure::e_besideToneDb, 0, 0, -1e9, -60.0},
        {EFixture::e_tone, EMeasure::e_peakHz, 0, 0, 218.0, 222.0},
        {EFixture::e_noise, EMeasure::e_sweepHz, 0, 0, 0.0, 0.0},
        {EFixture::e_snare, EMeasure::e_firstEchoSeconds, 0, 0, 0.0, 0.0},
        {EFixture::e_snare, EMeasure::e_echoCount, 0, 0, 0.0, 0.0},
        {EFixture::e_snare, EMeasure::e_burstCount, 1.1, 0, 1.0, 1.0},
        {EFixture::e_snare, EMeasure::e_tailDb, 0.1, 0.5, -1e-9, 1e-9},
    };
    for (const SCase& c : cases) {
        const SRow row = {Effect::e_gain, "dry", c.fixture, c.measure, c.a, c.b, 0, 0};
        const double value = Measure(row, Fixture(c.fixture), Fixture(c.fixture));
        EXPECT_GE(value, c.lo) << static_cast<int>(c.measure);
        EXPECT_LE(value, c.hi) << static_cast<int>(c.measure);
    }
    EXPECT_LT(sm::Rt60(Fixture(EFixture::e_snare).Mid(), kRate), 0.2) << "the dry snare rings short";
}

// No row holds for the dry fixture: each bound is the preset's doing.
TEST_F(FactoryEffects, NoRowHoldsForTheDrySignal)
{
    for (const SRow& row : factoryfx::TheRows()) {
        const double value = Measure(row, Fixture(row.fixture), Fixture(row.fixture));
        EXPECT_TRUE(value < row.lo || value > row.hi) << TypeFolder(row.type) << "/" << row.preset << ": " << value;
    }
}

// Developer survey: every row's measure and each preset's parameter texts.
TEST_F(FactoryEffects, DISABLED_Survey)
{
    for (const SFactoryEffect& preset : factoryfx::TheFactoryEffects()) {
        VObjectRef<Effect> slot = Make(preset);
        std::string texts;
        for (unsigned p = 0; p < Effect::GetNumberOfParametersForEffect(preset.type); ++p) {
            VString text;
            slot->GetStringParameter(static_cast<int>(p), text);
            texts += S(Effect::GetParameterNameForEffect(preset.type, p)) + "=" + S(text) + "  ";
        }
        std::printf("%s/%s: %s\n", TypeFolder(preset.type).c_str(), preset.name, texts.c_str());
    }
    for (const SRow& row : factoryfx::TheRows()) {
        VObjectRef<Effect> slot = Make(*FindEffect(row.type, row.preset));
        const double value = Measure(row, Fixture(row.fixture), Run(*slot, row.fixture));
        std::printf("%-40s %10.3f  [%g, %g]%s\n", (TypeFolder(row.type) + "/" + row.preset).c_str(), value, row.lo,
                    row.hi, value >= row.lo && value <= row.hi ? "" : "  <-- OUT");
    }
    for (const SFactoryChain& chain : factoryfx::TheFactoryChains()) {
        const SRow& row = RowOf(chain);
        VObjectRef<EffectChain> made = Make(chain);
        const double value = Measure(row, Fixture(row.fixture), Run(*made, row.fixture));
        std::printf("%-40s %10.3f  [%g, %g]%s\n", (CategoryFolder(chain.category) + "/" + chain.name).c_str(), value,
                    row.lo, row.hi, value >= row.lo && value <= row.hi ? "" : "  <-- OUT");
    }
}

} // namespace

} // namespace FactoryEffectTests_
