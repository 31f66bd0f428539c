#include "model/voice/StateVariableFilter.h"

#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"

#include <cmath>
#include <complex>

namespace {

using VDSP::VAnalog;

// 3.3 tanh(v / 3.3) on lanes 0 and 1 (lanes 2 and 3 become 0).
inline __m128 T(__m128 v, __m128 scale)
{
    return VAnalog::TableLookup_io2(_mm_mul_ps(v, scale), VAnalog::ms_tanhlim_tab);
}

// The diode limiter that adds damping at large band-pass levels.
inline __m128 D(__m128 v, __m128 scale)
{
    return VAnalog::TableLookup_io2(_mm_mul_ps(v, scale), VAnalog::ms_diodesvflim_tab);
}

inline float LimitOctaves(float oct)
{
    return oct > -12.0f ? (oct < 12.0f ? oct : 12.0f) : -12.0f;
}

inline bool IsFourPole(int mode)
{
    return (mode & 1) != 0;
}

// One stage of the state-variable step: integrators through the limiter,
// the damping and the diode's extra damping both read the old band-pass.
inline void Stage(__m128 input, __m128 F, __m128 q, __m128& low, __m128& band, __m128& high, __m128 scale)
{
    const __m128 tb = T(band, scale);
    const __m128 db = D(band, scale);
    low = _mm_add_ps(low, _mm_mul_ps(F, tb));
    high = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(T(input, scale), low), _mm_mul_ps(q, band)), db);
    band = _mm_add_ps(band, _mm_mul_ps(F, T(high, scale)));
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
    Stage(input, b.F1, b.q1, b.low1, b.band1, b.high1, b.scale);
    return Source(m_iMode, b.low1, b.band1, b.high1);
}

void StateVariableFilter::Process(float* leftOut, float* rightOut, const float* leftIn, const float* rightIn,
                                  unsigned count, float reciprocal)
{
    if (count == 0)
        return;
    Block& b = m_block;

    const float F = FrequencyCoefficient(m_fCutoffOctaves, m_sampleRate);
    const float d = 2.0f - 2.0f * std::sqrt(m_fResonance > 0.0f ? m_fResonance : 0.0f);
    const float e = 1.0f + d * d * 0.25f;
    const float k = F * F * 0.125f;
    b.q1 = _mm_set1_ps(d * (1.0f - k));
    b.q2 = _mm_set1_ps(e * (1.0f - k));
    const __m128 x = _mm_set1_ps(reciprocal);
    const __m128 stepF1 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(F - d * k), b.F1), x);
    const __m128 stepF2 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(F - e * k), b.F2), x);

    const bool fourPole = IsFourPole(m_iMode);
    const int mode = m_iMode;
    alignas(16) float out[4];
    for (unsigned i = 0; i < count; ++i) {
        b.F1 = _mm_add_ps(b.F1, stepF1);
        b.F2 = _mm_add_ps(b.F2, stepF2);

        const __m128 input = _mm_setr_ps(leftIn[i], rightIn[i], 0.0f, 0.0f);
        const __m128 w1 = Process121NonLinearSSE(input);
        const __m128 s1 = _mm_add_ps(w1, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(b.prev1, w1), b.F1), b.blend));
        b.prev1 = w1;

        __m128 y;
        if (fourPole) {
            Stage(s1, b.F2, b.q2, b.low2, b.band2, b.high2, b.scale);
            const __m128 w2 = Source(mode, b.low2, b.band2, b.high2);
            const __m128 s2 = _mm_add_ps(w2, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(b.prev2, w2), b.F2), b.blend));
            b.prev2 = w2;
            y = T(s2, b.scale);
        } else {
            y = T(s1, b.scale);
        }

        const __m128 diff = _mm_sub_ps(y, b.dc);
        b.dc = _mm_add_ps(b.dc, _mm_mul_ps(b.c10, diff));
        _mm_store_ps(out, diff);
        leftOut[i] = out[0];
        rightOut[i] = out[1];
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
