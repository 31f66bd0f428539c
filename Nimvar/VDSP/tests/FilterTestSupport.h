#pragma once
// Shared by the modelled-filter tests: one mono filter voice driven block by
// block, impulse responses and their complex response at a frequency, the
// small-signal slope of a limiter table and the robustness sweep every filter
// goes through.

#include "ModuleTestSupport.h"
#include "SignalMeasure.h"

#include "AllocationCounter.h"
#include "VDSP/DSPTables.h"
#include "VDSP/VDSPNode.h"
#include "VDSP/VDSPPort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

namespace filtertest {

using cplx = std::complex<double>;

// One voice of a filter node over blocks of the song's length; "In" and
// "ModIn" read the rig's own buffers.
template <class Node>
struct FilterRig
{
    explicit FilterRig(int block = 128, float rate = 44100.0f)
        : song(rate, block), in(moduletest::kMaxBlock), mod(moduletest::kMaxBlock), out(moduletest::kMaxBlock),
          block(block)
    {
        node = Node::New();
        node->InitializeSongInfo(song, VDSP::VDSPNode::kNodeTypeMono);
        voice = node->GetVoice(0);
        voice->SetAudioIn(0, in.data());
        if (node->GetAudioInCount() > 1)
            voice->SetAudioIn(1, mod.data());
        voice->SetAudioOut(0, out.data());
    }
    ~FilterRig() { node->Release(); }
    FilterRig(const FilterRig&) = delete;
    FilterRig& operator=(const FilterRig&) = delete;

    void Set(int index, float value) { node->GetControlIn(index)->SetValueExtendMinMax(value); }
    // From the text a user would type.
    void Type(int index, const char* text)
    {
        VDSP::VDSPPortControlIn* port = node->GetControlIn(index);
        port->SetValue(port->ConvertFromText(text));
    }
    float Get(int index) const { return node->GetControlIn(index)->GetValue(); }

    void RunBlock() { EXPECT_NO_ALLOCATION(voice->ProcessBuffer(song)); }

    // Runs the whole signal through in blocks; modIn (optional) feeds "ModIn".
    std::vector<float> Process(const std::vector<float>& signal, const std::vector<float>* modIn = nullptr)
    {
        std::vector<float> result(signal.size());
        const size_t total = signal.size();
        for (size_t pos = 0; pos < total; pos += static_cast<size_t>(block)) {
            for (int i = 0; i < block; ++i) {
                const size_t k = pos + static_cast<size_t>(i);
                in[static_cast<size_t>(i)] = k < total ? signal[k] : 0.0f;
                mod[static_cast<size_t>(i)] = (modIn != nullptr && k < modIn->size()) ? (*modIn)[k] : 0.0f;
            }
            RunBlock();
            for (int i = 0; i < block && pos + static_cast<size_t>(i) < total; ++i)
                result[pos + static_cast<size_t>(i)] = out[static_cast<size_t>(i)];
        }
        return result;
    }

    // Lets the per-block glides arrive, then records the response to an
    // impulse of the given height (divided out again).
    std::vector<double> ImpulseResponse(int length, float height = 1e-4f, int settleBlocks = 2)
    {
        std::vector<float> silence(static_cast<size_t>(block * settleBlocks), 0.0f);
        Process(silence);
        std::vector<float> impulse(static_cast<size_t>(length), 0.0f);
        impulse[0] = height;
        const std::vector<float> r = Process(impulse);
        std::vector<double> h(r.size());
        for (size_t i = 0; i < r.size(); ++i)
            h[i] = r[i] / static_cast<double>(height);
        return h;
    }

