#include "model/voice/SH101Filter.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"

#include <cmath>
#include <complex>

namespace {

using VDSP::VAnalog;

inline float Limit(float x, float lo, float hi)
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

// Stage gain and feedback correction as cubics of t = 1 - 2^(-9.06472 fc),
// fc the normalised cutoff limited to 0..0.25.
inline float WarpOf(float cutoff)
{
    return 1.0f - FastPow2(-9.06472f * Limit(cutoff, 0.0f, 0.25f));
}

inline float StageGain(float t)
{
    return (((0.393442f * t - 0.131474f) * t + 0.111105f) * t + 0.991549f) * t;
}

inline float FeedbackCorrection(float t)
{
    return ((-0.22f * t - 0.0408209f) * t - 0.0635353f) * t + 1.00175f;
}

const float kModeCoefficients[SH101Filter::e_numberOfModes][5] = {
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

} // namespace

SH101Filter::SH101Filter()
{
    // The DC tracker works at the default rate until the voice sets its own.
    m_fDcCoefficient = VoiceMath::DcTrackerCoefficient(m_sampleRate);
    const __m128 zero = _mm_setzero_ps();
    for (__m128& v : m_block.x)
        v = zero;
    m_block.dc = zero;
    StoreFilterMode(m_coefficients, 0);
}

SH101Filter::~SH101Filter() = default;

void SH101Filter::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    m_fDcCoefficient = VoiceMath::DcTrackerCoefficient(rate);
}

void SH101Filter::StoreFilterMode(float* coefficients, int mode)
{
    if (coefficients == nullptr)
        return;
    mode = mode < 0 ? 0 : (mode >= e_numberOfModes ? e_numberOfModes - 1 : mode);
    for (int i = 0; i < 5; ++i)
        coefficients[i] = kModeCoefficients[mode][i];
}

int SH101Filter::ModeIndexForValue(float mode)
{
    return static_cast<int>(21.0f * VoiceMath::Clamp01(mode) + 0.5f);
}

void SH101Filter::Initialize(float cutoff, float resonance, float mode)
{
    m_fCutoffOctaves = 12.0f * VoiceMath::Clamp01(cutoff) - 6.0f;
    m_fResonance = 1.3f * VoiceMath::Clamp01(resonance);
    const int index = ModeIndexForValue(mode);
    if (index != m_iMode) {
        Reset();
        m_iMode = index;
    }
}

void SH101Filter::Reset()
{
    const __m128 zero = _mm_setzero_ps();
    for (__m128& v : m_block.x)
        v = zero;
    m_block.dc = zero;
    // The anti-denormal offset starts on the same sign at every note, so a
    // hit does not depend on how many slices the voice ran before it.
    m_fOffset = 1e-8f;
    m_fCurrentCutoff = 0.0f;
    m_fCurrentResonance = 0.0f;
    m_iMode = 0;
    StoreFilterMode(m_coefficients, 0);
}

namespace {

// Stage input weights (this sample, the one before) and the input gain.
constexpr float kSH101WeightNew = 0.74f;
constexpr float kSH101WeightOld = 0.26f;
constexpr float kSH101InputGain = 1.5f;

// One sample of the cascade on V vectors; Lookup reads the limiter on the
// lanes in use. The vectors go in lockstep, stage by stage, so that their
// chains sit side by side in the instruction stream and overlap in the
// processor's window (one vector's sample after another's would not).
template <unsigned V, __m128 (*Lookup)(__m128, const float*)>
inline void SH101Step(__m128 weightNew, __m128 weightOld, __m128* dc, const __m128* input, const __m128* G,
                      const __m128* R, __m128 scale, const __m128* dcCoefficient, __m128 (*x)[5])
{
    __m128 inNew[V];  // the stage's input after this sample
    __m128 inOld[V];  // and before it
    for (unsigned j = 0; j < V; ++j) {
        const __m128 fb = Lookup(_mm_mul_ps(R[j], x[j][4]), VAnalog::ms_otalim_s_tab);
        const __m128 d = _mm_sub_ps(_mm_mul_ps(scale, input[j]), dc[j]);
        dc[j] = _mm_add_ps(dc[j], _mm_mul_ps(dcCoefficient[j], d));
        inNew[j] = _mm_sub_ps(d, fb);
        inOld[j] = x[j][0];
        x[j][0] = inNew[j];
    }
    for (int k = 1; k <= 4; ++k) {
        for (unsigned j = 0; j < V; ++j) {
            const __m128 drive = _mm_sub_ps(
                _mm_add_ps(_mm_mul_ps(weightNew, inNew[j]), _mm_mul_ps(weightOld, inOld[j])), x[j][k]);
            const __m128 next = _mm_add_ps(x[j][k], _mm_mul_ps(G[j], Lookup(drive, VAnalog::ms_otalim_s_tab)));
            inOld[j] = x[j][k];
            inNew[j] = next;
            x[j][k] = next;
        }
    }
}

// The output mix c0 x[0] + ... + c4 x[4], back from table units.
inline __m128 SH101Mix(const __m128* c, const __m128* x, __m128 outScale)
{
    __m128 y = _mm_mul_ps(c[0], x[0]);
    for (int k = 1; k < 5; ++k)
        y = _mm_add_ps(y, _mm_mul_ps(c[k], x[k]));
    return _mm_mul_ps(y, outScale);
}

} // namespace

