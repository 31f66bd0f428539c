#include "VDSP/FX/VChorusS.h"

#include "LagrangeWide.h"

#include "VDSP/DSPTables.h"
#include "VDSP/SimdPath.h"
#include "VDSP/VBufferPow2.h"

#include <cmath>
#include <cstring>

namespace VDSP {

namespace {

constexpr float kTwoPi = 6.2831853f;

inline float Clamp01(float x)
{
    return (std::fabs(x) + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
}


// A block's settings and the states carried from frame to frame.
struct ChorusRun
{
    float c, cRandom, depthTarget, depthCoef, base, mixStep, d;
    int32_t mask;
    float* line;
    float mix, lfoPhase, randomPhase, depthNow;
    int32_t write;
    VChorusS::Voice::Walker walkers[4];
};

// One frame's read positions (the four taps) and blend.
struct ChorusFrame
{
    __m128 position;
    float mix;
    float dry;
    int32_t write;
};

// Moves the states on by a frame. It reads nothing from the line, so it may
// run ahead of the frame before's write.
inline ChorusFrame Step(ChorusRun& s, VChorusS::Voice& v)
{
    s.mix += s.mixStep;
    const float dry = 1.0f - s.mix;
    s.lfoPhase += s.c;
    s.randomPhase += s.cRandom;
    if (s.lfoPhase >= 1.0f)
        s.lfoPhase -= 1.0f;
    if (s.randomPhase >= 1.0f) {
        s.randomPhase -= 1.0f;
        for (VChorusS::Voice::Walker& w : s.walkers) {
            w.target = v.Draw();
            w.increment = (w.target - w.current) * s.cRandom;
        }
    }
    s.write = (s.write + 1) & s.mask;
    s.depthNow += (s.depthTarget - s.depthNow) * s.depthCoef;
    for (VChorusS::Voice::Walker& w : s.walkers)
        w.current += w.increment;
    const float* sinTab = VTrig::ms_sin_tab;
    const float x = 2048.0f * s.lfoPhase;
    int32_t j = FloorToInt(x);
    j = j < 0 ? 0 : (j > 2047 ? 2047 : j);
    const float f = x - static_cast<float>(j);
    const float sn = sinTab[j] + f * (sinTab[j + 1] - sinTab[j]);
    const float k = sinTab[j + 512] + f * (sinTab[j + 513] - sinTab[j + 512]);
    const float b = static_cast<float>(s.write) - s.base;
    const float h = s.depthNow;
    ChorusFrame frame;
    frame.position = _mm_setr_ps(b + (sn + s.walkers[0].current) * h, b + (k + s.walkers[1].current) * h,
                                 b - (k + s.walkers[2].current) * h, b - (sn + s.walkers[3].current) * h);
    frame.mix = s.mix;
    frame.dry = dry;
    frame.write = s.write;
    return frame;
}

// A frame's outputs from its four taps y, and its write to the line.
inline void Finish(const ChorusRun& s, const ChorusFrame& frame, const float* y, float xl, float xr, float& outL,
                   float& outR)
{
    const float y1 = y[0];
    const float y2 = y[1];
    const float y3 = y[2];
    const float y4 = y[3];
    const float wL = y1 + 0.75f * y2 + 0.25f * y3;
    const float wR = y4 + 0.75f * y3 + 0.25f * y2;
    const float d = s.d;
    const float mix = frame.mix;
    outL = frame.dry * xl + 0.5f * mix * ((1.0f - d) * wL + d * wR + xl);
    outR = frame.dry * xr + 0.5f * mix * (d * wL + (1.0f - d) * wR + xr);
    s.line[frame.write] = 0.5f * (xl + xr);
}

// One frame: its four taps read in one vector.
inline void RunFrame(const ChorusRun& s, const ChorusFrame& frame, float xl, float xr, float& outL, float& outR)
{
    const float* const taps[4] = {s.line, s.line, s.line, s.line};
    alignas(16) float y[4];
    _mm_store_ps(y, ReadLagrange4Lanes(taps, s.mask, frame.position));
    Finish(s, frame, y, xl, xr, outL, outR);
}

// On the wider paths, two frames' taps in one vector where the second
// reads nothing the first writes (all reads then come before both writes,
// as they did frame by frame); else the two in turn.
VDSP_TARGET_AVX2 void ReadInPairs(const ChorusRun& s, const ChorusFrame* frames, const float* inL, const float* inR,
                                  float* outL, float* outR, int count)
{
    const int32_t mask = s.mask;
    const float* const taps[8] = {s.line, s.line, s.line, s.line, s.line, s.line, s.line, s.line};
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const ChorusFrame& first = frames[i];
        const ChorusFrame& second = frames[i + 1];
        __m256i n;
        const __m256 t = LanePositions8(_mm256_set_m128(second.position, first.position), n);
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), n);
        // The second frame's taps run from at - 1 to at + 2.
        bool apart = true;
        for (int k = 4; k < 8; ++k)
            apart = apart && ((first.write - at[k] + 1) & mask) > 3;
        const float xl0 = inL[i], xr0 = inR[i], xl1 = inL[i + 1], xr1 = inR[i + 1];
        if (apart) {
            alignas(32) float y[8];
            _mm256_store_ps(y, ReadLagrange4At8(taps, mask, at, t));
            Finish(s, first, y, xl0, xr0, outL[i], outR[i]);
            Finish(s, second, y + 4, xl1, xr1, outL[i + 1], outR[i + 1]);
        } else {
            RunFrame(s, first, xl0, xr0, outL[i], outR[i]);
            RunFrame(s, second, xl1, xr1, outL[i + 1], outR[i + 1]);
        }
    }
    if (i < count)
        RunFrame(s, frames[i], inL[i], inR[i], outL[i], outR[i]);
}

