#include "model/voice/SubOscillator.h"

#include "VDSP/DSPTables.h"

#include <cmath>

SubOscillator::SubOscillator() = default;

SubOscillator::~SubOscillator() = default;

float SubOscillator::GetSubOscillatorFrequency(float frequency, float octave)
{
    const int i = static_cast<int>(2.0f * octave + 0.5f);
    switch (i) {
    case 0:
        return frequency * 0.5f;
    case 1:
        return frequency * 0.25f;
    case 2:
        return frequency * 0.125f;
    default:
        return frequency;
    }
}

void SubOscillator::SetSampleRate(float rate)
{
    SampleRateUser::SetSampleRate(rate);
}

void SubOscillator::Initialize(float frequency, float level)
{
    m_targetIncrement = frequency / m_sampleRate;
    m_targetLevel = level;
}

void SubOscillator::Process(float* out, int count, float reciprocal)
{
    const float levelStep = (m_targetLevel - m_level) * reciprocal;
    const float incrementStep = (m_targetIncrement - m_increment) * reciprocal;
    float level = m_level;
    float increment = m_increment;
    float phase = m_phase;
    // Silent (a zero level that stays zero): each sample adds a zero, which
    // changes only a +0 (to -0 where the sine is negative), so the sine is
    // read only there; the phase moves on as ever.
    const bool silent = level == 0.0f && levelStep == 0.0f;
    for (int i = 0; i < count; ++i) {
        level += levelStep;
        increment += incrementStep;
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
        // Only an increment outside 0..1 (or a NaN) can leave the phase out
        // of range; fold it back so the table read stays inside.
        if (!(phase >= 0.0f && phase < 1.0f)) {
            phase -= std::floor(phase);
            if (!(phase >= 0.0f && phase < 1.0f))
                phase = 0.0f;
        }
        if (silent && out[i] != 0.0f)
            continue;
        const float x = 2048.0f * phase;
        const int index = static_cast<int>(x);
        const float t = x - static_cast<float>(index);
        const float* table = VDSP::VTrig::ms_sin_tab + 1024 + index;
        out[i] += level * (table[0] + t * (table[1] - table[0]));
    }
    m_level = level;
    m_increment = increment;
    m_phase = phase;
}

void SubOscillator::Reset()
{
    m_phase = 0.0f;
    m_increment = 0.0f;
    m_targetIncrement = 0.0f;
    m_level = 0.0f;
    m_targetLevel = 0.0f;
}
