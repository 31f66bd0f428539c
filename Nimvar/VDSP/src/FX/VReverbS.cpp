#include "VDSP/FX/VReverbS.h"

#include <cmath>
#include <cstring>

#include <xmmintrin.h>

namespace VDSP {

namespace {

// Base times in seconds. Combs 5 and 6 of each side share one time.
const float kCombTimes[2][VReverbS::kCombs] = {
    {0.0253061f, 0.0269388f, 0.0289569f, 0.0307483f, 0.0322449f, 0.0338095f, 0.0338095f, 0.0353061f},
    {0.0258277f, 0.0274603f, 0.0294785f, 0.0312698f, 0.0327664f, 0.0343311f, 0.0343311f, 0.0358277f},
};
const float kAllpassTimes[2][VReverbS::kAllpasses] = {
    {0.0126077f, 0.01f, 0.00773243f, 0.00510204f},
    {0.0131293f, 0.0105215f, 0.00825397f, 0.00562358f},
};
constexpr float kCombSqueeze = 0.03175f;
constexpr float kAllpassSqueeze = 0.0091f;

inline float Clamp01(float x)
{
    return (std::fabs(x) + 1.0f - std::fabs(x - 1.0f)) * 0.5f;
}

} // namespace

V_DEFINE_CLASS(VReverbS, VDSPNode)
V_DEFINE_EMPTY_CLASS_FUNCTIONS(VReverbS)

VReverbS::VReverbS(VClass* pClass) : VDSPNode(pClass != nullptr ? pClass : TheClass()) {}

VReverbS::~VReverbS() = default;

VReverbS* VReverbS::New()
{
    VReverbS* node = new VReverbS();
    node->InitializePorts();
    return node;
}

VReverbS* VReverbS::Copy() const
{
    VReverbS* copy = New();
    if (copy != this)
        copy->VDSPNode::operator=(*this);
    return copy;
}

void VReverbS::SerializeAsXML(VXMLFile& file)
{
    VDSPNode::SerializeAsXML(file);
}

void VReverbS::InitializePorts()
{
    VDSPNode::InitializePorts();
    AddPort(0, new VDSPPortControlIn("Size", 1.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(1, new VDSPPortControlIn("Decay-Time", 0.5f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(2, new VDSPPortControlIn("Damp", 0.1f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(3, new VDSPPortControlIn("Pinch", 0.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(4, new VDSPPortControlIn("Squeeze", 0.0f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(5, new VDSPPortControlIn("Freeze", 0.0f, 0.0f, 1.0f, sc_switch), true);
    AddPort(6, new VDSPPortControlIn("WetMix", 0.25f, 0.0f, 1.0f, sc_percentage), true);
    AddPort(0, new VDSPPortAudioIn("AudIn1"), true);
    AddPort(1, new VDSPPortAudioIn("AudIn2"), true);
    AddPort(0, new VDSPPortAudioOut("AudOut1"), true);
    AddPort(1, new VDSPPortAudioOut("AudOut2"), true);
}

void VReverbS::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPNode::InitializeSongInfo(songInfo);
}

void VReverbS::Reset()
{
    VDSPNode::Reset();
}

VDSPNode::VDSPVoice* VReverbS::CreateVoice(int index)
{
    return new Voice(this, index);
}

const char* VReverbS::GetDescriptorString()
{
    return kDescriptor;
}

// ---------------------------------------------------------------------------
// VReverbS::Voice

VReverbS::Voice::Voice(VDSPNode* node, int index)
    : VDSPVoiceTmpl<VReverbS>(node, index),
      m_size(0.0f),
      m_pinch(0.0f),
      m_squeeze(0.0f),
      m_maxDelay(0.2f),
      m_combLength{},
      m_combState{},
      m_allpassLength{},
      m_write(0),
      m_damp(0.0f),
      m_inputGain(0.0f),
      m_feedback(0.0f),
      m_allpassCoef(0.0f),
      m_denormal(1e-8f),
      m_lengthsDirty(true)
{
}

VReverbS::Voice::~Voice() = default;

void VReverbS::Voice::InitializeSongInfo(const SongInfo* songInfo)
{
    VDSPVoice::InitializeSongInfo(songInfo);
    const int32_t a = static_cast<int32_t>(m_maxDelay * songInfo->m_sampleRate + 0.5f) >> 1;
    // The smallest power of two above 2a - 1 (combs) and a - 1 (allpasses).
    for (VBufferPow2& line : m_combs)
        line.Resize(static_cast<float>(2 * a));
    for (VBufferPow2& line : m_allpasses)
        line.Resize(static_cast<float>(a));
    Reset();
}

void VReverbS::Voice::Reset()
{
    VDSPVoice::Reset();
    m_size = m_pinch = m_squeeze = 0.0f;
    m_lengthsDirty = true;
    m_write = 0;
    // Zeroing every line at once would not fit a block at high rates: they
    // count as silent, and each block zeroes what its reads reach.
    for (VBufferPow2& line : m_combs)
        line.Forget();
    for (VBufferPow2& line : m_allpasses)
        line.Forget();
    for (float& s : m_combState)
        s = 0.0f;
    m_damp = m_inputGain = m_feedback = m_allpassCoef = 0.0f;
}

void VReverbS::Voice::ComputeLengths(float rate)
{
    const float s = m_size;
    const float p = Clamp01(1.0f - m_pinch);
    const float q = m_squeeze;
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < kCombs; ++k) {
            const float t = (1.0f - q) * kCombTimes[side][k] + kCombSqueeze * q;
            m_combLength[side * kCombs + k] = static_cast<int32_t>(t * p * s * rate + 5.5f);
        }
        for (int k = 0; k < kAllpasses; ++k) {
            const float t = (1.0f - q) * kAllpassTimes[side][k] + kAllpassSqueeze * q;
            m_allpassLength[side * kAllpasses + k] = static_cast<int32_t>(t * s * rate + 5.5f);
        }
    }
}

void VReverbS::Voice::ProcessBuffer(const SongInfo* songInfo)
{
    const int frames = songInfo->m_oversampledBlockLength;
    if (frames <= 0 || m_combs[0].m_buffer == nullptr)
        return;
    const float size = Clamp01(ControlIn(0));
    const float s = 3.0f * size * size * size;
    const float p = 0.98f * Clamp01(ControlIn(3));
    const float q = 0.98f * Clamp01(ControlIn(4));
    if (m_lengthsDirty || s != m_size || p != m_pinch || q != m_squeeze) {
        m_size = s;
        m_pinch = p;
        m_squeeze = q;
        m_lengthsDirty = false;
        ComputeLengths(songInfo->m_sampleRate);
    }
    m_allpassCoef = 0.5f;
    if (ControlIn(5) >= 0.5f) {
        m_feedback = 1.0f;
        m_inputGain = 0.0f;
        m_damp = 1.0f;
    } else {
        m_feedback = 0.99f * Clamp01(ControlIn(1));
        m_inputGain = 1.0f;
        m_damp = 1.0f - Clamp01(ControlIn(2));
    }
    const float wetMix = ControlIn(6);
    const float wet = 0.125f * Clamp01(2.0f * wetMix);
    const float dry = Clamp01(2.0f - 2.0f * wetMix);
    const float g = m_allpassCoef;
    const float fb = m_feedback;
    const float damp = m_damp;
    const float gain = m_inputGain;

    // Each line is read at its fixed length behind the write index.
    const int32_t first = m_write + 1;
    for (int k = 0; k < 2 * kCombs; ++k)
        m_combs[k].ZeroStaleReads(first, frames, m_combLength[k], m_combLength[k]);
    for (int k = 0; k < 2 * kAllpasses; ++k)
        m_allpasses[k].ZeroStaleReads(first, frames, m_allpassLength[k], m_allpassLength[k]);

    // The lines, their lengths and the comb states in locals for the block,
    // where the lines' stores cannot alias them; each side's eight comb
    // states move four to a vector, lane by lane the same operations.
    float* combBuffer[2 * kCombs];
    int32_t combMask[2 * kCombs];
    alignas(16) float combState[2 * kCombs];
    for (int k = 0; k < 2 * kCombs; ++k) {
        combBuffer[k] = m_combs[k].m_buffer;
        combMask[k] = m_combs[k].m_mask;
        combState[k] = m_combState[k];
    }
    float* allpassBuffer[2 * kAllpasses];
    int32_t allpassMask[2 * kAllpasses];
    for (int k = 0; k < 2 * kAllpasses; ++k) {
        allpassBuffer[k] = m_allpasses[k].m_buffer;
        allpassMask[k] = m_allpasses[k].m_mask;
    }
    int32_t combLength[2 * kCombs], allpassLength[2 * kAllpasses];
    std::memcpy(combLength, m_combLength, sizeof combLength);
    std::memcpy(allpassLength, m_allpassLength, sizeof allpassLength);
    const int32_t writeMask = m_combs[0].m_mask;
    int32_t write = m_write;
    float denormal = m_denormal;
    const __m128 dampV = _mm_set1_ps(damp);
    const __m128 fbV = _mm_set1_ps(fb);

    const float* in[2] = {m_audioIn[0], m_audioIn[1]};
    float* out[2] = {m_audioOut[0], m_audioOut[1]};
    for (int i = 0; i < frames; ++i) {
        denormal = -denormal;
        write = (write + 1) & writeMask;
        const int32_t w = write;
        for (int side = 0; side < 2; ++side) {
            const float x = gain * in[side][i] + denormal;
            const int first = side * kCombs;
            alignas(16) float y[kCombs];
            for (int k = 0; k < kCombs; ++k)
                y[k] = combBuffer[first + k][(w - combLength[first + k]) & combMask[first + k]];
            alignas(16) float written[kCombs];
            const __m128 xV = _mm_set1_ps(x);
            for (int k = 0; k < kCombs; k += 4) {
                __m128 state = _mm_load_ps(combState + first + k);
                state = _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(y + k), state), dampV));
                _mm_store_ps(combState + first + k, state);
                _mm_store_ps(written + k, _mm_add_ps(_mm_mul_ps(state, fbV), xV));
            }
            float sum = 0.0f;
            for (int k = 0; k < kCombs; ++k) {
                combBuffer[first + k][w & combMask[first + k]] = written[k];
                sum += y[k];
            }
            float a = sum;
            for (int k = side * kAllpasses; k < (side + 1) * kAllpasses; ++k) {
                float* line = allpassBuffer[k];
                const float u = line[(w - allpassLength[k]) & allpassMask[k]] - g * a;
                line[w & allpassMask[k]] = g * u + a;
                a = u;
            }
            out[side][i] = wet * a + dry * in[side][i];
        }
    }
    std::memcpy(m_combState, combState, sizeof combState);
    m_write = write;
    m_denormal = denormal;
    for (VBufferPow2& line : m_combs)
        line.Wrote(frames);
    for (VBufferPow2& line : m_allpasses)
        line.Wrote(frames);
}

} // namespace VDSP
