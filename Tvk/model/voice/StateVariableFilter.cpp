#include "model/voice/StateVariableFilter.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"

#include <cmath>
#include <complex>

namespace {

using VDSP::VAnalog;

// 3.3 tanh(v / 3.3) and the diode limiter that adds damping at large
// band-pass levels; Lookup reads the lanes in use.
template <__m128 (*Lookup)(__m128, const float*)>
inline __m128 T(__m128 v, __m128 scale)
{
    return Lookup(_mm_mul_ps(v, scale), VAnalog::ms_tanhlim_tab);
}

template <__m128 (*Lookup)(__m128, const float*)>
inline __m128 D(__m128 v, __m128 scale)
{
    return Lookup(_mm_mul_ps(v, scale), VAnalog::ms_diodesvflim_tab);
}

inline float LimitOctaves(float oct)
{
    return oct > -12.0f ? (oct < 12.0f ? oct : 12.0f) : -12.0f;
}

inline bool IsFourPole(int mode)
{
    return (mode & 1) != 0;
}

// One stage of the state-variable step on V vectors in lockstep (so that
// their chains overlap): integrators through the limiter, the damping and
// the diode's extra damping both read the old band-pass.
template <unsigned V, __m128 (*Lookup)(__m128, const float*)>
inline void Stage(const __m128* input, const __m128* F, const __m128* q, __m128* low, __m128* band, __m128* high,
                  __m128 scale)
{
    for (unsigned j = 0; j < V; ++j) {
        const __m128 tb = T<Lookup>(band[j], scale);
        const __m128 db = D<Lookup>(band[j], scale);
        low[j] = _mm_add_ps(low[j], _mm_mul_ps(F[j], tb));
        high[j] = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(T<Lookup>(input[j], scale), low[j]), _mm_mul_ps(q[j], band[j])), db);
    }
    for (unsigned j = 0; j < V; ++j)
        band[j] = _mm_add_ps(band[j], _mm_mul_ps(F[j], T<Lookup>(high[j], scale)));
}

} // namespace

StateVariableFilter::StateVariableFilter()
{
    ClearStates();
    m_block.c10 = _mm_set1_ps(VoiceMath::DcTrackerCoefficient(m_sampleRate));
    m_block.scale = _mm_set1_ps(VAnalog::m_fScale);
    m_block.blend = _mm_set1_ps(0.25f);
}

StateVariableFilter::~StateVariableFilter() = default;

void StateVariableFilter::ClearStates()
{
    const __m128 zero = _mm_setzero_ps();
    m_block.F1 = m_block.F2 = zero;
    m_block.q1 = m_block.q2 = zero;
    m_block.low1 = m_block.band1 = m_block.high1 = zero;
    m_block.low2 = m_block.band2 = m_block.high2 = zero;
    m_block.prev1 = m_block.prev2 = zero;
    m_block.dc = zero;
}

void StateVariableFilter::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
    m_block.c10 = _mm_set1_ps(VoiceMath::DcTrackerCoefficient(rate));
}

int StateVariableFilter::ModeIndexForValue(float mode)
{
    return static_cast<int>(9.0f * VoiceMath::Clamp01(mode) + 0.5f);
}

void StateVariableFilter::Initialize(float cutoff, float resonance, float mode)
{
    m_fCutoffOctaves = 12.0f * VoiceMath::Clamp01(cutoff) - 6.0f;
    m_fResonance = 1.2f * VoiceMath::Clamp01(resonance);
    const int index = ModeIndexForValue(mode);
    if (index != m_iMode) {
        ClearStates();
        m_iMode = index;
    }
}

void StateVariableFilter::Reset()
{
    ClearStates();
    m_iMode = 0;
}

float StateVariableFilter::FrequencyCoefficient(float octaves, float rate)
{
    const float fc = 440.0f * FastPow2(LimitOctaves(octaves));
    float fn = fc / rate;
    fn = fn < 0.25f ? fn : 0.25f;
    fn = fn > 0.0f ? fn : 0.0f;
    // Entry 1024 + k of the sine table holds 0.5 sin(2 pi k / 2048).
    const float position = 1024.0f + 1024.0f * fn;
    const int i = static_cast<int>(position);
    const float fraction = position - static_cast<float>(i);
    const float* tab = VDSP::VTrig::ms_sin_tab;
    const float s = tab[i] + fraction * (tab[i + 1] - tab[i]);
    return 4.0f * s;
}