void SH101Filter::ProcessOneSampleSSE2(__m128 weightNew, __m128 weightOld, __m128& dc, __m128 input, __m128 G,
                                       __m128 R, __m128 scale, __m128 dcCoefficient, __m128* x)
{
    SH101Step<1, VAnalog::TableLookup_io2>(weightNew, weightOld, &dc, &input, &G, &R, scale, &dcCoefficient,
                                           reinterpret_cast<__m128(*)[5]>(x));
}

SH101Filter::Glide SH101Filter::BeginCall(float reciprocal)
{
    const float oct = Limit(m_fCutoffOctaves, -12.0f, 12.0f);
    const float g = Limit(440.0f * FastPow2(oct) / m_sampleRate, 0.0f, 1.0f);
    const float r = Limit(4.03f * m_fResonance, 0.0f, 32.0f);
    StoreFilterMode(m_coefficients, m_iMode);

    // A tiny alternating offset keeps the stages away from denormals.
    m_fOffset = -m_fOffset;
    const __m128 offset = _mm_set1_ps(m_fOffset);
    for (__m128& v : m_block.x)
        v = _mm_add_ps(v, offset);

    const float t0 = WarpOf(m_fCurrentCutoff);
    const float G0 = StageGain(t0);
    const float R0 = m_fCurrentResonance * FeedbackCorrection(t0);
    m_fCurrentCutoff = g;
    m_fCurrentResonance = r;
    const float t1 = WarpOf(g);
    const float G1 = StageGain(t1);
    const float R1 = r * FeedbackCorrection(t1);
    return Glide{G0, (G1 - G0) * reciprocal, R0, (R1 - R0) * reciprocal};
}

void SH101Filter::Process(float* leftOut, float* rightOut, const float* leftIn, const float* rightIn,
                          unsigned count, float reciprocal)
{
    if (count == 0)
        return;

    const Glide glide = BeginCall(reciprocal);
    const __m128 dG = _mm_set1_ps(glide.dG);
    const __m128 dR = _mm_set1_ps(glide.dR);
    __m128 G = _mm_set1_ps(glide.G0);
    __m128 R = _mm_set1_ps(glide.R0);
    const __m128 weightNew = _mm_set1_ps(kSH101WeightNew);
    const __m128 weightOld = _mm_set1_ps(kSH101WeightOld);
    const __m128 inputGain = _mm_set1_ps(kSH101InputGain);
    const __m128 scale = _mm_set1_ps(VAnalog::m_fScale);
    const __m128 dcCoefficient = _mm_set1_ps(m_fDcCoefficient);
    __m128 c[5];
    for (int k = 0; k < 5; ++k)
        c[k] = _mm_set1_ps(m_coefficients[k]);
    const __m128 outScale = _mm_set1_ps(VAnalog::m_invFScale);

    __m128 x[5] = {m_block.x[0], m_block.x[1], m_block.x[2], m_block.x[3], m_block.x[4]};
    __m128 dc = m_block.dc;
    alignas(16) float out[4];
    for (unsigned i = 0; i < count; ++i) {
        const __m128 input = _mm_mul_ps(inputGain, _mm_setr_ps(leftIn[i], rightIn[i], 0.0f, 0.0f));
        SH101Step<1, VAnalog::TableLookup_io2>(weightNew, weightOld, &dc, &input, &G, &R, scale, &dcCoefficient,
                                           reinterpret_cast<__m128(*)[5]>(x));
        G = _mm_add_ps(G, dG);
        R = _mm_add_ps(R, dR);
        _mm_store_ps(out, SH101Mix(c, x, outScale));
        leftOut[i] = out[0];
        rightOut[i] = out[1];
    }
    for (int k = 0; k < 5; ++k)
        m_block.x[k] = x[k];
    m_block.dc = dc;
}