// The states move on for a run of frames first, and the line is read and
// written for them after: the reads of one frame then wait on nothing of
// the frame before, and the line sees its reads and writes in the same
// order. The states live in a local copy: the stores to the line and the
// outputs could otherwise alias them.
void RunFrames(ChorusRun& run, VChorusS::Voice& v, const float* inL, const float* inR, float* outL, float* outR,
               int frames, bool wide)
{
    constexpr int kRun = 32;
    ChorusRun s = run;
    ChorusFrame ahead[kRun];
    for (int at = 0; at < frames; at += kRun) {
        const int n = frames - at < kRun ? frames - at : kRun;
        for (int i = 0; i < n; ++i)
            ahead[i] = Step(s, v);
        if (wide)
            ReadInPairs(s, ahead, inL + at, inR + at, outL + at, outR + at, n);
        else
            for (int i = 0; i < n; ++i)
                RunFrame(s, ahead[i], inL[at + i], inR[at + i], outL[at + i], outR[at + i]);
    }
    run = s;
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

    ChorusRun run;
    run.c = c;
    run.cRandom = cRandom;
    run.depthTarget = depthTarget;
    run.depthCoef = m_depthCoef;
    run.base = m_base;
    run.mixStep = mixStep;
    run.d = d;
    run.mask = m_line.m_mask;
    run.line = m_line.m_buffer;
    run.mix = m_mix;
    run.lfoPhase = m_lfoPhase;
    run.randomPhase = m_randomPhase;
    run.depthNow = m_depth;
    run.write = m_write;
    for (int k = 0; k < 4; ++k)
        run.walkers[k] = m_walkers[k];
    RunFrames(run, *this, m_audioIn[0], m_audioIn[1], m_audioOut[0], m_audioOut[1], frames,
              ActiveSimdPath() != SimdPath::kSse2);
    m_mix = run.mix;
    m_lfoPhase = run.lfoPhase;
    m_randomPhase = run.randomPhase;
    m_depth = run.depthNow;
    m_write = run.write;
    for (int k = 0; k < 4; ++k)
        m_walkers[k] = run.walkers[k];
}

} // namespace VDSP
