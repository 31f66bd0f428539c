#include "model/voice/LFO.h"

#include "model/voice/RateText.h"
#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "effects/Convertor.h"
#include "VDSP/DSPTables.h"
#include "VFoundation/VString.h"

#include <emmintrin.h>

#include <cmath>

namespace {

struct ShapeWeights
{
    float saw = 0.0f;
    float square = 0.0f;
    float sine = 0.0f;
    float triangle = 0.0f;
    float arcsine = 0.0f;
};

ShapeWeights WeightsForShape(float shape)
{
    ShapeWeights w;
    const float a = 4.0f * VoiceMath::Clamp01(shape);
    if (a < 1.0f) {
        w.saw = 1.0f - a;
        w.square = a;
    } else if (a < 2.0f) {
        w.square = 2.0f - a;
        w.sine = a - 1.0f;
    } else if (a < 3.0f) {
        w.sine = 3.0f - a;
        w.triangle = a - 2.0f;
    } else {
        w.triangle = 4.0f - a;
        w.arcsine = a - 3.0f;
    }
    return w;
}

// The phase is 0..1 here; the index is limited anyway so that no phase can
// read outside the tables.
float Waveform(float phase, const ShapeWeights& w)
{
    const float x = 2048.0f * phase;
    int i = static_cast<int>(x);
    if (i < 0)
        i = 0;
    else if (i > 2048)
        i = 2048;
    const float t = x - static_cast<float>(i);
    const float* sinTab = VDSP::VTrig::ms_sin_tab + 1024 + i;
    const float* asinTab = VDSP::VTrig::ms_asin_tab + 1024 + i;
    const float sine = sinTab[0] + t * (sinTab[1] - sinTab[0]);
    const float arcsine = asinTab[0] + t * (asinTab[1] - asinTab[0]);
    const float saw = 0.5f - phase;
    const float square = phase < 0.5f ? 0.5f : -0.5f;
    float triangle;
    if (phase < 0.25f)
        triangle = 2.0f * phase;
    else if (phase < 0.75f)
        triangle = 1.0f - 2.0f * phase;
    else
        triangle = 2.0f * (phase - 1.0f);
    return 0.5f + w.saw * saw + w.square * square + w.sine * sine + w.triangle * triangle + w.arcsine * arcsine;
}

// Waveform for the voice's buffer, with the terms of zero weight left out (at
// most two weights are not zero): such a term adds a zero, which can change
// the sum only in the sign of a zero sum, and the clamp that follows gives
// +0 for either. The same bits as Clamp01(Waveform(...)).
float ClampedWaveform(float phase, const ShapeWeights& w)
{
    float sum = 0.5f;
    if (w.saw != 0.0f)
        sum += w.saw * (0.5f - phase);
    if (w.square != 0.0f)
        sum += w.square * (phase < 0.5f ? 0.5f : -0.5f);
    if (w.sine != 0.0f || w.arcsine != 0.0f) {
        const float x = 2048.0f * phase;
        int i = static_cast<int>(x);
        if (i < 0)
            i = 0;
        else if (i > 2048)
            i = 2048;
        const float t = x - static_cast<float>(i);
        if (w.sine != 0.0f) {
            const float* sinTab = VDSP::VTrig::ms_sin_tab + 1024 + i;
            sum += w.sine * (sinTab[0] + t * (sinTab[1] - sinTab[0]));
        }
        if (w.triangle != 0.0f)
            sum += w.triangle * (phase < 0.25f ? 2.0f * phase
                                               : (phase < 0.75f ? 1.0f - 2.0f * phase : 2.0f * (phase - 1.0f)));
        if (w.arcsine != 0.0f) {
            const float* asinTab = VDSP::VTrig::ms_asin_tab + 1024 + i;
            sum += w.arcsine * (asinTab[0] + t * (asinTab[1] - asinTab[0]));
        }
    } else if (w.triangle != 0.0f) {
        sum += w.triangle *
               (phase < 0.25f ? 2.0f * phase : (phase < 0.75f ? 1.0f - 2.0f * phase : 2.0f * (phase - 1.0f)));
    }
    return VoiceMath::Clamp01(sum);
}

// ClampedWaveform of four phases, lane by lane with the same operations in
// the same order, so each lane has the scalar code's bits.
__m128 Triangle4(__m128 phase)
{
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 rising = _mm_mul_ps(two, phase);
    const __m128 falling = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(two, phase));
    const __m128 last = _mm_mul_ps(two, _mm_sub_ps(phase, _mm_set1_ps(1.0f)));
    const __m128 first = _mm_cmplt_ps(phase, _mm_set1_ps(0.25f));
    const __m128 middle = _mm_cmplt_ps(phase, _mm_set1_ps(0.75f));
    const __m128 late = _mm_or_ps(_mm_and_ps(middle, falling), _mm_andnot_ps(middle, last));
    return _mm_or_ps(_mm_and_ps(first, rising), _mm_andnot_ps(first, late));
}