__m128 StateVariableFilter::Source(int mode, __m128 low, __m128 band, __m128 high)
{
    switch (mode >> 1) {
    case 0: return low;
    case 1: return high;
    case 2: return band;
    case 3: return _mm_add_ps(low, high);
    default: return _mm_sub_ps(low, high);
    }
}

__m128 StateVariableFilter::Process121NonLinearSSE(__m128 input)
{
    Block& b = m_block;
    Stage<1, VAnalog::TableLookup_io2>(&input, &b.F1, &b.q1, &b.low1, &b.band1, &b.high1, b.scale);
    return Source(m_iMode, b.low1, b.band1, b.high1);
}

StateVariableFilter::Ramp StateVariableFilter::BeginCall(float reciprocal)
{
    Block& b = m_block;
    const float F = FrequencyCoefficient(m_fCutoffOctaves, m_sampleRate);
    const float d = 2.0f - 2.0f * std::sqrt(m_fResonance > 0.0f ? m_fResonance : 0.0f);
    const float e = 1.0f + d * d * 0.25f;
    const float k = F * F * 0.125f;
    b.q1 = _mm_set1_ps(d * (1.0f - k));
    b.q2 = _mm_set1_ps(e * (1.0f - k));
    const __m128 x = _mm_set1_ps(reciprocal);
    return Ramp{_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(F - d * k), b.F1), x),
                _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(F - e * k), b.F2), x)};
}

template <unsigned V, __m128 (*Lookup)(__m128, const float*)>
inline void StateVariableFilter::Step(Block* const* blocks, const __m128* stepF1, const __m128* stepF2, int mode,
                                      const __m128* input, __m128* output)
{
    // The blocks' vectors, copied so that the vectors of a lockstep sit
    // side by side.
    __m128 F1[V], F2[V], q1[V], q2[V], low[V], band[V], high[V], s1[V];
    const __m128 scale = blocks[0]->scale;
    const __m128 blend = blocks[0]->blend;
    for (unsigned j = 0; j < V; ++j) {
        Block& b = *blocks[j];
        b.F1 = _mm_add_ps(b.F1, stepF1[j]);
        b.F2 = _mm_add_ps(b.F2, stepF2[j]);
        F1[j] = b.F1;
        F2[j] = b.F2;
        q1[j] = b.q1;
        q2[j] = b.q2;
        low[j] = b.low1;
        band[j] = b.band1;
        high[j] = b.high1;
    }
    Stage<V, Lookup>(input, F1, q1, low, band, high, scale);
    for (unsigned j = 0; j < V; ++j) {
        Block& b = *blocks[j];
        b.low1 = low[j];
        b.band1 = band[j];
        b.high1 = high[j];
        const __m128 w1 = Source(mode, low[j], band[j], high[j]);
        s1[j] = _mm_add_ps(w1, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(b.prev1, w1), F1[j]), blend));
        b.prev1 = w1;
    }
    if (IsFourPole(mode)) {
        for (unsigned j = 0; j < V; ++j) {
            low[j] = blocks[j]->low2;
            band[j] = blocks[j]->band2;
            high[j] = blocks[j]->high2;
        }
        Stage<V, Lookup>(s1, F2, q2, low, band, high, scale);
        for (unsigned j = 0; j < V; ++j) {
            Block& b = *blocks[j];
            b.low2 = low[j];
            b.band2 = band[j];
            b.high2 = high[j];
            const __m128 w2 = Source(mode, low[j], band[j], high[j]);
            s1[j] = _mm_add_ps(w2, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(b.prev2, w2), F2[j]), blend));
            b.prev2 = w2;
        }
    }
    for (unsigned j = 0; j < V; ++j) {
        Block& b = *blocks[j];
        const __m128 y = T<Lookup>(s1[j], scale);
        const __m128 diff = _mm_sub_ps(y, b.dc);
        b.dc = _mm_add_ps(b.dc, _mm_mul_ps(b.c10, diff));
        output[j] = diff;
    }
}