template <unsigned V>
void SH101Filter::ProcessVectors(SH101Filter* const* filters, float* const* leftOut, float* const* rightOut,
                                 const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                                 unsigned count, float reciprocal)
{
    // Vector j holds filters 2j (lanes 0, 1) and 2j + 1 (lanes 2, 3). A
    // missing last filter leaves its lanes at zero gain, feedback and input,
    // so they stay zero.
    const __m128 zero = _mm_setzero_ps();
    __m128 G[V], R[V], dG[V], dR[V], dcCoefficient[V], c[V][5], x[V][5], dc[V];
    for (unsigned j = 0; j < V; ++j) {
        SH101Filter& a = *filters[2 * j];
        SH101Filter* b = 2 * j + 1 < filterCount ? filters[2 * j + 1] : nullptr;
        const Glide ga = a.BeginCall(reciprocal);
        const Glide gb = b != nullptr ? b->BeginCall(reciprocal) : Glide{0.0f, 0.0f, 0.0f, 0.0f};
        const auto pair = [](float p, float q) { return _mm_setr_ps(p, p, q, q); };
        G[j] = pair(ga.G0, gb.G0);
        dG[j] = pair(ga.dG, gb.dG);
        R[j] = pair(ga.R0, gb.R0);
        dR[j] = pair(ga.dR, gb.dR);
        dcCoefficient[j] = pair(a.m_fDcCoefficient, b != nullptr ? b->m_fDcCoefficient : 0.0f);
        for (int k = 0; k < 5; ++k) {
            c[j][k] = pair(a.m_coefficients[k], b != nullptr ? b->m_coefficients[k] : 0.0f);
            x[j][k] = _mm_movelh_ps(a.m_block.x[k], b != nullptr ? b->m_block.x[k] : zero);
        }
        dc[j] = _mm_movelh_ps(a.m_block.dc, b != nullptr ? b->m_block.dc : zero);
    }
    const __m128 weightNew = _mm_set1_ps(kSH101WeightNew);
    const __m128 weightOld = _mm_set1_ps(kSH101WeightOld);
    const __m128 inputGain = _mm_set1_ps(kSH101InputGain);
    const __m128 scale = _mm_set1_ps(VAnalog::m_fScale);
    const __m128 outScale = _mm_set1_ps(VAnalog::m_invFScale);

    // The inputs are gathered into lanes before each run of samples and the
    // outputs spread after it, away from the feedback chains.
    constexpr unsigned kRun = 32;
    alignas(16) __m128 in[kRun][V];
    alignas(16) __m128 out[kRun][V];
    for (unsigned start = 0; start < count; start += kRun) {
        const unsigned n = count - start < kRun ? count - start : kRun;
        for (unsigned j = 0; j < V; ++j) {
            const unsigned a = 2 * j;
            const unsigned b = a + 1;
            const float* la = leftIn[a] + start;
            const float* ra = rightIn[a] + start;
            if (b < filterCount) {
                const float* lb = leftIn[b] + start;
                const float* rb = rightIn[b] + start;
                for (unsigned i = 0; i < n; ++i)
                    in[i][j] = _mm_mul_ps(inputGain, _mm_setr_ps(la[i], ra[i], lb[i], rb[i]));
            } else {
                for (unsigned i = 0; i < n; ++i)
                    in[i][j] = _mm_mul_ps(inputGain, _mm_setr_ps(la[i], ra[i], 0.0f, 0.0f));
            }
        }
        for (unsigned i = 0; i < n; ++i) {
            SH101Step<V, VAnalog::TableLookup_io4>(weightNew, weightOld, dc, in[i], G, R, scale, dcCoefficient, x);
            for (unsigned j = 0; j < V; ++j) {
                G[j] = _mm_add_ps(G[j], dG[j]);
                R[j] = _mm_add_ps(R[j], dR[j]);
                out[i][j] = SH101Mix(c[j], x[j], outScale);
            }
        }
        for (unsigned j = 0; j < V; ++j) {
            const unsigned a = 2 * j;
            const unsigned b = a + 1;
            float* la = leftOut[a] + start;
            float* ra = rightOut[a] + start;
            alignas(16) float lanes[4];
            if (b < filterCount) {
                float* lb = leftOut[b] + start;
                float* rb = rightOut[b] + start;
                for (unsigned i = 0; i < n; ++i) {
                    _mm_store_ps(lanes, out[i][j]);
                    la[i] = lanes[0];
                    ra[i] = lanes[1];
                    lb[i] = lanes[2];
                    rb[i] = lanes[3];
                }
            } else {
                for (unsigned i = 0; i < n; ++i) {
                    _mm_store_ps(lanes, out[i][j]);
                    la[i] = lanes[0];
                    ra[i] = lanes[1];
                }
            }
        }
    }

    // Back into each filter's lanes 0 and 1; lanes 2 and 3 are not used.
    const auto keepHigh = [](__m128 low, __m128 own) { return _mm_shuffle_ps(low, own, _MM_SHUFFLE(3, 2, 1, 0)); };
    for (unsigned j = 0; j < V; ++j) {
        SH101Filter& a = *filters[2 * j];
        for (int k = 0; k < 5; ++k)
            a.m_block.x[k] = keepHigh(x[j][k], a.m_block.x[k]);
        a.m_block.dc = keepHigh(dc[j], a.m_block.dc);
        if (2 * j + 1 < filterCount) {
            SH101Filter& b = *filters[2 * j + 1];
            for (int k = 0; k < 5; ++k)
                b.m_block.x[k] = keepHigh(_mm_movehl_ps(x[j][k], x[j][k]), b.m_block.x[k]);
            b.m_block.dc = keepHigh(_mm_movehl_ps(dc[j], dc[j]), b.m_block.dc);
        }
    }
}

