#pragma once
// The LFO's buffer as it was computed before the terms of zero weight were
// left out: the reference that the faster code must reproduce sample by
// sample. Kept apart from the product code; only the tests include it.

#include "model/voice/VoiceMath.h"

#include "VDSP/DSPTables.h"

#include <cmath>

namespace lfo_before {

struct ShapeWeights
{
    float saw = 0.0f;
    float square = 0.0f;
    float sine = 0.0f;
    float triangle = 0.0f;
    float arcsine = 0.0f;
};

inline ShapeWeights WeightsForShape(float shape)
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
inline float Waveform(float phase, const ShapeWeights& w)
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

// One step of the phase: subtract 1 once above 1 (exactly 1 stays). A phase
// that still is outside 0..1 (an increment above 1 or below 0, a NaN) is
// folded back so the waveform reads stay in range.
inline float AdvancePhase(float phase, float increment)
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

// The former LFO::Process, its state passed in.
inline void ProcessBefore(float* out, int count, float& statePhase, float increment, float shape)
{
    const ShapeWeights w = WeightsForShape(shape);
    float phase = statePhase;
    for (int i = 0; i < count; ++i) {
        phase = AdvancePhase(phase, increment);
        out[i] = VoiceMath::Clamp01(Waveform(phase, w));
    }
    statePhase = phase;
}

} // namespace lfo_before