void StateVariableFilter::Process(float* leftOut, float* rightOut, const float* leftIn, const float* rightIn,
                                  unsigned count, float reciprocal)
{
    if (count == 0)
        return;
    const Ramp ramp = BeginCall(reciprocal);
    Block* const blocks[1] = {&m_block};
    alignas(16) float out[4];
    for (unsigned i = 0; i < count; ++i) {
        const __m128 input = _mm_setr_ps(leftIn[i], rightIn[i], 0.0f, 0.0f);
        __m128 y;
        Step<1, VAnalog::TableLookup_io2>(blocks, &ramp.stepF1, &ramp.stepF2, m_iMode, &input, &y);
        _mm_store_ps(out, y);
        leftOut[i] = out[0];
        rightOut[i] = out[1];
    }
}

template <unsigned V>
void StateVariableFilter::ProcessVectors(StateVariableFilter* const* filters, float* const* leftOut,
                                         float* const* rightOut, const float* const* leftIn,
                                         const float* const* rightIn, unsigned filterCount, unsigned count,
                                         float reciprocal)
{
    // Vector j holds filters 2j (lanes 0, 1) and 2j + 1 (lanes 2, 3), all of
    // one mode, in blocks of the loop's own; a missing last filter leaves
    // its lanes at zero.
    Block blocks[V];
    Block* pointers[V];
    __m128 stepF1[V], stepF2[V];
    const auto pairOf = [](__m128 a, __m128 b) { return _mm_movelh_ps(a, b); };
    const auto each = [&](auto member) {
        for (unsigned j = 0; j < V; ++j) {
            const Block& a = filters[2 * j]->m_block;
            const bool second = 2 * j + 1 < filterCount;
            blocks[j].*member = pairOf(a.*member, second ? filters[2 * j + 1]->m_block.*member : _mm_setzero_ps());
        }
    };
    for (unsigned j = 0; j < V; ++j) {
        const Ramp ra = filters[2 * j]->BeginCall(reciprocal);
        const Ramp rb = 2 * j + 1 < filterCount ? filters[2 * j + 1]->BeginCall(reciprocal)
                                                 : Ramp{_mm_setzero_ps(), _mm_setzero_ps()};
        stepF1[j] = pairOf(ra.stepF1, rb.stepF1);
        stepF2[j] = pairOf(ra.stepF2, rb.stepF2);
        pointers[j] = &blocks[j];
        blocks[j].scale = filters[0]->m_block.scale;
        blocks[j].blend = filters[0]->m_block.blend;
    }
    for (__m128 Block::*member : kStateMembers)
        each(member);
    const int mode = filters[0]->m_iMode;

    alignas(16) float out[4];
    for (unsigned i = 0; i < count; ++i) {
        __m128 input[V];
        __m128 y[V];
        for (unsigned j = 0; j < V; ++j) {
            const unsigned a = 2 * j;
            const unsigned b = a + 1;
            input[j] = b < filterCount ? _mm_setr_ps(leftIn[a][i], rightIn[a][i], leftIn[b][i], rightIn[b][i])
                                       : _mm_setr_ps(leftIn[a][i], rightIn[a][i], 0.0f, 0.0f);
        }
        Step<V, VAnalog::TableLookup_io4>(pointers, stepF1, stepF2, mode, input, y);
        for (unsigned j = 0; j < V; ++j) {
            const unsigned a = 2 * j;
            const unsigned b = a + 1;
            _mm_store_ps(out, y[j]);
            leftOut[a][i] = out[0];
            rightOut[a][i] = out[1];
            if (b < filterCount) {
                leftOut[b][i] = out[2];
                rightOut[b][i] = out[3];
            }
        }
    }

    // Back into each filter's lanes 0 and 1; lanes 2 and 3 are not used.
    const auto keepHigh = [](__m128 low, __m128 own) { return _mm_shuffle_ps(low, own, _MM_SHUFFLE(3, 2, 1, 0)); };
    for (unsigned j = 0; j < V; ++j) {
        Block& a = filters[2 * j]->m_block;
        Block* b = 2 * j + 1 < filterCount ? &filters[2 * j + 1]->m_block : nullptr;
        for (__m128 Block::*member : kStateMembers) {
            const __m128 v = blocks[j].*member;
            a.*member = keepHigh(v, a.*member);
            if (b != nullptr)
                b->*member = keepHigh(_mm_movehl_ps(v, v), b->*member);
        }
    }
}