__m128 TableTerm(const float* table, const int* index, __m128 t)
{
    const __m128 a = _mm_setr_ps(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
    const __m128 b =
        _mm_setr_ps(table[index[0] + 1], table[index[1] + 1], table[index[2] + 1], table[index[3] + 1]);
    return _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
}

__m128 ClampedWaveform4(__m128 phase, const ShapeWeights& w)
{
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 sum = half;
    if (w.saw != 0.0f)
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w.saw), _mm_sub_ps(half, phase)));
    if (w.square != 0.0f) {
        const __m128 below = _mm_cmplt_ps(phase, half);
        const __m128 square = _mm_or_ps(_mm_and_ps(below, half), _mm_andnot_ps(below, _mm_set1_ps(-0.5f)));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w.square), square));
    }
    if (w.sine != 0.0f || w.arcsine != 0.0f) {
        const __m128 x = _mm_mul_ps(_mm_set1_ps(2048.0f), phase);
        alignas(16) int index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(x));
        for (int& i : index)
            i = i < 0 ? 0 : (i > 2048 ? 2048 : i);
        const __m128 t =
            _mm_sub_ps(x, _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(index))));
        if (w.sine != 0.0f)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w.sine), TableTerm(VDSP::VTrig::ms_sin_tab + 1024, index, t)));
        if (w.triangle != 0.0f)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w.triangle), Triangle4(phase)));
        if (w.arcsine != 0.0f)
            sum = _mm_add_ps(sum,
                             _mm_mul_ps(_mm_set1_ps(w.arcsine), TableTerm(VDSP::VTrig::ms_asin_tab + 1024, index, t)));
    } else if (w.triangle != 0.0f) {
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w.triangle), Triangle4(phase)));
    }
    // Clamp01: a NaN or a sum not above 0 gives +0.
    const __m128 positive = _mm_and_ps(_mm_cmpgt_ps(sum, _mm_setzero_ps()), sum);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 below = _mm_cmplt_ps(positive, one);
    return _mm_or_ps(_mm_and_ps(below, positive), _mm_andnot_ps(below, one));
}

// One step of the phase: subtract 1 once above 1 (exactly 1 stays). A phase
// that still is outside 0..1 (an increment above 1 or below 0, a NaN) is
// folded back so the waveform reads stay in range.
float AdvancePhase(float phase, float increment)
{
    phase += increment;
    if (phase > 1.0f)
        phase -= 1.0f;
    if (!(phase >= 0.0f && phase <= 1.0f)) {
        phase = phase - std::floor(phase);
        if (!(phase >= 0.0f && phase <= 1.0f))
            phase = 0.0f;
    }
    return phase;
}

} // namespace

LFO::LFO() = default;

LFO::~LFO() = default;

float LFO::ComputeLFORate(float x, bool synced, float tempo)
{
    if (synced)
        return Convertor::ConvertTempoAndDivisionToRateInHertz(tempo, x);
    return FastPow2(12.0f * x - 2.0f);
}

