#pragma once
// Sine one to three octaves below the drum oscillator's fundamental.

#include "model/voice/SampleRateUser.h"

class SubOscillator : public SampleRateUser
{
public:
    SubOscillator();
    ~SubOscillator() override;

    // Octave below 0.25: frequency / 2; below 0.75: / 4; from 0.75: / 8.
    static float GetSubOscillatorFrequency(float frequency, float octave);

    void SetSampleRate(float rate) override;
    void Initialize(float frequency, float level);
    // Adds count samples, gliding level and pitch to their targets over the call.
    void Process(float* out, int count, float reciprocal);
    void Reset();

    float GetPhase() const { return m_phase; }
    float GetIncrement() const { return m_increment; }
    float GetLevel() const { return m_level; }

private:
    float m_phase = 0.0f;
    float m_increment = 0.0f;
    float m_targetIncrement = 0.0f;
    float m_level = 0.0f;
    float m_targetLevel = 0.0f;
};