    moduletest::TestSong song;
    std::vector<float> in;
    std::vector<float> mod;
    std::vector<float> out;
    int block;
    Node* node;
    VDSP::VDSPNode::VDSPVoice* voice;
};

// The transform of a response at frequency f (Hz).
inline cplx ResponseAt(const std::vector<double>& h, double f, double rate)
{
    return brontel::test::measure::ResponseAt(h.data(), h.size(), f, rate);
}

inline double Db(double magnitude)
{
    return 20.0 * std::log10(std::max(magnitude, 1e-30));
}

// z^-1 at frequency f.
inline cplx ZInv(double f, double rate)
{
    return std::polar(1.0, -2.0 * M_PI * f / rate);
}

// The 10 Hz one-pole DC blocker x - lp(x) as the filters run it.
inline cplx DcBlocker(double f, double rate, double c10)
{
    const cplx zi = ZInv(f, rate);
    return (1.0 - zi) / (1.0 - (1.0 - c10) * zi);
}

// Slope of a limiter table at 0, per unit of the looked-up value.
inline double LimiterSlope(const float* table)
{
    const int c = VDSP::VAnalog::kCentre;
    return VDSP::VAnalog::m_fScale * (static_cast<double>(table[c + 1]) - table[c]);
}

inline bool SameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]) && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

inline double MaxAbs(const std::vector<float>& s, size_t from = 0)
{
    double m = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        m = std::max(m, static_cast<double>(std::fabs(s[i])));
    return m;
}

// Every control port at its minimum, middle and maximum, then random
// combinations, at four rates and three block sizes, on a loud test signal
// with a noisy "ModIn": the output stays finite and below the bound, and
// processing allocates nothing.
template <class Node>
void RobustnessSweep(double bound)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const int blocks[] = {1, 64, 4096};
    uint32_t seed = 12345u;
    auto rnd = [&seed]() {
        seed = seed * 196314163u + 907633515u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (float rate : rates) {
        for (int block : blocks) {
            FilterRig<Node> rig(block, rate);
            const int ports = rig.node->GetControlInCount();
            const int frames = std::max(8192, block * 3);
            std::vector<float> signal(static_cast<size_t>(frames));
            std::vector<float> mod(static_cast<size_t>(frames));
            for (int i = 0; i < frames; ++i) {
                signal[static_cast<size_t>(i)] =
                    static_cast<float>(2.0 * std::sin(2.0 * M_PI * 110.0 * i / rate) + (rnd() - 0.5));
                mod[static_cast<size_t>(i)] = static_cast<float>(2.0 * rnd() - 1.0);
            }
            std::vector<std::function<float(VDSP::VDSPPortControlIn*)>> settings = {
                [](VDSP::VDSPPortControlIn* p) { return p->GetMin(); },
                [](VDSP::VDSPPortControlIn* p) { return 0.5f * (p->GetMin() + p->GetMax()); },
                [](VDSP::VDSPPortControlIn* p) { return p->GetMax(); },
            };
            auto check = [&](const char* what, int index) {
                const std::vector<float> out = rig.Process(signal, &mod);
                ASSERT_TRUE(moduletest::AllFinite(out)) << what << " port " << index << " rate " << rate
                                                        << " block " << block;
                ASSERT_LT(MaxAbs(out), bound) << what << " port " << index << " rate " << rate << " block " << block;
            };
            // One port at a time, the others at their defaults.
            for (int p = 0; p < ports; ++p) {
                VDSP::VDSPPortControlIn* port = rig.node->GetControlIn(p);
                const float keep = port->GetValue();
                for (auto& setting : settings) {
                    port->SetValue(setting(port));
                    check("single", p);
                }
                port->SetValue(keep);
            }
            // All at once, extremes and random.
            for (auto& setting : settings) {
                for (int p = 0; p < ports; ++p)
                    rig.node->GetControlIn(p)->SetValue(setting(rig.node->GetControlIn(p)));
                check("all", -1);
            }
            for (int trial = 0; trial < 6; ++trial) {
                for (int p = 0; p < ports; ++p) {
                    VDSP::VDSPPortControlIn* port = rig.node->GetControlIn(p);
                    port->SetValue(static_cast<float>(port->GetMin() +
                                                      rnd() * (port->GetMax() - port->GetMin())));
                }
                check("random", trial);
            }
        }
    }
}

} // namespace filtertest
