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

// One sample of the cascade; Lookup reads the limiter on the lanes in use.
template <__m128 (*Lookup)(__m128, const float*)>
inline void SH101Step(__m128 weightNew, __m128 weightOld, __m128& dc, __m128 input, __m128 G, __m128 R,
                      __m128 scale, __m128 dcCoefficient, __m128* x)
{
    const __m128 fb = Lookup(_mm_mul_ps(R, x[4]), VAnalog::ms_otalim_s_tab);
    const __m128 d = _mm_sub_ps(_mm_mul_ps(scale, input), dc);
    dc = _mm_add_ps(dc, _mm_mul_ps(dcCoefficient, d));
    const __m128 u = _mm_sub_ps(d, fb);

    __m128 inNew = u;      // the stage's input after this sample
    __m128 inOld = x[0];   // and before it
    for (int k = 1; k <= 4; ++k) {
        const __m128 drive = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(weightNew, inNew), _mm_mul_ps(weightOld, inOld)), x[k]);
        const __m128 next = _mm_add_ps(x[k], _mm_mul_ps(G, Lookup(drive, VAnalog::ms_otalim_s_tab)));
        inOld = x[k];
        inNew = next;
        x[k] = next;
    }
    x[0] = u;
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
    SH101Step<VAnalog::TableLookup_io2>(weightNew, weightOld, dc, input, G, R, scale, dcCoefficient, x);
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
        SH101Step<VAnalog::TableLookup_io2>(weightNew, weightOld, dc, input, G, R, scale, dcCoefficient, x);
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

void SH101Filter::ProcessFour(SH101Filter* const filters[4], float* const leftOut[4], float* const rightOut[4],
                              const float* const leftIn[4], const float* const rightIn[4], unsigned count,
                              float reciprocal)
{
    if (count == 0)
        return;

    Glide glide[4];
    for (int v = 0; v < 4; ++v)
        glide[v] = filters[v]->BeginCall(reciprocal);
    SH101Filter& f0 = *filters[0];
    SH101Filter& f1 = *filters[1];
    SH101Filter& f2 = *filters[2];
    SH101Filter& f3 = *filters[3];
    const auto lanes = [&](auto member) { return _mm_setr_ps(member(f0), member(f1), member(f2), member(f3)); };

    const __m128 dG = _mm_setr_ps(glide[0].dG, glide[1].dG, glide[2].dG, glide[3].dG);
    const __m128 dR = _mm_setr_ps(glide[0].dR, glide[1].dR, glide[2].dR, glide[3].dR);
    __m128 G = _mm_setr_ps(glide[0].G0, glide[1].G0, glide[2].G0, glide[3].G0);
    __m128 R = _mm_setr_ps(glide[0].R0, glide[1].R0, glide[2].R0, glide[3].R0);
    const __m128 weightNew = _mm_set1_ps(kSH101WeightNew);
    const __m128 weightOld = _mm_set1_ps(kSH101WeightOld);
    const __m128 inputGain = _mm_set1_ps(kSH101InputGain);
    const __m128 scale = _mm_set1_ps(VAnalog::m_fScale);
    const __m128 dcCoefficient = lanes([](const SH101Filter& f) { return f.m_fDcCoefficient; });
    __m128 c[5];
    for (int k = 0; k < 5; ++k)
        c[k] = lanes([k](const SH101Filter& f) { return f.m_coefficients[k]; });
    const __m128 outScale = _mm_set1_ps(VAnalog::m_invFScale);

    // Each filter keeps left and right in lanes 0 and 1: turn them into one
    // vector of the four lefts and one of the four rights.
    const auto split = [](__m128 a, __m128 b, __m128 c2, __m128 d, __m128& left, __m128& right) {
        const __m128 ab = _mm_unpacklo_ps(a, b);
        const __m128 cd = _mm_unpacklo_ps(c2, d);
        left = _mm_movelh_ps(ab, cd);
        right = _mm_movehl_ps(cd, ab);
    };
    __m128 xl[5], xr[5], dcl, dcr;
    for (int k = 0; k < 5; ++k)
        split(f0.m_block.x[k], f1.m_block.x[k], f2.m_block.x[k], f3.m_block.x[k], xl[k], xr[k]);
    split(f0.m_block.dc, f1.m_block.dc, f2.m_block.dc, f3.m_block.dc, dcl, dcr);

    alignas(16) float outL[4];
    alignas(16) float outR[4];
    for (unsigned i = 0; i < count; ++i) {
        const __m128 inL =
            _mm_mul_ps(inputGain, _mm_setr_ps(leftIn[0][i], leftIn[1][i], leftIn[2][i], leftIn[3][i]));
        const __m128 inR =
            _mm_mul_ps(inputGain, _mm_setr_ps(rightIn[0][i], rightIn[1][i], rightIn[2][i], rightIn[3][i]));
        SH101Step<VAnalog::TableLookup_io4>(weightNew, weightOld, dcl, inL, G, R, scale, dcCoefficient, xl);
        SH101Step<VAnalog::TableLookup_io4>(weightNew, weightOld, dcr, inR, G, R, scale, dcCoefficient, xr);
        G = _mm_add_ps(G, dG);
        R = _mm_add_ps(R, dR);
        _mm_store_ps(outL, SH101Mix(c, xl, outScale));
        _mm_store_ps(outR, SH101Mix(c, xr, outScale));
        for (int v = 0; v < 4; ++v) {
            leftOut[v][i] = outL[v];
            rightOut[v][i] = outR[v];
        }
    }

    // Back into each filter's lanes 0 and 1; lanes 2 and 3 are not used.
    const auto join = [](__m128 left, __m128 right, __m128* into[4]) {
        const __m128 low = _mm_unpacklo_ps(left, right);   // l0 r0 l1 r1
        const __m128 high = _mm_unpackhi_ps(left, right);  // l2 r2 l3 r3
        *into[0] = _mm_shuffle_ps(low, *into[0], _MM_SHUFFLE(3, 2, 1, 0));
        *into[1] = _mm_shuffle_ps(_mm_movehl_ps(low, low), *into[1], _MM_SHUFFLE(3, 2, 1, 0));
        *into[2] = _mm_shuffle_ps(high, *into[2], _MM_SHUFFLE(3, 2, 1, 0));
        *into[3] = _mm_shuffle_ps(_mm_movehl_ps(high, high), *into[3], _MM_SHUFFLE(3, 2, 1, 0));
    };
    for (int k = 0; k < 5; ++k) {
        __m128* into[4] = {&f0.m_block.x[k], &f1.m_block.x[k], &f2.m_block.x[k], &f3.m_block.x[k]};
        join(xl[k], xr[k], into);
    }
    __m128* dcInto[4] = {&f0.m_block.dc, &f1.m_block.dc, &f2.m_block.dc, &f3.m_block.dc};
    join(dcl, dcr, dcInto);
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