void StateVariableFilter::ProcessMany(StateVariableFilter* const* filters, float* const* leftOut,
                                      float* const* rightOut, const float* const* leftIn,
                                      const float* const* rightIn, unsigned filterCount, unsigned count,
                                      float reciprocal)
{
    if (count == 0)
        return;
    constexpr unsigned kMostPerLoop = 2 * kMaxVectors;
    for (int mode = 0; mode < e_numberOfModes; ++mode) {
        const auto chosen = [&](unsigned i) { return filters[i]->m_iMode == mode; };
        VectorOp::ForEvenGroups<kMostPerLoop>(filterCount, chosen, [&](const unsigned* indices, unsigned n) {
            StateVariableFilter* group[kMostPerLoop];
            float* groupLeftOut[kMostPerLoop];
            float* groupRightOut[kMostPerLoop];
            const float* groupLeftIn[kMostPerLoop];
            const float* groupRightIn[kMostPerLoop];
            for (unsigned m = 0; m < n; ++m) {
                group[m] = filters[indices[m]];
                groupLeftOut[m] = leftOut[indices[m]];
                groupRightOut[m] = rightOut[indices[m]];
                groupLeftIn[m] = leftIn[indices[m]];
                groupRightIn[m] = rightIn[indices[m]];
            }
            // One filter alone runs its own loop, which reads only the lanes in use.
            if (n == 1) {
                group[0]->Process(groupLeftOut[0], groupRightOut[0], groupLeftIn[0], groupRightIn[0], count,
                                  reciprocal);
                return;
            }
            VectorOp::WithVectors<kMaxVectors>((n + 1) / 2, [&](auto vectors) {
                ProcessVectors<decltype(vectors)::value>(group, groupLeftOut, groupRightOut, groupLeftIn, groupRightIn,
                                                         n, count, reciprocal);
            });
        });
    }
}

void StateVariableFilter::GetDisplayVisualization(float* const rows[2], unsigned columns, float cutoff,
                                                  float resonance, float mode)
{
    if (rows == nullptr || rows[0] == nullptr || rows[1] == nullptr || columns == 0)
        return;
    const double pi = 3.14159265358979323846;
    const float oct = LimitOctaves(12.0f * VoiceMath::Clamp01(cutoff) - 6.0f);
    const double fc = 440.0 * FastPow2(oct);
    const float res = 1.2f * VoiceMath::Clamp01(resonance);
    const double d = 2.0 - 2.0 * std::sqrt(static_cast<double>(res));
    const double F = 2.0 * std::sin(pi * fc / 44100.0);
    const double Ft = FrequencyCoefficient(oct, 44100.0f);
    const double q = d * (1.0 - Ft * Ft / 8.0);
    const int m = ModeIndexForValue(mode);

    using C = std::complex<double>;
    for (unsigned i = 0; i < columns; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(columns);
        x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
        rows[0][i] = static_cast<float>(x);
        const double f = 20.0 * std::pow(10.0, 3.0 * x);
        const C z = std::polar(1.0, 2.0 * pi * f / 44100.0);
        const C den = (1.0 - 2.0 * F * q) * z * z + (F * F + 2.0 * F * q - 2.0) * z + 1.0;
        const C L = F * F / den;
        const C K = (1.0 - 1.0 / z) / F;
        C H;
        switch (m) {
        case e_LPF2: H = L; break;
        case e_LPF4: H = L * L; break;
        case e_HPF2: H = L * K * K; break;
        case e_HPF4: H = (L * K * K) * (L * K * K); break;
        case e_BPF2:
        case e_NCH2: H = L * K; break;
        case e_BPF4:
        case e_NCH4: H = (L * K) * (L * K); break;
        case e_PK2: H = L * (1.0 - K * K); break;
        default: H = L * L * (1.0 - K * K * K * K); break;
        }
        double db = 20.0 * std::log10(std::abs(H));
        db = std::fmin(std::fmax(db, -100.0), 60.0);
        double y = (db + 80.0) / 120.0;
        if (m == e_NCH2 || m == e_NCH4)
            y = 1.0 - y;
        rows[1][i] = static_cast<float>(y);
    }
}
