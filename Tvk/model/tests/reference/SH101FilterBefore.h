/*
 * Runs a stereo pair through four cascaded one-pole stages with limited feedback, left and right
 * sharing one SSE register as lanes 0 and 1. Initialize turns the 0..1 controls into octaves,
 * resonance and a mode; Process derives stage gain and feedback from them, ramps both across the
 * block and mixes the stage taps by the mode's row. Stage states, the DC state and the last cutoff
 * and resonance carry over between Process calls, so blocks must arrive in order.
 */
#pragma once
// The SH-101-type voice filter as it was before its look-ups were rebuilt for
// latency: the reference that the faster kernels must reproduce sample by
// sample. Kept apart from the product code; only the tests include it.

#include "TableLookupBefore.h"

#include "VDSP/DSPTables.h"

#include <cmath>
#include <emmintrin.h>

namespace sh101_before {

using VDSP::FastPow2;
using VDSP::VAnalog;

// Lanes 2 and 3 come back as zero whatever goes in, so the limiter drives only the two audio
// lanes.
inline __m128 OTA(__m128 v)
{
    return lookup_before::TableLookupTwoLanes(v, VAnalog::ms_otalim_s_tab);
}

// A NaN fails the first comparison and reads as 0; in Limit it reads as lo for the same reason.
inline float Unit(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

inline float Limit(float x, float lo, float hi)
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

// Stage gain and feedback correction as cubics of t = 1 - 2^(-9.06472 fc),
// fc the normalised cutoff limited to 0..0.25.
inline float WarpOf(float cutoff)
{
    // The limit is reached in use: at 44100 Hz a cutoff control of 1 gives 440 * 64 / 44100 =
    // 0.639, read here as 0.25, so t ends near 0.79.
    return 1.0f - FastPow2(-9.06472f * Limit(cutoff, 0.0f, 0.25f));
}

// A t of 0 gives a gain of exactly 0, which freezes the stages; the largest t, near 0.79, gives
// about 0.945.
inline float StageGain(float t)
{
    return (((0.393442f * t - 0.131474f) * t + 0.111105f) * t + 0.991549f) * t;
}

// Falls from 1.00175 at t = 0 to about 0.82 at the largest t, so the same resonance feeds back
// less as the cutoff rises.
inline float FeedbackCorrection(float t)
{
    return ((-0.22f * t - 0.0408209f) * t - 0.0635353f) * t + 1.00175f;
}

float DcCoefficient(float rate)
{
    // One-pole coefficient for a 10 Hz corner, as 20 pi is 2 pi * 10: about 0.00142 at 44100 Hz.
    // Worked out in double because it is a small difference from 1.
    return static_cast<float>(1.0 - std::exp(-20.0 * 3.14159265358979323846 / rate));
}

// Each row weights the taps x[0] to x[4]. The high-pass rows sum to 0, as in 1 - 4 + 6 - 4 + 1, so
// equal taps cancel. The row order defines the mode index: moving a row changes what a mode value
// selects.
const float kModeCoefficients[22][5] = {
    {0.0f, 0.0f, 1.0f, 0.0f, 0.0f},        // LPF 2
    {0.0f, 0.0f, 0.0f, 0.0f, 1.0f},        // LPF 4
    {0.0f, -1.0f, 1.0f, 0.0f, 0.0f},       // BPF 2
    {0.0f, 0.0f, 2.0f, -4.0f, 2.0f},       // BPF 4
    {1.0f, -2.0f, 1.0f, 0.0f, 0.0f},       // HPF 2
    {1.0f, -4.0f, 6.0f, -4.0f, 1.0f},      // HPF 4
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f},        // PK 2
    {1.0f, -2.0f, 3.0f, -2.0f, 1.0f},      // 1N2P
    {1.0f, -2.0f, 1.25f, 0.0f, 0.0f},      // 2N2P
    {0.0f, 0.0f, 4.0f, -8.0f, 5.0f},       // 2N2L (8ve)
    {0.0f, -2.0f, 6.0f, -6.5f, 2.5f},      // 2N1H1L
    {0.25f, -0.5f, 1.25f, 0.0f, 0.0f},     // 2P2N
    {1.0f, -4.0f, 10.0f, -12.0f, 5.0f},    // 2H2N (8ve)
    {0.0f, -0.5f, 1.5f, -3.5f, 2.5f},      // 1H1L2N
    {1.0f, -4.0f, 10.25f, -12.5f, 6.25f},  // 2N2P2N
    {1.0f, -2.0f, 2.0f, 0.0f, 0.0f},       // NCH 2
    {1.0f, -4.0f, 8.0f, -8.0f, 4.0f},      // NCH 4
    {0.0f, 0.0f, 1.0f, -2.0f, 2.0f},       // 2N2L
    {1.0f, -4.0f, 7.0f, -6.0f, 2.0f},      // 2H2N
    {0.0f, -2.0f, 6.0f, -8.0f, 4.0f},      // 1H2N1L
    {0.25f, -1.0f, 2.75f, -3.5f, 2.5f},    // 2N2N+
    {1.0f, -4.0f, 7.25f, -6.5f, 2.5f},     // 2N2N-
};


class SH101FilterBefore
{
public:
    static constexpr int kModes = 22;

