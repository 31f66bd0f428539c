#include "VDSP/FX/VChorusS.h"

#include "VDSP/DSPTables.h"

#include <cmath>
#include <cstring>

namespace VDSP {

namespace {

constexpr float kTwoPi = 6.2831853f;

inline float Clamp01(float x)
{
    return (std::fabs(x) + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
}

} // namespace

V_DEFINE_CLASS(VChorusS, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VChorusS)

VChorusS::VChorusS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VChorusS::~VChorusS() = default;

VChorusS* VChorusS::New()
{
    VChorusS* node = new VChorusS();
    node->InitializePorts();
    return node;
}

VChorusS* VChorusS::Copy() const
{
    VChorusS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VChorusS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VChorusS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Freq", 0.1f, 0.0f, 5.0f, sc_frequency), true);
    AddPort(1, new VDSPPortControlIn("Depth", 0.5f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(2, new VDSPPortControlIn("Spread", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(3, new VDSPPortControlIn("WetMix", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("In1"), true);
    AddPort(1, new VDSPPortAudioIn("In2"), true);
    AddPort(0, new VDSPPortAudioOut("Out1"), true);
    AddPort(1, new VDSPPortAudioOut("Out2"), true);
}

void VChorusS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VChorusS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VChorusS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VChorusS::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VChorusS::Voice

VChorusS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VChorusS>(node, index),
      m_write(0),
      m_base(0.0f),
      m_depthCoef(0.0f),
      m_depth(0.0f),
      m_lfoPhase(0.0f),
      m_randomPhase(0.0f),
      m_walkers{},
      m_lastIncrement(0.0f),
      m_denormal(1e-8f),
      m_mix(0.0f)
{
    m_rand.seed();
}

VChorusS::Voice::~Voice() = default;

void VChorusS::Voice::SetRandomSeed(uint32_t seed)
{
    // The walk set off by the last reset came from the clock.
    m_rand.SetFixedSeed(seed);
    StartWalkers();
    m_lastIncrement = -1.0f;
}

float VChorusS::Voice::Draw()
{
    m_rand.m_state = m_rand.m_state * 196314163u + 907633515u;
    const uint32_t bits = (m_rand.m_state >> 9) | 0x40000000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 3.0f;
}

void VChorusS::Voice::Size(const SongInfo* songInfo)
{
    const float rate = songInfo->m_sampleRate;
    m_base = std::fmax(0.015f * rate, 2.0f);
    m_line.Resize(static_cast<float>(static_cast<int32_t>(2.0f * m_base + 0.5f)));
    m_line.Clear();
    m_depthCoef = kTwoPi / rate;
}

void VChorusS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    Size(songInfo);
}

void VChorusS::Voice::UpdateSampleRate(const SongInfo* songInfo)
{
    VDSPVoice::UpdateSampleRate(songInfo);
    Size(songInfo);
}

void VChorusS::Voice::Reset()
{
    VDSPVoice::Reset();
    m_depth = 0.0f;
    m_write = 0;
    m_lfoPhase = 0.0f;
    m_randomPhase = 0.0f;
    m_lastIncrement = 0.0f;
    m_mix = 1.0f;
    StartWalkers();
}

void VChorusS::Voice::StartWalkers()
{
    for (Walker& w : m_walkers)
        w.target = Draw();
    for (Walker& w : m_walkers) {
        w.current = Draw();
        w.increment = 0.0f;
    }
}

void VChorusS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0 || m_line.m_buffer == nullptr)
        return;
    const float rate = songInfo->m_sampleRate;
    const float cRaw = ControlIn(0) / rate;
    // fmin/fmax also turn a non-number into 0, which keeps the table index in range.
    const float c = std::fmin(std::fmax(cRaw, 0.0f), 0.5f);
    const float cRandom = c / 3.0f;
    const float depth = ControlIn(1);
    const float depthTarget = Clamp01(depth * depth * depth) * m_base;
    const float d = Clamp01(0.5f - 0.5f * ControlIn(2));
    const float mixStep = (Clamp01(ControlIn(3)) - m_mix) * songInfo->m_invOversampledBlockLength;
    if (c != m_lastIncrement) {
        m_lastIncrement = c;
        for (Walker& w : m_walkers)
            w.increment = (w.target - w.current) * cRandom;
    }
    m_denormal = -m_denormal;
    m_depth += m_denormal;

    const float* inL = m_audioIn[0];
    const float* inR = m_audioIn[1];
    float* outL = m_audioOut[0];
    float* outR = m_audioOut[1];
    const int32_t mask = m_line.m_mask;
    float* const line = m_line.m_buffer;
    const float* sinTab = VTrig::ms_sin_tab;
    const float* const taps[4] = {line, line, line, line};
    // The states live in locals for the block: the stores to the line and
    // the outputs could otherwise alias them, and every frame would reload
    // and store each one.
    float mix = m_mix;
    float lfoPhase = m_lfoPhase;
    float randomPhase = m_randomPhase;
    float depthNow = m_depth;
    const float depthCoef = m_depthCoef;
    const float base = m_base;
    int32_t write = m_write;
    Walker walkers[4];
    for (int k = 0; k < 4; ++k)
        walkers[k] = m_walkers[k];
    for (int i = 0; i < frames; ++i) {
        mix += mixStep;
        const float dry = 1.0f - mix;
        lfoPhase += c;
        randomPhase += cRandom;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
        if (randomPhase >= 1.0f) {
            randomPhase -= 1.0f;
            for (Walker& w : walkers) {
                w.target = Draw();
                w.increment = (w.target - w.current) * cRandom;
            }
        }
        write = (write + 1) & mask;
        depthNow += (depthTarget - depthNow) * depthCoef;
        for (Walker& w : walkers)
            w.current += w.increment;
        const float x = 2048.0f * lfoPhase;
        int32_t j = FloorToInt(x);
        j = j < 0 ? 0 : (j > 2047 ? 2047 : j);
        const float f = x - static_cast<float>(j);
        const float s = sinTab[j] + f * (sinTab[j + 1] - sinTab[j]);
        const float k = sinTab[j + 512] + f * (sinTab[j + 513] - sinTab[j + 512]);
        const float b = static_cast<float>(write) - base;
        const float h = depthNow;
        // The four taps read in one vector.
        alignas(16) float y[4];
        _mm_store_ps(y, ReadLagrange4Lanes(taps, mask,
                                           _mm_setr_ps(b + (s + walkers[0].current) * h,
                                                       b + (k + walkers[1].current) * h,
                                                       b - (k + walkers[2].current) * h,
                                                       b - (s + walkers[3].current) * h)));
        const float y1 = y[0];
        const float y2 = y[1];
        const float y3 = y[2];
        const float y4 = y[3];
        const float wL = y1 + 0.75f * y2 + 0.25f * y3;
        const float wR = y4 + 0.75f * y3 + 0.25f * y2;
        const float xl = inL[i];
        const float xr = inR[i];
        outL[i] = dry * xl + 0.5f * mix * ((1.0f - d) * wL + d * wR + xl);
        outR[i] = dry * xr + 0.5f * mix * (d * wL + (1.0f - d) * wR + xr);
        line[write] = 0.5f * (xl + xr);
    }
    m_mix = mix;
    m_lfoPhase = lfoPhase;
    m_randomPhase = randomPhase;
    m_depth = depthNow;
    m_write = write;
    for (int k = 0; k < 4; ++k)
        m_walkers[k] = walkers[k];
}

} // namespace VDSP
