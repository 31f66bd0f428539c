#pragma once
// Shared by the module-framework tests: the library started once, a song
// context as the instrument sets it up, blocks of test signals and levels.

#include "VDSP/SongInfo.h"
#include "VDSP/VDSPLibrary.h"
#include "VDSP/VDSPNodeAdaptor.h"
#include "VDSP/VDSPNode.h"
#include "VDSP/VBufferPow2.h"
#include "AllocationCounter.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace moduletest {

// The instrument's largest block.
constexpr int kMaxBlock = 4096;

// A song context (one voice unless asked), no oversampling, 120 BPM in 4/4.
class TestSong
{
public:
    explicit TestSong(float rate = 44100.0f, int block = 128, int maxBlock = kMaxBlock, int maxVoices = 1)
    {
        m_setter.SetSongInfo(&m_info);
        m_setter.Initialize(0, maxVoices, maxBlock, 192000.0f);
        m_setter.SetOversample(1);
        m_setter.SetSampleRate(rate);
        m_setter.SetBlockLength(block);
        m_setter.SetBpm(120.0f);
        m_setter.SetTimeSig(4, 4);
        m_setter.SetTune(440.0f);
    }

    void SetBlock(int frames) { m_setter.SetBlockLength(frames); }
    void SetRate(float rate) { m_setter.SetSampleRate(rate); }
    void SetBpm(float bpm) { m_setter.SetBpm(bpm); }

    const VDSP::SongInfo* Info() const { return &m_info; }
    operator const VDSP::SongInfo*() const { return &m_info; }

private:
    VDSP::SongInfo m_info;
    VDSP::SongInfoSetter m_setter;
};

// Starts the library before any test of the suite runs (outside the audio
// floating-point environment, as the instrument does at start-up).
inline void StartLibrary()
{
    VDSP::InitializeLibrary();
}