    SH101FilterBefore() : m_fDcCoefficient(DcCoefficient(44100.0f)) { StoreFilterMode(m_coefficients, 0); }

    void SetSampleRate(float rate);
    static void StoreFilterMode(float* coefficients, int mode);
    static int ModeIndexForValue(float mode);
    void Initialize(float cutoff, float resonance, float mode);
    void Reset();
    void Process(float* leftOut, float* rightOut, const float* leftIn, const float* rightIn, unsigned count,
                 float reciprocal);
    static void ProcessOneSampleSSE2(__m128 weightNew, __m128 weightOld, __m128& dc, __m128 input, __m128 G,
                                     __m128 R, __m128 scale, __m128 dcCoefficient, __m128* x);

private:
    // x[0] is the last input to stage 1, x[1] to x[4] are the stage outputs, and dc is the slow
    // average taken off the input.
    struct alignas(16) Block {
        __m128 x[5] = {};
        __m128 dc = {};
    };

    float m_sampleRate = 44100.0f;
    // The targets of the last block, as normalised cutoff and scaled resonance; the next ramp
    // starts from them.
    float m_fCurrentCutoff = 0.0f;
    float m_fCurrentResonance = 0.0f;
    float m_fDcCoefficient = 0.0f;
    int m_iMode = 0;
    float m_fCutoffOctaves = 0.0f;
    float m_fResonance = 0.0f;
    float m_coefficients[5] = {};
    float m_fOffset = 1e-8f;
    Block m_block;
};

inline void SH101FilterBefore::SetSampleRate(float rate)
{
    m_sampleRate = rate;
    m_fDcCoefficient = DcCoefficient(rate);
}

inline void SH101FilterBefore::StoreFilterMode(float* coefficients, int mode)
{
    if (coefficients == nullptr)
        return;
    // An index outside 0..21 takes the nearest end row, so the table is not read out of bounds.
    mode = mode < 0 ? 0 : (mode >= kModes ? kModes - 1 : mode);
    for (int i = 0; i < 5; ++i)
        coefficients[i] = kModeCoefficients[mode][i];
}

inline int SH101FilterBefore::ModeIndexForValue(float mode)
{
    // Rounds to the nearest mode: 0.5 gives 10.5 + 0.5 = 11.
    return static_cast<int>(21.0f * Unit(mode) + 0.5f);
}

inline void SH101FilterBefore::Initialize(float cutoff, float resonance, float mode)
{
    m_fCutoffOctaves = 12.0f * Unit(cutoff) - 6.0f;
    m_fResonance = 1.3f * Unit(resonance);
    const int index = ModeIndexForValue(mode);
    if (index != m_iMode) {
        // Reset puts m_iMode back to 0, so the new index has to be stored after it.
        Reset();
        m_iMode = index;
    }
}

inline void SH101FilterBefore::Reset()
{
    const __m128 zero = _mm_setzero_ps();
    for (__m128& v : m_block.x)
        v = zero;
    m_block.dc = zero;
    // With the cutoff at 0 the next block's stage gain ramps up from about 0 instead of jumping to
    // its target.
    m_fCurrentCutoff = 0.0f;
    m_fCurrentResonance = 0.0f;
    m_iMode = 0;
    StoreFilterMode(m_coefficients, 0);
}

inline void SH101FilterBefore::ProcessOneSampleSSE2(__m128 weightNew, __m128 weightOld, __m128& dc, __m128 input, __m128 G,
                                       __m128 R, __m128 scale, __m128 dcCoefficient, __m128* x)
{
    // The feedback takes stage 4's output from the previous sample, since this sample's is not
    // known yet; the limiter bounds it however large R is.
    const __m128 fb = OTA(_mm_mul_ps(R, x[4]));
    const __m128 d = _mm_sub_ps(_mm_mul_ps(scale, input), dc);
    dc = _mm_add_ps(dc, _mm_mul_ps(dcCoefficient, d));
    const __m128 u = _mm_sub_ps(d, fb);

    __m128 inNew = u;      // the stage's input after this sample
    __m128 inOld = x[0];   // and before it
    for (int k = 1; k <= 4; ++k) {
        const __m128 drive = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(weightNew, inNew), _mm_mul_ps(weightOld, inOld)), x[k]);
        const __m128 next = _mm_add_ps(x[k], _mm_mul_ps(G, OTA(drive)));
        // The old output is kept before x[k] is overwritten, because the next stage needs it as
        // its previous input.
        inOld = x[k];
        inNew = next;
        x[k] = next;
    }
    x[0] = u;
}