float LFO::ConvertStringToLFORate(const VString& text, bool synced)
{
    if (synced)
        return Convertor::ConvertTempoDivisionAsStringToFloat(text);
    float v = RateText::ReadDecimal(text.Buffer());
    if (!(v <= 1024.0f))
        v = 1024.0f;
    if (!(v >= 0.25f))
        v = 0.25f;
    const float ln2 = std::log(2.0f);
    return VoiceMath::Clamp01((2.0f * ln2 + std::log(v)) / (12.0f * ln2));
}

void LFO::Initialize(float rate, float shape)
{
    m_rate = rate;
    m_shape = shape;
    m_phaseIncrement = rate / m_sampleRate;
}

void LFO::Reset(float phase)
{
    m_phase = phase;
}

float LFO::ComputeWaveform(float phase, float shape)
{
    return Waveform(phase, WeightsForShape(shape));
}

namespace {

// The next n phases from phase, as AdvancePhase makes them one after another.
// Below 1 a run of like sums (VoiceMath::TakeUniformSteps) never wraps, and
// its k-th sum is start + k delta, exact in double: the run's phases need not
// wait on each other.
void WritePhases(float* phases, int n, float& phase, float increment)
{
    const bool runs = increment >= 0.0f && increment <= 1.0f;
    for (int i = 0; i < n;) {
        float end = phase;
        const int steps = runs && phase >= 0.0f && phase < 1.0f ? VoiceMath::TakeUniformSteps(end, increment, n - i) : 0;
        if (steps == 0) {
            phase = AdvancePhase(phase, increment);
            phases[i++] = phase;
            continue;
        }
        const double start = phase;
        const double delta = static_cast<double>(phase + increment) - start;
        for (int k = 1; k <= steps; ++k)
            phases[i + k - 1] = static_cast<float>(start + static_cast<double>(k) * delta);
        phase = end;
        i += steps;
    }
}

} // namespace

void LFO::Process(float* out, int count)
{
    const ShapeWeights w = WeightsForShape(m_shape);
    float phase = m_phase;
    // The phases one after another, then their waveform four at a time.
    constexpr int kRun = 64;
    alignas(16) float phases[kRun];
    for (int done = 0; done < count;) {
        const int n = count - done < kRun ? count - done : kRun;
        WritePhases(phases, n, phase, m_phaseIncrement);
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(out + done + i, ClampedWaveform4(_mm_load_ps(phases + i), w));
        for (; i < n; ++i)
            out[done + i] = ClampedWaveform(phases[i], w);
        done += n;
    }
    m_phase = phase;
}

void LFO::Skip(int count)
{
    float phase = m_phase;
    const float increment = m_phaseIncrement;
    // From a phase in 0..1 by an increment in 0..1 each step stays in 0..1
    // (the step back by 1 from 1..2 is exact): only the wrap is tested.
    if (phase >= 0.0f && phase <= 1.0f && increment >= 0.0f && increment <= 1.0f) {
        // Below 1 a run of like sums stays at or below 1, so it never wraps.
        while (count > 0) {
            if (phase < 1.0f) {
                count -= VoiceMath::TakeUniformSteps(phase, increment, count);
                if (count == 0)
                    break;
            }
            phase += increment;
            phase = phase > 1.0f ? phase - 1.0f : phase;
            --count;
        }
    } else {
        for (int i = 0; i < count; ++i)
            phase = AdvancePhase(phase, increment);
    }
    m_phase = phase;
}

void LFO::GetDisplayVisualization(float, float shape, float startPhase, std::vector<float>& out)
{
    const float r = FastPow2(-2.0f);
    const int points = 2 * static_cast<int>(std::ceil(44100.0f / r));
    const float increment = r / 44100.0f;
    const ShapeWeights w = WeightsForShape(shape);
    out.reserve(out.size() + static_cast<size_t>(points));
    float phase = startPhase;
    for (int i = 0; i < points; ++i) {
        phase = AdvancePhase(phase, increment);
        out.push_back(VoiceMath::Clamp01(0.1f + 0.8f * Waveform(phase, w)));
    }
}