void SH101Filter::ProcessGroup(SH101Filter* const* filters, float* const* leftOut, float* const* rightOut,
                               const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                               unsigned count, float reciprocal)
{
    if (count == 0 || filterCount == 0)
        return;
    const unsigned n = filterCount < 2 * kMaxVectors ? filterCount : 2 * kMaxVectors;
    VectorOp::WithVectors<kMaxVectors>((n + 1) / 2, [&](auto vectors) {
        ProcessVectors<decltype(vectors)::value>(filters, leftOut, rightOut, leftIn, rightIn, n, count, reciprocal);
    });
}

void SH101Filter::ProcessMany(SH101Filter* const* filters, float* const* leftOut, float* const* rightOut,
                              const float* const* leftIn, const float* const* rightIn, unsigned filterCount,
                              unsigned count, float reciprocal)
{
    // The groups are runs of the list: their indices follow one another.
    VectorOp::ForEvenGroups<2 * kMaxVectors>(
        filterCount, [](unsigned) { return true; }, [&](const unsigned* indices, unsigned n) {
            const unsigned first = indices[0];
            ProcessGroup(filters + first, leftOut + first, rightOut + first, leftIn + first, rightIn + first, n,
                         count, reciprocal);
        });
}

void SH101Filter::ProcessFour(SH101Filter* const filters[4], float* const leftOut[4], float* const rightOut[4],
                              const float* const leftIn[4], const float* const rightIn[4], unsigned count,
                              float reciprocal)
{
    ProcessGroup(filters, leftOut, rightOut, leftIn, rightIn, 4, count, reciprocal);
}

VComplex SH101Filter::Hs(VComplex s, double a, double b, const float* coefficients)
{
    using C = std::complex<double>;
    const C p = 1.0 / (1.0 + C(s.m_real, s.m_imag) / a);
    const C p2 = p * p;
    const C p4 = p2 * p2;
    const C num = double(coefficients[0]) + double(coefficients[1]) * p + double(coefficients[2]) * p2
                  + double(coefficients[3]) * p2 * p + double(coefficients[4]) * p4;
    const C h = num / (1.0 + b * p4);
    return VComplex(h.real(), h.imag());
}

void SH101Filter::GetDisplayVisualization(float* const rows[2], unsigned columns, float cutoff, float resonance,
                                          float mode)
{
    if (rows == nullptr || rows[0] == nullptr || rows[1] == nullptr || columns == 0)
        return;
    const double a = 2764.6016 * std::pow(2.0, 12.0 * VoiceMath::Clamp01(cutoff) - 6.0);
    const double b = Limit(5.2f * VoiceMath::Clamp01(resonance), 0.0f, 32.0f);
    float coefficients[5];
    StoreFilterMode(coefficients, ModeIndexForValue(mode));
    for (unsigned i = 0; i < columns; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(columns);
        rows[0][i] = static_cast<float>(x);
        const VComplex h = Hs(VComplex(0.0, 125.66371 * std::pow(10.0, 3.0 * x)), a, b, coefficients);
        double db = 20.0 * std::log10(std::hypot(h.m_real, h.m_imag));
        db = std::fmin(std::fmax(db, -100.0), 60.0);
        rows[1][i] = static_cast<float>((db + 80.0) / 120.0);
    }
}
