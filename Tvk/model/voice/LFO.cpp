#include "model/voice/LFO.h"

#include "model/voice/RateText.h"
#include "model/voice/VectorOp.h"
#include "model/voice/VoiceMath.h"

#include "effects/Convertor.h"
#include "VDSP/DSPTables.h"
#include "VFoundation/VString.h"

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

void LFO::Process(float* out, int count)
{
    const ShapeWeights w = WeightsForShape(m_shape);
    float phase = m_phase;
    for (int i = 0; i < count; ++i) {
        phase = AdvancePhase(phase, m_phaseIncrement);
        out[i] = ClampedWaveform(phase, w);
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