inline void SH101FilterBefore::Process(float* leftOut, float* rightOut, const float* leftIn, const float* rightIn,
                          unsigned count, float reciprocal)
{
    if (count == 0)
        return;

    const float oct = Limit(m_fCutoffOctaves, -12.0f, 12.0f);
    const float g = Limit(440.0f * FastPow2(oct) / m_sampleRate, 0.0f, 1.0f);
    const float r = Limit(4.03f * m_fResonance, 0.0f, 32.0f);
    StoreFilterMode(m_coefficients, m_iMode);

    // A tiny alternating offset keeps the stages away from denormals.
    m_fOffset = -m_fOffset;
    const __m128 offset = _mm_set1_ps(m_fOffset);
    for (__m128& v : m_block.x)
        v = _mm_add_ps(v, offset);

    // The start values are recomputed from the stored targets, so rounding in one block's running
    // sums does not reach the next.
    const float t0 = WarpOf(m_fCurrentCutoff);
    const float G0 = StageGain(t0);
    const float R0 = m_fCurrentResonance * FeedbackCorrection(t0);
    m_fCurrentCutoff = g;
    m_fCurrentResonance = r;
    const float t1 = WarpOf(g);
    const float G1 = StageGain(t1);
    const float R1 = r * FeedbackCorrection(t1);
    // The reciprocal has to be 1 / count for the ramp to fit the block. The gains step after each
    // sample, so the first sample uses the old values and, with a count of 4, the last one is 3/4
    // of the way.
    const __m128 dG = _mm_set1_ps((G1 - G0) * reciprocal);
    const __m128 dR = _mm_set1_ps((R1 - R0) * reciprocal);

    __m128 G = _mm_set1_ps(G0);
    __m128 R = _mm_set1_ps(R0);
    const __m128 weightNew = _mm_set1_ps(0.74f);
    const __m128 weightOld = _mm_set1_ps(0.26f);
    const __m128 inputGain = _mm_set1_ps(1.5f);
    const __m128 scale = _mm_set1_ps(VAnalog::m_fScale);
    const __m128 dcCoefficient = _mm_set1_ps(m_fDcCoefficient);
    const __m128 c0 = _mm_set1_ps(m_coefficients[0]);
    const __m128 c1 = _mm_set1_ps(m_coefficients[1]);
    const __m128 c2 = _mm_set1_ps(m_coefficients[2]);
    const __m128 c3 = _mm_set1_ps(m_coefficients[3]);
    const __m128 c4 = _mm_set1_ps(m_coefficients[4]);
    const __m128 outScale = _mm_set1_ps(VAnalog::m_invFScale);

    __m128 x[5] = {m_block.x[0], m_block.x[1], m_block.x[2], m_block.x[3], m_block.x[4]};
    __m128 dc = m_block.dc;
    alignas(16) float out[4];
    for (unsigned i = 0; i < count; ++i) {
        // Both inputs are read before either output is written, so the buffers may be processed in
        // place.
        const __m128 input = _mm_mul_ps(inputGain, _mm_setr_ps(leftIn[i], rightIn[i], 0.0f, 0.0f));
        ProcessOneSampleSSE2(weightNew, weightOld, dc, input, G, R, scale, dcCoefficient, x);
        G = _mm_add_ps(G, dG);
        R = _mm_add_ps(R, dR);
        __m128 y = _mm_mul_ps(c0, x[0]);
        y = _mm_add_ps(y, _mm_mul_ps(c1, x[1]));
        y = _mm_add_ps(y, _mm_mul_ps(c2, x[2]));
        y = _mm_add_ps(y, _mm_mul_ps(c3, x[3]));
        y = _mm_add_ps(y, _mm_mul_ps(c4, x[4]));
        _mm_store_ps(out, _mm_mul_ps(y, outScale));
        leftOut[i] = out[0];
        rightOut[i] = out[1];
    }
    for (int k = 0; k < 5; ++k)
        m_block.x[k] = x[k];
    m_block.dc = dc;
}

} // namespace sh101_before

using sh101_before::SH101FilterBefore;