// Replaces the module host's process-wide registry for one test and puts the
// original back afterwards, so tests can register classes of their own.
class ScopedRegistry
{
public:
    ScopedRegistry() : m_saved(VDSP::VDSPNodeAdaptor::ms_node_list)
    {
        VDSP::VDSPNodeAdaptor::ms_node_list = new VArray1<VDSP::VDSPNodeAdaptor::VNodeAndName>();
    }
    ~ScopedRegistry()
    {
        VDSP::VDSPNodeAdaptor::ms_node_list->Release();
        VDSP::VDSPNodeAdaptor::ms_node_list = m_saved;
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    VArray1<VDSP::VDSPNodeAdaptor::VNodeAndName>* m_saved;
};

using brontel::test::Sine;

inline double Rms(const float* samples, int frames)
{
    double sum = 0.0;
    for (int i = 0; i < frames; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return frames > 0 ? std::sqrt(sum / frames) : 0.0;
}

inline double Rms(const std::vector<float>& samples)
{
    return Rms(samples.data(), static_cast<int>(samples.size()));
}

inline bool AllFinite(const std::vector<float>& samples)
{
    for (float s : samples)
        if (!std::isfinite(s))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Effect-module rigs: voice 0 of a node wired to its own buffers.

using brontel::test::ToneMagnitude;

// The frequency of the strongest bin between lo and hi hertz, in steps.
inline double PeakFrequency(const float* samples, int frames, double rate, double lo, double hi, double step)
{
    // Windowed once for the whole sweep.
    const std::vector<double> windowed = brontel::test::HannWindowed(samples, frames);
    double best = lo;
    double bestMag = -1.0;
    for (double f = lo; f <= hi; f += step) {
        const double m = brontel::test::spectrum::DtftMagnitude(windowed, f, rate);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    return best;
}

class NodeRig
{
public:
    // Takes over the reference to node.
    NodeRig(VDSP::VDSPNode* node, float rate, int block)
        : song(rate, block), m_node(node)
    {
        m_node->InitializeSongInfo(song, VDSP::VDSPNode::kNodeTypeMono);
        Wire();
    }
    ~NodeRig() { m_node->Release(); }
    NodeRig(const NodeRig&) = delete;
    NodeRig& operator=(const NodeRig&) = delete;

    VDSP::VDSPNode* Node() const { return m_node; }
    VDSP::VDSPNode::VDSPVoice* Voice() const { return m_node->GetVoice(0); }
    int Block() const { return song.Info()->m_oversampledBlockLength; }

    void Set(int port, float value) { m_node->GetControlIn(port)->SetValue(value); }
    void Type(int port, const char* text)
    {
        VDSP::VDSPPortControlIn* p = m_node->GetControlIn(port);
        p->SetValue(p->ConvertFromText(text));
    }

    // Runs the signal(s) through in blocks; a mono signal feeds every input.
    // Returns each output's whole signal.
    std::vector<std::vector<float>> Process(const std::vector<std::vector<float>>& inputs)
    {
        const int ins = static_cast<int>(m_in.size());
        const int outs = static_cast<int>(m_out.size());
        const int total = inputs.empty() ? 0 : static_cast<int>(inputs[0].size());
        std::vector<std::vector<float>> result(static_cast<size_t>(outs), std::vector<float>(static_cast<size_t>(total)));
        const int block = Block();
        for (int start = 0; start + block <= total; start += block) {
            for (int i = 0; i < ins; ++i) {
                const std::vector<float>& src = inputs[static_cast<size_t>(i) % inputs.size()];
                std::copy(src.begin() + start, src.begin() + start + block, m_in[static_cast<size_t>(i)].begin());
            }
            EXPECT_NO_ALLOCATION(Voice()->ProcessBuffer(song));
            for (int o = 0; o < outs; ++o)
                std::copy(m_out[static_cast<size_t>(o)].begin(), m_out[static_cast<size_t>(o)].begin() + block,
                          result[static_cast<size_t>(o)].begin() + start);
        }
        return result;
    }
    std::vector<std::vector<float>> Process(const std::vector<float>& mono) { return Process(std::vector<std::vector<float>>{mono}); }

    TestSong song;

private:
    void Wire()
    {
        VDSP::VDSPNode::VDSPVoice* v = Voice();
        m_in.assign(static_cast<size_t>(m_node->GetAudioInCount()), std::vector<float>(kMaxBlock));
        m_out.assign(static_cast<size_t>(m_node->GetAudioOutCount()), std::vector<float>(kMaxBlock));
        for (size_t i = 0; i < m_in.size(); ++i)
            v->SetAudioIn(static_cast<int>(i), m_in[i].data());
        for (size_t i = 0; i < m_out.size(); ++i)
            v->SetAudioOut(static_cast<int>(i), m_out[i].data());
    }

    VDSP::VDSPNode* m_node;
    std::vector<std::vector<float>> m_in;
    std::vector<std::vector<float>> m_out;
};

inline std::vector<float> Impulse(int frames, int at = 0, float height = 1.0f)
{
    std::vector<float> s(static_cast<size_t>(frames), 0.0f);
    if (at >= 0 && at < frames)
        s[static_cast<size_t>(at)] = height;
    return s;
}

inline std::vector<float> Noise(int frames, uint32_t seed, float amplitude = 1.0f)
{
    std::vector<float> s(static_cast<size_t>(frames));
    uint32_t state = seed;
    for (float& x : s) {
        state = state * 196314163u + 907633515u;
        x = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

// Two channels for the comparisons with a former block: noise on the left,
// decaying tone bursts on the right.
inline void FormerBlockInput(int frames, std::vector<float> (&in)[2])
{
    in[0] = Noise(frames, 7u, 0.3f);
    in[1].assign(static_cast<size_t>(frames), 0.0f);
    for (int i = 0; i < frames; ++i)
        in[1][static_cast<size_t>(i)] = static_cast<float>(std::exp(-(i % 4000) / 300.0) * std::sin(0.05 * (i % 4000)));
}

// Runs two modules set up alike over the input block by block, the first
// through its own ProcessBuffer (which must not allocate) and the second
// through `former(voice, song)`; `change` is applied to both before block
// 40. Every output sample must have the same bits, and the left output's
// second half must not be silent.
template <class Former, class Change>
void ExpectSameBitsAsFormerBlock(VDSP::VDSPNode* const (&nodes)[2], const TestSong& song, int block,
                                 const std::vector<float> (&in)[2], Former former, Change change)
{
    const int frames = static_cast<int>(in[0].size());
    std::vector<float> out[2][2];
    for (auto& o : out)
        for (auto& side : o)
            side.assign(static_cast<size_t>(frames), 0.0f);
    for (int at = 0; at + block <= frames; at += block) {
        if (at / block == 40)
            for (VDSP::VDSPNode* node : nodes)
                change(node);
        for (int n = 0; n < 2; ++n) {
            VDSP::VDSPNode::VDSPVoice* voice = nodes[n]->GetVoice(0);
            for (int side = 0; side < 2; ++side) {
                voice->SetAudioIn(side, in[side].data() + at);
                voice->SetAudioOut(side, out[n][side].data() + at);
            }
            if (n == 0)
                EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song));
            else
                former(voice, song);
        }
    }
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(out[1][side][static_cast<size_t>(i)], out[0][side][static_cast<size_t>(i)])
                << "side " << side << ", frame " << i;
    EXPECT_GT(Rms(out[0][0].data() + frames / 2, frames / 2), 1e-3);
}

// A reset must sound exactly as a new module: `settings(rig, -1)` sets a
// node up and `fill` runs through it, then it is reset; a new node gets the
// same settings, and both take each phase in turn (`settings(rig, p)` before
// phase p). Their outputs must be identical, sample for sample. Give `fill`
// an even number of blocks: the anti-denormal offsets alternate their sign.
inline void ExpectResetSoundsLikeNew(VDSP::VDSPNode* (*make)(), float rate, int block,
                                     void (*settings)(NodeRig& rig, int phase), const std::vector<float>& fill,
                                     const std::vector<std::vector<float>>& phases)
{
    NodeRig used(make(), rate, block);
    settings(used, -1);
    used.Process(fill);
    used.Node()->Reset();
    NodeRig fresh(make(), rate, block);
    settings(fresh, -1);
    for (size_t p = 0; p < phases.size(); ++p) {
        SCOPED_TRACE(::testing::Message() << "phase " << p);
        settings(used, static_cast<int>(p));
        settings(fresh, static_cast<int>(p));
        const auto a = used.Process(phases[p]);
        const auto b = fresh.Process(phases[p]);
        for (size_t o = 0; o < a.size(); ++o) {
            size_t differ = 0;
            while (differ < a[o].size() && a[o][differ] == b[o][differ])
                ++differ;
            EXPECT_EQ(a[o].size(), differ) << "output " << o << " first differs at " << differ << ": "
                                           << (differ < a[o].size() ? a[o][differ] : 0.0f) << " after a reset, "
                                           << (differ < b[o].size() ? b[o][differ] : 0.0f) << " new";
        }
    }
}

// Samples of a line that differ from a copy taken earlier.
inline size_t ChangedSamples(const VDSP::VBufferPow2& line, const std::vector<float>& before)
{
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += line.m_buffer[i] != before[i] ? 1 : 0;
    return changed;
}

inline std::vector<float> Samples(const VDSP::VBufferPow2& line)
{
    return std::vector<float>(line.m_buffer, line.m_buffer + line.m_size);
}

// Every port at its minimum, middle and maximum and a few random settings, at
// four rates and three block lengths, fed full-scale noise: every output
// stays finite and below bound, and processing never allocates.
inline void SweepRobustness(VDSP::VDSPNode* (*make)(), float bound)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const int blocks[] = {1, 64, 4096};
    const std::vector<float> noise = Noise(8192, 12345u);
    uint32_t state = 99u;
    for (float rate : rates) {
        for (int block : blocks) {
            for (int setting = 0; setting < 6; ++setting) {
                SCOPED_TRACE(::testing::Message() << "rate " << rate << " block " << block << " setting " << setting);
                NodeRig rig(make(), rate, block);
                const int ports = rig.Node()->GetControlInCount();
                for (int p = 0; p < ports; ++p) {
                    float v01 = setting == 0 ? 0.0f : setting == 1 ? 0.5f : 1.0f;
                    if (setting > 2) {
                        state = state * 196314163u + 907633515u;
                        v01 = static_cast<float>(state >> 8) / 16777216.0f;
                    }
                    rig.Node()->GetControlIn(p)->SetValue01(v01);
                }
                const int frames = block == 1 ? 2048 : 8192;
                std::vector<float> in(noise.begin(), noise.begin() + frames);
                const std::vector<std::vector<float>> out = rig.Process(in);
                for (const std::vector<float>& o : out) {
                    for (float x : o) {
                        ASSERT_TRUE(std::isfinite(x));
                        ASSERT_LT(std::fabs(x), bound);
                    }
                }
            }
        }
    }
}

} // namespace moduletest
